#include "commands/cloud_info.h"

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
  auto reply = call_server_json(HttpMethod::Delete, auth, "/v1/projects/" + id, nullptr, ServerWait::Reply);
  if (!reply) return std::move(reply).take_error();
  return ok_status();
}

}  // namespace vellora
