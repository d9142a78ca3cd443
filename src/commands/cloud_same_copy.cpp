#include "commands/cloud_same_copy.h"

#include <algorithm>
#include <string>

#include "commands/cloud_info.h"
#include "commands/cloud_sent.h"
#include "commands/cloud_transfer.h"
#include "modules/base64.h"
#include "platform/file_clock.h"

namespace vellora {
namespace fs = std::filesystem;
namespace {

// The server's files as the collector lists a folder's: each path as a pull would write it ("a//b"
// as "a/b"), the bytes in canonical base64, sorted by path. None when the list could not be
// written whole, or names one path twice in whatever spelling.
std::optional<std::vector<WireFile>> in_collected_form(const std::vector<WireFile>& cloud) {
  auto checked = check_server_files({}, cloud);
  if (!checked) return std::nullopt;
  std::vector<WireFile> files;
  files.reserve(checked->size());
  for (const auto& file : *checked) {
    std::string path;
    for (const auto& part : file.parts) path += (path.empty() ? "" : "/") + part;
    // Base64 is read strictly, so equal bytes are equal texts.
    files.push_back({std::move(path), base64_encode(file.bytes)});
  }
  std::sort(files.begin(), files.end(), [](const WireFile& a, const WireFile& b) { return a.path < b.path; });
  const auto twice = std::adjacent_find(files.begin(), files.end(),
                                        [](const WireFile& a, const WireFile& b) { return a.path == b.path; });
  if (twice != files.end()) return std::nullopt;
  return files;
}

// Writes `taken` while the link is still `link` (none: while the folder is still unlinked): never
// over a link that a pull or an upload has written meanwhile, whose news is newer. Answers whether
// it did.
Result<bool> move_link_if_still(const fs::path& root, const std::optional<CloudLink>& link, const CloudLink& taken) {
  FolderClaim claim(root, kTakeClaim);
  if (!claim.held() || read_cloud_link(root) != link) return false;
  if (auto saved = write_cloud_link(root, taken); !saved) return std::move(saved).take_error();
  forget_sent_uploads(root);
  return true;
}

// Whether the cloud copy, in collected form, is `here`.
bool same_as_here(const FolderFiles& here, const std::vector<WireFile>& collected) {
  return here.names.every_name_utf8 && same_files(here.files, collected);
}

}  // namespace

Result<FolderFiles> read_folder_files(const fs::path& root) {
  // Taken before any file is read: a file saved at any moment after it counts as changed since.
  const std::int64_t read_at = platform::file_clock_boundary_millis();
  CollectedNames names;
  auto files = collect_project_files(root, {}, &names);
  if (!files) return std::move(files).take_error();
  return FolderFiles{std::move(*files), read_at, std::move(names)};
}

bool same_files(const std::vector<WireFile>& here, const std::vector<WireFile>& cloud) {
  if (here.size() != cloud.size()) return false;
  const auto theirs = in_collected_form(cloud);
  if (!theirs) return false;
  std::vector<const WireFile*> ours;
  ours.reserve(here.size());
  for (const auto& file : here) ours.push_back(&file);
  std::sort(ours.begin(), ours.end(), [](const WireFile* a, const WireFile* b) { return a->path < b->path; });
  // Both sorted, the server's without a path twice: equal item by item only when the folder's
  // paths are as distinct as theirs.
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (ours[i]->path != (*theirs)[i].path || ours[i]->content != (*theirs)[i].content) return false;
  return true;
}

Result<bool> take_version_if_same(const fs::path& root, const CloudLink& link, const FolderFiles& here,
                                  const std::vector<WireFile>& cloud, std::int64_t cloud_updated_at) {
  if (!here.names.every_name_utf8 || !same_files(here.files, cloud)) return false;
  return move_link_if_still(root, link, CloudLink{link.id, cloud_updated_at, here.read_at});
}

namespace {

// The cloud copy `id`, fetched and compared with `here` (read from `root`), then with the uploads
// sent from `from`; when it is the folder's own, the link takes its version unless the folder's
// link is no longer `from`'s.
Result<OwnCopyFound> take_copy_if_own(const fs::path& root, const std::string& id, const SentFrom& from,
                                      const FolderFiles& here, const ServerAuth& auth) {
  auto reply = call_server_json(HttpMethod::Get, auth, "/v1/projects/" + id, nullptr, ServerWait::Transfer);
  if (!reply) return std::move(reply).take_error();
  auto files = decode_wire_files(files_member(reply->value), reply->repeated);
  auto updated_at = integer_member(reply->value, "updated_at");
  if (!files || !updated_at) return unexpected_server_reply();
  OwnCopyFound found;
  if (const auto collected = in_collected_form(*files)) {
    std::optional<CloudLink> taken;
    if (same_as_here(here, *collected)) {
      found.how = OwnCopy::Current;
      taken = CloudLink{id, *updated_at, here.read_at};
    } else if (const auto read_at = sent_upload_read_at(root, from, files_digest(*collected))) {
      // An upload of ours that the server stored: the folder counts as synced from the moment it
      // read its files, and what was saved since is a change here.
      found.how = OwnCopy::Sent;
      taken = CloudLink{id, *updated_at, *read_at};
    }
    if (taken) {
      auto moved = move_link_if_still(root, from.link, *taken);
      if (!moved) return std::move(moved).take_error();
      if (!*moved) found.how = OwnCopy::None;
    }
  }
  found.record = std::move(reply->value);
  found.record.erase("files");
  return found;
}

}  // namespace

Result<OwnCopyFound> take_version_of_own_copy(const fs::path& root, const CloudLink& link, const FolderFiles& here,
                                              const ServerAuth& auth) {
  return take_copy_if_own(root, link.id, SentFrom::linked(link), here, auth);
}

Result<OwnCopyFound> take_first_upload_if_own(const fs::path& root, const std::string& id, const FolderFiles& here,
                                              const ServerAuth& auth) {
  // Only a copy that the list holds is fetched: one that is not there was never stored (or was
  // deleted since), and the id is free for the upload.
  auto list = cloud_list(auth);
  if (!list) return std::move(list).take_error();
  if (!list->is_array()) return unexpected_server_reply();
  const bool listed = std::any_of(list->begin(), list->end(), [&](const Json& item) {
    return item.is_object() && item.contains("id") && item["id"] == Json(id);
  });
  if (!listed) return OwnCopyFound{OwnCopy::None, Json(nullptr), false};
  return take_copy_if_own(root, id, SentFrom::first(id), here, auth);
}

Result<LinkStatus> cloud_match_current(ProjectScope& scope, const ServerAuth& auth) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  const auto link = read_cloud_link(*root);
  if (!link) return err("This project is not synced");
  auto here = read_folder_files(*root);
  if (!here) return std::move(here).take_error();
  if (auto found = take_version_of_own_copy(*root, *link, *here, auth); !found) return std::move(found).take_error();
  LinkStatus status;
  status.link = read_cloud_link(*root);
  if (status.link) status.local_changes = first_change_since(*root, status.link->synced_at).has_value();
  return status;
}

}  // namespace vellora
