/*
 * Reads server credentials from JSON and writes the cloud link, push and pull results as JSON.
 * Credentials come from a two-element array or from an object. The writers build ordered objects,
 * so keys appear in the order set. The pull summary is the exception: it is a plain Json object
 * with snake_case keys.
 */
#include "lib/cloud_json.h"

#include "base/decode.h"

namespace vellora {

Result<ServerAuth> server_auth_from_json(const Json& value) {
  if (value.is_array()) {
    // The length is checked before any element is decoded. The object path instead stops at the
    // first missing or mistyped field, url before token.
    if (value.size() != 2) {
      if (value.size() < 2)
        return err("invalid length " + std::to_string(value.size()) + ", expected struct ServerAuth with 2 elements");
      return err("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    }
    auto url = decode::string(value[0]);
    if (!url) return std::move(url).take_error();
    auto token = decode::string(value[1]);
    if (!token) return std::move(token).take_error();
    return ServerAuth{*url, *token};
  }
  if (!value.is_object()) return decode::invalid_type(value, "struct ServerAuth");
  auto url = decode::field<std::string>(value, "url", decode::string);
  if (!url) return std::move(url).take_error();
  auto token = decode::field<std::string>(value, "token", decode::string);
  if (!token) return std::move(token).take_error();
  return ServerAuth{*url, *token};
}

OrderedJson cloud_link_to_json(const CloudLink& link) {
  OrderedJson out;
  out["id"] = link.id;
  out["updatedAt"] = link.updated_at;
  out["syncedAt"] = link.synced_at;
  return out;
}

OrderedJson link_status_to_json(const LinkStatus& status) {
  OrderedJson out;
  // Both keys follow the same optional, so linked is false exactly when link is null.
  out["linked"] = status.link.has_value();
  out["link"] = status.link ? cloud_link_to_json(*status.link) : OrderedJson(nullptr);
  out["localChanges"] = status.local_changes;
  return out;
}

OrderedJson push_outcome_to_json(const PushOutcome& outcome) {
  OrderedJson out;
  out["status"] = outcome.conflict ? "conflict" : "ok";
  // Server values keep their keys in byte order.
  out["meta"] = OrderedJson::parse(to_json_text(outcome.meta));
  out["current"] = OrderedJson::parse(to_json_text(outcome.current));
  return out;
}

Json pull_summary_to_json(const PullSummary& summary) {
  Json out = Json::object();
  // changed is left out, not written as null, when the summary has no value for it.
  if (summary.changed) out["changed"] = *summary.changed;
  out["file_count"] = summary.file_count;
  out["updated_at"] = summary.updated_at;
  return out;
}

}  // namespace vellora
