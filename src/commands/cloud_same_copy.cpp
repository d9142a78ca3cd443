#include "commands/cloud_same_copy.h"

#include <map>
#include <string>

#include "commands/cloud_transfer.h"
#include "modules/base64.h"
#include "platform/file_clock.h"

namespace vellora {
namespace fs = std::filesystem;

Result<FolderFiles> read_folder_files(const fs::path& root) {
  // Taken before any file is read: a file saved at any moment after it counts as changed since.
  const std::int64_t read_at = platform::file_clock_boundary_millis();
  auto files = collect_project_files(root, {});
  if (!files) return std::move(files).take_error();
  return FolderFiles{std::move(*files), read_at};
}

bool same_files(const std::vector<WireFile>& here, const std::vector<WireFile>& cloud) {
  // The server's paths as a pull would write them: checked, "a//b" as "a/b", the last of a path
  // that comes twice.
  auto checked = check_server_files({}, cloud);
  if (!checked) return false;
  std::map<std::string, const std::string*> theirs;
  for (const auto& file : *checked) {
    std::string path;
    for (const auto& part : file.parts) path += (path.empty() ? "" : "/") + part;
    theirs[path] = &file.bytes;
  }
  if (theirs.size() != here.size()) return false;
  for (const auto& file : here) {
    auto found = theirs.find(file.path);
    // Base64 is read strictly here, so equal bytes are equal texts.
    if (found == theirs.end() || base64_encode(*found->second) != file.content) return false;
  }
  return true;
}

Result<bool> take_version_if_same(const fs::path& root, const CloudLink& link, const FolderFiles& here,
                                  const std::vector<WireFile>& cloud, std::int64_t cloud_updated_at) {
  if (!same_files(here.files, cloud)) return false;
  // Never over a link that a pull or an upload has written meanwhile: theirs is the newer news.
  FolderClaim claim(root, kTakeClaim);
  const auto now = read_cloud_link(root);
  if (!claim.held() || !now || now->id != link.id || now->updated_at != link.updated_at ||
      now->synced_at != link.synced_at)
    return false;
  if (auto saved = write_cloud_link(root, CloudLink{link.id, cloud_updated_at, here.read_at}); !saved)
    return std::move(saved).take_error();
  return true;
}

Result<std::optional<Json>> take_version_of_same_copy(const fs::path& root, const CloudLink& link,
                                                      const FolderFiles& here, const ServerAuth& auth) {
  auto reply = call_server_json(HttpMethod::Get, auth, "/v1/projects/" + link.id, nullptr, ServerWait::Transfer);
  if (!reply) return std::move(reply).take_error();
  auto files = decode_wire_files(files_member(reply->value), reply->repeated);
  auto updated_at = integer_member(reply->value, "updated_at");
  if (!files || !updated_at) return unexpected_server_reply();
  auto taken = take_version_if_same(root, link, here, *files, *updated_at);
  if (!taken) return std::move(taken).take_error();
  if (!*taken) return std::optional<Json>();
  Json record = std::move(reply->value);
  record.erase("files");
  return std::optional<Json>(std::move(record));
}

Result<LinkStatus> cloud_match_current(ProjectScope& scope, const ServerAuth& auth) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  const auto link = read_cloud_link(*root);
  if (!link) return err("This project is not synced");
  auto here = read_folder_files(*root);
  if (!here) return std::move(here).take_error();
  if (auto taken = take_version_of_same_copy(*root, *link, *here, auth); !taken) return std::move(taken).take_error();
  LinkStatus status;
  status.link = read_cloud_link(*root);
  if (status.link) status.local_changes = first_change_since(*root, status.link->synced_at).has_value();
  return status;
}

}  // namespace vellora
