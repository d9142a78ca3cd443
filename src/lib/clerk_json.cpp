/*
 * Converts between JSON and the identity provider's request, response and token records. A request
 * is read either by key from an object or by position from a four-element array, and both forms
 * share the helpers for header pairs and a nullable body. Any failure returns the decoder's error
 * unchanged. Responses and tokens are written as ordered objects, so their keys come out in the
 * order they are set.
 */
#include "lib/clerk_json.h"

#include "base/decode.h"

namespace vellora {
namespace {

// One [name, value] pair: an array of exactly two strings.
Result<HeaderPair> header_pair(const Json& value) {
  constexpr std::string_view expected = "a tuple of size 2";
  if (!value.is_array()) return decode::invalid_type(value, expected);
  // A short array is reported before its elements are decoded, but an overlong one only after both
  // decode, so ["a", 1, "x"] fails on the type of 1, not on its length.
  if (value.size() < 2) return decode::invalid_length(value.size(), expected);
  auto name = decode::string(value[0]);
  if (!name) return std::move(name).take_error();
  auto text = decode::string(value[1]);
  if (!text) return std::move(text).take_error();
  if (value.size() > 2) return decode::invalid_length(value.size(), "fewer elements in array");
  return HeaderPair{std::move(name).value(), std::move(text).value()};
}

Result<std::vector<HeaderPair>> header_list(const Json& value) {
  // An empty array yields an empty list; the first bad pair ends the whole read.
  if (!value.is_array()) return decode::invalid_type(value, "a sequence");
  std::vector<HeaderPair> out;
  for (const auto& element : value) {
    auto pair = header_pair(element);
    if (!pair) return std::move(pair).take_error();
    out.push_back(std::move(pair).value());
  }
  return out;
}

Result<std::optional<std::string>> optional_body(const Json& value) {
  // JSON null becomes an empty optional, which is kept apart from an empty-string body.
  if (value.is_null()) return std::optional<std::string>{};
  auto text = decode::string(value);
  if (!text) return std::move(text).take_error();
  return std::optional<std::string>(std::move(text).value());
}

Result<FapiRequest> fapi_request_from_object(const Json& value) {
  FapiRequest request;
  // Present fields are read first, so a wrong type is reported before a missing field.
  for (const auto& [key, field] : value.items()) {
    // Keys other than these four fall through every branch and are ignored.
    if (key == "method" || key == "url") {
      auto text = decode::string(field);
      if (!text) return std::move(text).take_error();
      (key == "method" ? request.method : request.url) = std::move(text).value();
    } else if (key == "headers") {
      auto headers = header_list(field);
      if (!headers) return std::move(headers).take_error();
      request.headers = std::move(headers).value();
    } else if (key == "body") {
      auto body = optional_body(field);
      if (!body) return std::move(body).take_error();
      request.body = std::move(body).value();
    }
  }
  // Headers and body may be absent and then keep whatever a fresh FapiRequest holds.
  if (!value.contains("method")) return err("missing field `method`");
  if (!value.contains("url")) return err("missing field `url`");
  return request;
}

Result<FapiRequest> fapi_request_from_array(const Json& value) {
  // Each element's presence is checked just before it is decoded, so a two-element array whose
  // first entry is not a string reports that type error, not the length.
  const auto too_short = [&] { return decode::invalid_length(value.size(), "struct FapiRequest with 4 elements"); };
  FapiRequest request;
  if (value.size() < 1) return too_short();
  auto method = decode::string(value[0]);
  if (!method) return std::move(method).take_error();
  request.method = std::move(method).value();
  if (value.size() < 2) return too_short();
  auto url = decode::string(value[1]);
  if (!url) return std::move(url).take_error();
  request.url = std::move(url).value();
  if (value.size() < 3) return too_short();
  auto headers = header_list(value[2]);
  if (!headers) return std::move(headers).take_error();
  request.headers = std::move(headers).value();
  if (value.size() < 4) return too_short();
  auto body = optional_body(value[3]);
  if (!body) return std::move(body).take_error();
  request.body = std::move(body).value();
  // Extra elements are reported only after all four have decoded.
  if (value.size() > 4) return decode::invalid_length(value.size(), "fewer elements in array");
  return request;
}

}  // namespace

Result<FapiRequest> fapi_request_from_json(const Json& value) {
  if (value.is_object()) return fapi_request_from_object(value);
  if (value.is_array()) return fapi_request_from_array(value);
  return decode::invalid_type(value, "struct FapiRequest");
}

OrderedJson fapi_response_to_json(const FapiResponse& response) {
  OrderedJson headers = OrderedJson::array();
  // Each header becomes a two-element array, the same shape header_pair reads.
  for (const auto& [name, value] : response.headers) headers.push_back(OrderedJson::array({name, value}));
  OrderedJson out;
  out["status"] = response.status;
  out["headers"] = std::move(headers);
  out["body"] = response.body;
  return out;
}

namespace {

const char* storage_name(TokenStorage storage) {
  // Any value other than SecretStore is named "memory".
  return storage == TokenStorage::SecretStore ? "secret-store" : "memory";
}

}  // namespace

OrderedJson stored_client_token_to_json(const StoredClientToken& stored) {
  OrderedJson out;
  // An absent token is written as null rather than left out, so the key is always there.
  out["token"] = stored.token ? OrderedJson(*stored.token) : OrderedJson(nullptr);
  out["storage"] = storage_name(stored.storage);
  return out;
}

OrderedJson token_storage_to_json(TokenStorage storage) {
  OrderedJson out;
  out["storage"] = storage_name(storage);
  return out;
}

}  // namespace vellora
