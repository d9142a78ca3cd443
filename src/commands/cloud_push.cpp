#include "commands/cloud_push.h"

#include "commands/cloud_files.h"
#include "commands/cloud_same_copy.h"
#include "modules/uuid.h"

namespace vellora {

Result<PushOutcome> cloud_push(ProjectScope& scope, const ServerAuth& auth, const std::string& name,
                               const std::optional<std::string>& main_file, bool force) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  return cloud_push_folder(*root, auth, name, main_file, force);
}

Result<PushOutcome> cloud_push_folder(const std::filesystem::path& root_folder, const ServerAuth& auth,
                                      const std::string& name, const std::optional<std::string>& main_file,
                                      bool force) {
  const auto* root = &root_folder;
  const auto link = read_cloud_link(*root);
  // A new id is remembered only once a push under it succeeds.
  const std::string id = link ? link->id : new_uuid_v4();
  // Read after a moment of the clock that stamps written files: a file saved at any moment after
  // the reading began counts as changed since the push, one saved before it does not.
  auto here = read_folder_files(*root);
  if (!here) return std::move(here).take_error();

  Json body = Json::object();
  body["base_updated_at"] = link && !force ? Json(link->updated_at) : Json(nullptr);
  body["files"] = wire_files_to_json(here->files);
  body["main_file"] = main_file ? Json(*main_file) : Json(nullptr);
  body["name"] = name;
  auto reply = server_call(HttpMethod::Put, auth.url, "/v1/projects/" + id, &auth, &body, ServerWait::Transfer);
  if (!reply) return std::move(reply).take_error();

  if (reply->status == 409) {
    // A cloud copy that holds exactly these files is no conflict: most often an earlier upload of
    // them that the server stored although its answer never arrived. When that cannot be told
    // (the copy cannot be fetched), the conflict stands.
    if (link)
      if (auto same = take_version_of_same_copy(*root, *link, *here, auth); same && *same)
        return PushOutcome{false, std::move(**same), Json(nullptr)};
    PushOutcome outcome{true, Json(nullptr), Json(nullptr)};
    if (reply->body.is_object() && reply->body.contains("current")) outcome.current = reply->body["current"];
    return outcome;
  }
  if (reply->status < 200 || reply->status > 299) return err(server_status_message(reply->status, reply->body));
  auto updated_at = integer_member(reply->body, "updated_at");
  if (!updated_at) return unexpected_server_reply();
  auto saved = write_cloud_link(*root, CloudLink{id, *updated_at, here->read_at});
  if (!saved) return std::move(saved).take_error();
  return PushOutcome{false, std::move(reply->body), Json(nullptr)};
}

}  // namespace vellora
