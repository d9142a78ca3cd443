#pragma once
// The compiler family's process-wide state: the running compilation's cancel flag. One
// compilation runs at a time; `compile_document` installs the flag and removes it when its run
// has ended, `cancel_compile` sets it. Any thread may use it under its lock.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace vellora {

struct CompileState {
  std::mutex mutex;
  std::shared_ptr<std::atomic<bool>> cancel_flag;  // present only while a compilation runs
};

// True when a compilation was running (it is now asked to stop).
bool cancel_compile(CompileState& state);

// Asks a running compilation to stop and waits up to `limit` until its run has ended, so that its
// process tree is gone before the program exits.
void cancel_compile_and_wait(CompileState& state, std::chrono::milliseconds limit);

}  // namespace vellora
