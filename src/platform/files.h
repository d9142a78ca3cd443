#pragma once
// File operations that stay inside a folder tree and never leave a file half written.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/process.h"  // UniqueFd

namespace vellora::platform {

// Opens the folder `dir`, which lies at or below `root`, walking down from `root` one name at a
// time without following any symbolic link, so a link swapped in on the way cannot lead the
// caller out of the tree. With `create_missing`, missing folders on the way are made.
// Errors are the system's text: "Too many levels of symbolic links (os error 40)".
Result<UniqueFd> open_folder_beneath(const std::filesystem::path& root, const std::filesystem::path& dir,
                                     bool create_missing);

// Replaces the file `name` in the open folder with `content`: the bytes go to a temporary file
// beside it, are flushed to disk, and the temporary file is renamed over `name`, so readers see the
// old content or the new one, never a cut one. An existing file keeps its permissions.
Status replace_file_atomically(int folder, const std::string& name, std::string_view content);

// Creates `name` in the open folder only if nothing (not even a dangling link) has that name.
// `name_taken`, when given, tells whether the failure was that the name is taken.
Result<UniqueFd> create_new_file(int folder, const std::string& name, mode_t mode = 0666, bool* name_taken = nullptr);

// Copies every byte from one open file to another.
Status copy_bytes(int from, int to);

// Reads an open file to its end.
Result<std::string> read_all(int fd);

}  // namespace vellora::platform
