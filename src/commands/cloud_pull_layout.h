#pragma once
// Whether a server's files fit together and into a folder, checked before the first of them is
// written so that a list that cannot be written whole changes nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace vellora {

// The longest file or folder name the file system takes, in bytes.
inline constexpr std::size_t kLongestEntryName = 255;

// One server file to be written: the path as sent and its safe parts ("a/./b" gives a, b).
struct PlannedFile {
  const std::string& sent_path;
  const std::vector<std::string>& parts;
};

// Refuses, naming the path, a name longer than the file system takes, a file that another one
// needs as a folder (`a` beside `a/b`), and, when `folder` is not empty, a path that meets an
// entry already there of the other kind (a file where a folder must be, or a folder where a
// file must be) or a file this process may not write. Two spellings of one path are one file,
// not a clash here (whether they hold the same bytes is checked with the bytes, in
// check_server_files).
Status check_server_layout(const std::filesystem::path& folder, const std::vector<PlannedFile>& files);

// "Cannot write {path}: {why}", the refusal of a server file as the server names it.
Error cannot_write(const std::string& sent_path, const std::string& why);
// The same for a refusal the system gave, said in words (plain_reason).
Error cannot_write(const std::string& sent_path, const Error& why);
// "Cannot write into the project folder: {why}", when the folder itself refused.
Error cannot_write_folder(const Error& why);

}  // namespace vellora
