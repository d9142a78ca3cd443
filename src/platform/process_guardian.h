#pragma once
// The guardian: a small process forked from this one at start that outlives it and, once this
// process has ended (however it ended: closed in order, crashed, killed), kills whatever its
// children left running. For process.cpp; see guard_started_processes in process.h.
namespace vellora::platform::detail {

// Forks the guardian, once. Before any thread is started: the guardian is a copy of this process
// at that moment.
void start_guardian();

// Tells the guardian that `group` is the process group of a child started now (`started`), or of
// a child collected now. Never blocks; does nothing without a guardian.
void note_child_group(int group, bool started);

}  // namespace vellora::platform::detail
