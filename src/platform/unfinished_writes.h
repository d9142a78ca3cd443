#pragma once
// Writes in place that a crash cannot leave torn.
//
// A file that cannot be replaced by renaming a new one over it (one with several hard links, one
// in a folder its user may not write) is written over its own bytes (files.h). Killed half-way,
// such a write would leave the start of the new text over the rest of the old one: a file that is
// neither version. So before its first byte both texts are kept whole, synced, in a folder of the
// program's data folder, with a record naming the file; they go once the file itself is synced.
// A record that a crash left behind is finished later (at the next start, and whenever a project
// is opened), judged by what the file holds then: only a file that holds what a write cut off
// leaves (the new text's first bytes, then the old text's from there on, or the new text's start
// alone once past the old text's end) is given the new text whole. A file that holds either text
// whole, or that was written by anyone else since, is left as it is; either way the record goes.
// A file removed or replaced since is left so too, but it cannot be judged, and another name of it
// may hold it torn: its texts are then kept for the person (kept_texts.h), never thrown away.
//
// Threads: any thread. Writes in place share the folder's lock; finishing takes it alone, and
// leaves everything for the next time while a write in place is running.
#include <filesystem>

namespace vellora::platform {

// From now on, writes in place keep their texts in the folder "unfinished-writes" of `data_dir`
// (made when first needed), and go ahead only once they are kept there. An empty path keeps
// nothing: writes in place then go ahead without a copy.
void keep_unfinished_writes_in(const std::filesystem::path& data_dir);

// Finishes what crashes cut short, as above. A record whose file cannot be reached (its folder on
// a drive that is not mounted) or written now stays for the next time. Never fails.
void finish_unfinished_writes();

}  // namespace vellora::platform
