#include "commands/cloud_link_status.h"

#include <filesystem>
#include <limits>
#include <vector>

#include "base/utf8.h"
#include "modules/build_artifacts.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;
namespace {

// Whether any project file (what sync keeps out and build outputs not counted, links not
// followed) was written after `threshold_100ns` (100-nanosecond units since 1970).
bool changed_after(const fs::path& root, std::int64_t threshold_100ns) {
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    fs::path folder = std::move(stack.back());
    stack.pop_back();
    auto opened = platform::open_folder_at(folder);
    if (!opened) continue;
    auto entries = platform::list_folder(*opened);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      const std::string name = sanitize_utf8(entry.name);
      if (name.empty() || is_kept_out_of_sync(entry.name) || is_build_artifact(name)) continue;
      if (entry.kind == platform::EntryKind::Folder) {
        stack.push_back(folder / entry.name);
        continue;
      }
      auto info = platform::entry_info(*opened, entry.name, platform::Links::DoNotFollow);
      if (!info) continue;
      const std::int64_t written = info->modified.seconds * 10'000'000 + info->modified.nanoseconds / 100;
      if (written > threshold_100ns) return true;
    }
  }
  return false;
}

}  // namespace

Result<LinkStatus> cloud_link_status(ProjectScope& scope) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  LinkStatus status;
  status.link = read_cloud_link(*root);
  if (!status.link) return status;
  const std::int64_t synced = std::max<std::int64_t>(0, status.link->synced_at);
  // No grace after the sync time: an upload takes it before it reads the files, so a file saved
  // even a moment later may be missing from the cloud copy. A time too far in the future for the
  // file clock cannot be exceeded.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10'000;
  status.local_changes = synced < kLimit && changed_after(*root, synced * 10'000);
  return status;
}

}  // namespace vellora
