#include "commands/cloud_push.h"

#include "commands/cloud_files.h"
#include "commands/cloud_same_copy.h"
#include "commands/cloud_sent.h"
#include "modules/uuid.h"

namespace vellora {
namespace {

// Sends `here` as project `id`, based on `link`'s version unless `force`, and writes the link
// after a 2xx answer. A 409 answers the conflict as the server told it.
Result<PushOutcome> send_upload(const std::filesystem::path& root, const std::string& id,
                                const std::optional<CloudLink>& link, const FolderFiles& here, const ServerAuth& auth,
                                const std::string& name, const std::optional<std::string>& main_file, bool force) {
  // Remembered before it leaves: should the server store it and its answer be lost, its cloud
  // copy is recognised as this folder's own (cloud_sent.h).
  remember_sent_upload(root, link ? SentFrom::linked(*link) : SentFrom::first(id), here.files, here.read_at);
  Json body = Json::object();
  body["base_updated_at"] = link && !force ? Json(link->updated_at) : Json(nullptr);
  body["files"] = wire_files_to_json(here.files);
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
  auto saved = write_cloud_link(root, CloudLink{id, *updated_at, here.read_at});
  if (!saved) return std::move(saved).take_error();
  forget_sent_uploads(root);
  return PushOutcome{false, std::move(reply->body), Json(nullptr)};
}

// A folder's first upload. One sent before without an answer went under an id of its own, and the
// server may have stored it: the upload goes under that id again, so that the folder never makes
// two cloud projects. When the server holds a copy under it that is the folder's own (its files,
// or what that upload carried), the folder is linked to it and goes on as a linked folder does;
// when the server holds a copy under it that is not (another device took it on since), this
// upload makes a project of its own under a new id.
Result<PushOutcome> send_first_upload(const std::filesystem::path& root, const FolderFiles& here, const ServerAuth& auth,
                                      const std::string& name, const std::optional<std::string>& main_file, bool force) {
  if (const auto sent_id = unanswered_first_upload(root)) {
    auto own = take_first_upload_if_own(root, *sent_id, here, auth);
    if (!own) return std::move(own).take_error();
    if (!own->in_cloud) return send_upload(root, *sent_id, std::nullopt, here, auth, name, main_file, force);
    if (own->how == OwnCopy::Current) return PushOutcome{false, std::move(own->record), Json(nullptr)};
    if (own->how == OwnCopy::Sent) {
      if (const auto linked = read_cloud_link(root))
        return send_upload(root, *sent_id, linked, here, auth, name, main_file, force);
    }
  }
  // A new id is remembered only once a push under it succeeds.
  return send_upload(root, new_uuid_v4(), std::nullopt, here, auth, name, main_file, force);
}

}  // namespace

Result<PushOutcome> cloud_push(ProjectScope& scope, const ServerAuth& auth, const std::string& name,
                               const std::optional<std::string>& main_file, bool force) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  return cloud_push_folder(*root, auth, name, main_file, force);
}

Result<PushOutcome> cloud_push_folder(const std::filesystem::path& root, const ServerAuth& auth,
                                      const std::string& name, const std::optional<std::string>& main_file,
                                      bool force) {
  const auto link = read_cloud_link(root);
  // Read after a moment of the clock that stamps written files: a file saved at any moment after
  // the reading began counts as changed since the push, one saved before it does not.
  auto here = read_folder_files(root);
  if (!here) return std::move(here).take_error();
  // Nothing is sent when two files would arrive as one: the server would keep both under one
  // name, and another device would write one over the other.
  if (here->names.arriving_as_one) return err(*here->names.arriving_as_one);
  if (!link) return send_first_upload(root, *here, auth, name, main_file, force);
  const std::string& id = link->id;

  auto outcome = send_upload(root, id, link, *here, auth, name, main_file, force);
  if (!outcome || !outcome->conflict) return outcome;
  // A cloud copy that is this folder's own is no conflict: most often an earlier upload that the
  // server stored although its answer never arrived. When it holds these very files, the link
  // takes its version and nothing is left to send; when it holds what an earlier upload carried,
  // the link takes its version as of that upload, and these files go up over it as any upload
  // does, once. When that cannot be told (the copy cannot be fetched), the conflict stands.
  auto own = take_version_of_own_copy(root, *link, *here, auth);
  if (!own || own->how == OwnCopy::None) return outcome;
  if (own->how == OwnCopy::Current) return PushOutcome{false, std::move(own->record), Json(nullptr)};
  const auto moved = read_cloud_link(root);
  if (!moved) return outcome;
  return send_upload(root, id, moved, *here, auth, name, main_file, false);
}

}  // namespace vellora
