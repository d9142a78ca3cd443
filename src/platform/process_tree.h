#pragma once
// Finding and killing every process that a child started, for process.cpp. A descendant can leave
// the child's process group and session (setsid), and its parent can end before it: it is then
// adopted by this process (once become_reaper_of_orphans has run). It is found all the same,
// through the parent links while its ancestors live and through the tag that every descendant
// inherits in its environment once it is this process's own.
#include <string>
#include <string_view>
#include <vector>

namespace vellora::platform::detail {

// The name of the environment variable that carries a child's tag.
inline constexpr std::string_view kTreeTagName = "VELLORA_PROCESS_TREE";

// A tag no other child of this process carries. Every tag of this process begins with
// tree_tag_prefix().
std::string new_tree_tag();

// What every tag of this process begins with: its id and a random part, so that the children of
// an earlier process that had the same id carry none of ours.
std::string tree_tag_prefix();

// For a process other than the one whose children carry the tags (the guardian, once that one
// has ended): stops and kills every process whose tag begins with `prefix`, wherever it went, and
// every process of `groups` once a process with such a tag is found in the group (the group is
// then certainly the one recorded, never a stranger's that reuses its number). Nothing is reaped:
// the processes are not this one's children.
void kill_tagged_processes(std::string_view prefix, const std::vector<int>& groups);

// Stops the unreaped child `root`, its group and every descendant found (so none can start
// another), then kills them all and reaps the adopted ones that end. `root` itself is left
// unreaped for its owner.
void kill_process_tree(int root, std::string_view tag);

}  // namespace vellora::platform::detail
