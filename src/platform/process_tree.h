#pragma once
// Finding and killing every process that a child started, for process.cpp. A descendant can leave
// the child's process group and session (setsid), and its parent can end before it: it is then
// adopted by this process (once become_reaper_of_orphans has run). It is found all the same,
// through the parent links while its ancestors live and through the tag that every descendant
// inherits in its environment once it is this process's own.
#include <string>
#include <string_view>

namespace vellora::platform::detail {

// The name of the environment variable that carries a child's tag.
inline constexpr std::string_view kTreeTagName = "VELLORA_PROCESS_TREE";

// A tag no other child of this process carries.
std::string new_tree_tag();

// Stops the unreaped child `root`, its group and every descendant found (so none can start
// another), then kills them all and reaps the adopted ones that end. `root` itself is left
// unreaped for its owner.
void kill_process_tree(int root, std::string_view tag);

}  // namespace vellora::platform::detail
