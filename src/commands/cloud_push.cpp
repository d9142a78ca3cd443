#include "commands/cloud_push.h"

#include "commands/cloud_files.h"
#include "modules/uuid.h"
#include "platform/file_clock.h"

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
  // Taken before any file is read, from the clock that stamps written files: a file saved at any
  // moment after the reading began counts as changed since the push, one saved before it does not.
  const std::int64_t pushed_at = platform::file_clock_boundary_millis();
  auto files = collect_project_files(*root, {});
  if (!files) return std::move(files).take_error();

  Json body = Json::object();
  body["base_updated_at"] = link && !force ? Json(link->updated_at) : Json(nullptr);
  body["files"] = wire_files_to_json(*files);
  body["main_file"] = main_file ? Json(*main_file) : Json(nullptr);
  body["name"] = name;
  auto reply = server_call(HttpMethod::Put, auth.url, "/v1/projects/" + id, &auth, &body, ServerWait::Transfer);
  if (!reply) return std::move(reply).take_error();

  if (reply->status == 409) {
    PushOutcome outcome{true, Json(nullptr), Json(nullptr)};
    if (reply->body.is_object() && reply->body.contains("current")) outcome.current = reply->body["current"];
    return outcome;
  }
  if (reply->status < 200 || reply->status > 299) return err(server_status_message(reply->status, reply->body));
  auto updated_at = integer_member(reply->body, "updated_at");
  if (!updated_at) return unexpected_server_reply();
  auto saved = write_cloud_link(*root, CloudLink{id, *updated_at, pushed_at});
  if (!saved) return std::move(saved).take_error();
  return PushOutcome{false, std::move(reply->body), Json(nullptr)};
}

}  // namespace vellora
