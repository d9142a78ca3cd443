#include "commands/cloud_info.h"

#include "commands/cloud_files.h"

namespace vellora {

Result<Json> server_health(const std::string& url) {
  auto reply = server_call(HttpMethod::Get, url, "/v1/health", nullptr, nullptr, ServerWait::Check);
  if (!reply) return std::move(reply).take_error();
  if (reply->status >= 200 && reply->status <= 299) return std::move(reply->body);
  return err(server_status_message(reply->status, reply->body));
}

Result<Json> cloud_list(const ServerAuth& auth) {
  auto reply = call_server_json(HttpMethod::Get, auth, "/v1/projects", nullptr, ServerWait::Reply);
  if (!reply) return std::move(reply).take_error();
  return std::move(reply->value);
}

Status cloud_delete(const ServerAuth& auth, const std::string& id) {
  auto reply = server_call(HttpMethod::Delete, auth.url, "/v1/projects/" + id, &auth, nullptr, ServerWait::Reply);
  if (!reply) return std::move(reply).take_error();
  if (reply->status < 200 || reply->status > 299) return err(server_status_message(reply->status, reply->body));
  // Only an answer that says the project is gone counts: "no content", or the server's record of
  // the deletion naming it. A page from something else in the way (a proxy, a portal) that
  // answers 200 deleted nothing.
  if (reply->status == 204) return ok_status();
  const Json& body = reply->body;
  if (!body.is_object()) return unexpected_server_reply();
  const auto deleted = body.find("deleted");
  if (deleted == body.end() || *deleted != Json(id) || reply->repeated.has(body, "deleted"))
    return unexpected_server_reply();
  return ok_status();
}

}  // namespace vellora
