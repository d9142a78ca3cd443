/*
 * Decides whether the open project is linked and has been edited since its last sync.
 * cloud_link_status reads the link file and, when one exists, asks first_change_since to walk the
 * tree for a file newer than the link's synced_at. Each file's time is compared through
 * written_since_sync.
 */
#include "commands/cloud_link_status.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/utf8.h"
#include "modules/build_artifacts.h"

namespace vellora {
namespace fs = std::filesystem;

bool written_since_sync(const platform::EntryInfo& info, std::int64_t synced_at) {
  const std::int64_t synced = std::max<std::int64_t>(0, synced_at);
  // The limit keeps synced * 10'000 from overflowing int64.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10'000;
  if (synced >= kLimit) return false;
  // Both sides are in 100 ns ticks: a synced_at of 1500 ms becomes 15'000'000, so a file written
  // at 1.5 s plus 100 ns (15'000'001) counts.
  const std::int64_t written = info.modified.seconds * 10'000'000 + info.modified.nanoseconds / 100;
  return written > synced * 10'000;
}

std::optional<std::string> first_change_since(const fs::path& root, std::int64_t synced_at) {
  struct Folder {
    fs::path path;
    std::string relative;  // "" for the root
  };
  std::vector<Folder> stack{{root, ""}};
  while (!stack.empty()) {
    Folder folder = std::move(stack.back());
    stack.pop_back();
    auto opened = platform::open_folder_at(folder.path);
    // A folder that cannot be opened or listed is skipped, not reported as a failure.
    if (!opened) continue;
    auto entries = platform::list_folder(*opened);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      const std::string name = sanitize_utf8(entry.name);
      if (name.empty() || is_kept_out_of_sync(entry.name) || is_build_artifact(name)) continue;
      const std::string relative = folder.relative.empty() ? name : folder.relative + "/" + name;
      if (entry.kind == platform::EntryKind::Folder) {
        stack.push_back({folder.path / entry.name, relative});
        continue;
      }
      auto info = platform::entry_info(*opened, entry.name, platform::Links::DoNotFollow);
      // A file whose information cannot be read does not count as a change.
      if (info && written_since_sync(*info, synced_at)) return relative;
    }
  }
  return std::nullopt;
}

Result<LinkStatus> cloud_link_status(ProjectScope& scope) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  LinkStatus status;
  status.link = read_cloud_link(*root);
  // Without a link, local_changes keeps its default of true.
  if (!status.link) return status;
  status.local_changes = first_change_since(*root, status.link->synced_at).has_value();
  return status;
}

}  // namespace vellora
