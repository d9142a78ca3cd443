#include "commands/cloud_pull_layout.h"

#include <unordered_set>

#include "base/os_error.h"
#include "platform/file_moves.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;
namespace {

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) path += '/';
    path += parts[i];
  }
  return path;
}

// The entries already in `folder` along the file's path: every part but the last must be a
// folder or missing, the last must not be a folder, nor a file that may not be written (a
// read-only file is the user's word that it stays as it is). Below a missing part nothing can be
// in the way.
Status check_against_folder(const fs::path& folder, const PlannedFile& file) {
  fs::path at = folder;
  for (std::size_t i = 0; i < file.parts.size(); ++i) {
    at /= file.parts[i];
    auto info = platform::entry_info(at, platform::Links::DoNotFollow);
    if (!info) return ok_status();
    const bool last = i + 1 == file.parts.size();
    const bool is_folder = info->kind == platform::EntryKind::Folder;
    if (!last && !is_folder) return cannot_write(file.sent_path, "the project has a file " + joined(file.parts, i + 1));
    if (last && is_folder) return cannot_write(file.sent_path, "the project has a folder " + joined(file.parts, i + 1));
    if (last && info->kind == platform::EntryKind::File && !platform::may_write(at))
      return cannot_write(file.sent_path, "it is read-only");
  }
  return ok_status();
}

}  // namespace

Error cannot_write(const std::string& sent_path, const std::string& why) {
  return err("Cannot write " + sent_path + ": " + why);
}

Error cannot_write(const std::string& sent_path, const Error& why) { return cannot_write(sent_path, plain_reason(why)); }

Error cannot_write_folder(const Error& why) { return err("Cannot write into the project folder: " + plain_reason(why)); }

Status check_server_layout(const fs::path& folder, const std::vector<PlannedFile>& files) {
  std::unordered_set<std::string> file_paths;
  for (const auto& file : files) file_paths.insert(joined(file.parts, file.parts.size()));
  for (const auto& file : files) {
    for (const auto& part : file.parts)
      if (part.size() > kLongestEntryName)
        return cannot_write(file.sent_path, "a name in it is longer than " + std::to_string(kLongestEntryName) + " bytes");
    for (std::size_t count = 1; count < file.parts.size(); ++count) {
      const std::string above = joined(file.parts, count);
      if (file_paths.count(above) > 0) return cannot_write(file.sent_path, "the server also sends a file " + above);
    }
    if (!folder.empty())
      if (auto fits = check_against_folder(folder, file); !fits) return fits;
  }
  return ok_status();
}

}  // namespace vellora
