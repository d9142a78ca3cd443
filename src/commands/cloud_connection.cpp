/*
 * Sends the server commands' requests and turns every outcome into either a reply or one English
 * message. server_call builds the URL from the typed address and a path, sends it with the time
 * and size limits of its ServerWait, follows one redirect only when it moves http to https on the
 * same host and path, and reads the final body as JSON or as a substitute {"error": …} object.
 * call_server_json then keeps only 2xx bodies as results. The limits come from a process-wide
 * settings copy behind a mutex that only tests replace.
 */
#include "commands/cloud_connection.h"

#include <mutex>

#include "base/utf8.h"
#include "commands/cloud_files.h"
#include "modules/http.h"
#include "modules/url.h"

namespace vellora {
namespace {

// Guards settings_value; each send takes a copy, so one request uses one consistent set of limits.
std::mutex settings_mutex;
CloudClientSettings settings_value;

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  // Includes U+0085 and U+00A0, so an address pasted with a no-break space around it is still
  // trimmed.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point at `i` of well-formed UTF-8 (one byte for anything else).
char32_t code_point_at(std::string_view s, size_t i, size_t& length) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte alone: below 0x80 one, below 0xE0 two, below 0xF0 three,
  // else four; continuation bytes are not checked.
  length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // A stray continuation byte, a byte from 0xF8 up, or a sequence cut off by the end counts as one
  // byte of U+FFFD, which is not white space, so trimming stops there.
  if (i + length > s.size() || c >= 0xF8 || (c >= 0x80 && c < 0xC0)) {
    length = 1;
    return 0xFFFD;
  }
  if (length == 1) return c;
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
  char32_t cp = c & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// The last code point that ends at `end` (exclusive), and its length.
char32_t code_point_before(std::string_view s, size_t end, size_t& length) {
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  char32_t cp = code_point_at(s, start, length);
  // When the sequence from that lead does not end exactly at `end`, only the last byte is taken,
  // as U+FFFD.
  if (start + length != end) {
    length = 1;
    return 0xFFFD;
  }
  return cp;
}

const char* method_text(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Delete: return "DELETE";
  }
  // Reached only by a value outside the enumerators.
  return "GET";
}

// The request URL for `address` and `path`, or the invalid-address message.
Result<Url> request_url(std::string_view address, std::string_view path) {
  std::string base = trim_white_space(address);
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto url = parse_url(base + std::string(path));
  if (!url) return err("Invalid server address '" + base + "'");
  // Other schemes, or a URL without a host, are refused with a hint of the expected form.
  if ((url->scheme != "http" && url->scheme != "https") || !url->host)
    return err("Invalid server address '" + base + "' (expected http://host:port)");
  return std::move(*url);
}

std::chrono::milliseconds time_limit(const CloudClientSettings& settings, ServerWait wait) {
  switch (wait) {
    case ServerWait::Check: return settings.check_timeout;
    case ServerWait::Reply: return settings.reply_timeout;
    case ServerWait::Transfer: return settings.total_timeout;
  }
  // Reached only by a value outside the enumerators.
  return settings.total_timeout;
}

std::uint64_t reply_limit(const CloudClientSettings& settings, ServerWait wait) {
  switch (wait) {
    case ServerWait::Check: return settings.check_reply_limit;
    case ServerWait::Reply: return settings.reply_limit;
    case ServerWait::Transfer: return settings.transfer_reply_limit;
  }
  // Reached only by a value outside the enumerators.
  return settings.transfer_reply_limit;
}

// "8 MB", "0.5 MB" (in MiB, as the upload limit is told).
std::string megabytes_text(std::uint64_t bytes) {
  // Rounds up to tenths of a MiB: 8 << 20 bytes gives 80 tenths, "8 MB"; 512 KiB gives 5, "0.5
  // MB"; a single byte gives 1, "0.1 MB".
  const std::uint64_t tenths = (bytes * 10 + (1 << 20) - 1) >> 20;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " MB";
}

// "10 seconds", "1 second", "0.4 seconds".
std::string seconds_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  // Whole seconds print without a decimal; otherwise a tenth digit follows, so 400 ms gives "0.4"
  // and 1050 ms gives "1.1".
  std::string number = ms % 1000 == 0 ? std::to_string(ms / 1000)
                                      : std::to_string(ms / 1000) + "." + std::to_string((ms % 1000 + 99) / 100 % 10);
  // Only exactly 1000 ms takes the singular.
  return number + (ms == 1000 ? " second" : " seconds");
}

// One send; the reply (any status) or the message of a send that got no reply head.
Result<http::Response> send_server_request(HttpMethod method, const Url& url, const ServerAuth* auth,
                                           const std::string* body_text, ServerWait wait) {
  // One copy per send, so the limit used and the limit named in the message agree.
  const CloudClientSettings settings = cloud_client_settings();
  const auto limit = time_limit(settings, wait);
  http::Request request;
  request.method = method_text(method);
  request.url = url.href();
  request.total_timeout = limit;
  request.connect_timeout = settings.connect_timeout;
  request.extra_ca_file = settings.extra_ca_file;
  request.max_body_bytes = reply_limit(settings, wait);
  // The token is trimmed of Unicode white space like the address, so one pasted with a trailing
  // newline still works.
  if (auth) request.headers.push_back({"Authorization", "Bearer " + trim_white_space(auth->token)});
  if (body_text) {
    request.body = *body_text;
    request.headers.push_back({"Content-Type", "application/json"});
  }
  auto outcome = http::send(request);
  if (auto* response = std::get_if<http::Response>(&outcome)) return std::move(*response);
  const auto& failure = std::get<http::Failure>(outcome);
  // Size is tested first: an oversized reply gets this message whatever else the failure records,
  // naming the cap in MB.
  if (failure.too_large)
    return err("The server at " + url.origin() + " sent a reply larger than " +
               megabytes_text(request.max_body_bytes) + ", more than this request can carry. It was refused.");
  // Reached, but silent: not the same as a server that is not there.
  if (failure.kind == http::FailureKind::Timeout && failure.connected && !failure.after_head)
    return err("The server at " + url.origin() + " did not answer within " + seconds_text(limit) +
               ". It may be busy or stuck; try again later.");
  // A timeout with no connection made counts as unreachable, like a refused connection.
  const bool unreachable = failure.kind == http::FailureKind::Connect || failure.kind == http::FailureKind::Timeout;
  if (unreachable && !failure.after_head)
    return err("Cannot reach the server at " + url.origin() + ". Is it running, and is the address right?");
  // Failures after the reply head arrived, and any other kind, fall through to the client's own
  // description.
  return err("Network error: " + failure.description);
}

// The body as JSON, or {"error": its first 200 characters} when it is not JSON.
ServerReply read_server_reply(const http::Response& response) {
  // Sanitized first, so a body that is not UTF-8 still parses or shows as text.
  const std::string text = sanitize_utf8(response.body);
  // A body beginning with a byte-order mark takes the substitute path, as if it were not JSON.
  auto parsed = starts_with_bom(text) ? Result<ParsedJson>(err("byte-order mark")) : parse_json(text);
  if (parsed) return ServerReply{response.status, std::move(parsed->value), std::move(parsed->repeated)};
  size_t end = 0;
  // Counts code points, not bytes, so the cut at 200 never splits a character of the sanitized
  // text.
  for (int count = 0; end < text.size() && count < 200; ++count) {
    size_t length;
    code_point_at(text, end, length);
    end += length;
  }
  Json substitute = Json::object();
  substitute["error"] = text.substr(0, end);
  return ServerReply{response.status, std::move(substitute), {}};
}

// Any 3xx counts; one without a usable Location ends as the redirect message.
bool is_redirect(std::uint16_t status) { return status >= 300 && status <= 399; }

std::string status_with_reason(std::uint16_t status) {
  // 301 gives "301 " and its reason phrase; a status without one gives "<unknown status code>".
  return std::to_string(status) + " " + std::string(http::reason_phrase(status).value_or("<unknown status code>"));
}

bool usable_location_text(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c > 0x7E) return false;
  return true;
}

}  // namespace

CloudClientSettings cloud_client_settings() {
  std::lock_guard lock(settings_mutex);
  return settings_value;
}

void set_cloud_client_settings_for_tests(const CloudClientSettings& settings) {
  std::lock_guard lock(settings_mutex);
  settings_value = settings;
}

std::string trim_white_space(std::string_view text) {
  size_t begin = 0, end = text.size(), length = 0;
  while (begin < end && is_white_space(code_point_at(text, begin, length))) begin += length;
  while (end > begin && is_white_space(code_point_before(text, end, length))) end -= length;
  return std::string(text.substr(begin, end - begin));
}

Result<ServerReply> server_call(HttpMethod method, std::string_view address, std::string_view path,
                                const ServerAuth* auth, const Json* body, ServerWait wait) {
  auto url = request_url(address, path);
  // Address problems end the call before any network traffic.
  if (!url) return std::move(url).take_error();
  std::optional<std::string> body_text;
  // Serialized once and reused by a redirected send, so both sends carry the same bytes.
  if (body) body_text = to_json_text(*body);
  const std::string* body_ptr = body_text ? &*body_text : nullptr;

  auto first = send_server_request(method, *url, auth, body_ptr, wait);
  if (!first) return std::move(first).take_error();
  // A reply that is not a redirect is read and returned whatever its status.
  if (!is_redirect(first->status)) return read_server_reply(*first);

  // Messages show the address as the caller gave it, untrimmed.
  const std::string given(address);
  auto location_text = first->header("location");
  std::optional<Url> location;
  // A relative Location resolves against the first request URL.
  if (location_text && usable_location_text(*location_text)) location = parse_url(*location_text, &*url);
  if (!location)
    return err("The server at " + given + " answered with a redirect (" + status_with_reason(first->status) +
               "). Check the address in Settings.");
  // Only a plain upgrade to https of the same host and path is followed.
  const bool upgrade = url->scheme == "http" && location->scheme == "https" && url->host == location->host &&
                       url->pathname() == location->pathname();
  // Any other target, such as another host or path, is not followed; the user is told which
  // address to enter instead.
  if (!upgrade) {
    std::string shown = location->href();
    if (shown.size() >= path.size() && shown.compare(shown.size() - path.size(), path.size(), path) == 0)
      shown.resize(shown.size() - path.size());
    return err("The server address " + given + " redirects to " + shown + ". Put that address in Settings.");
  }
  // The second send uses the same method, token, body and wait as the first.
  auto second = send_server_request(method, *location, auth, body_ptr, wait);
  if (!second) return std::move(second).take_error();
  // A redirect after the upgrade is never followed: one hop at most.
  if (is_redirect(second->status))
    return err("The server at " + given + " keeps redirecting. Check the address in Settings.");
  return read_server_reply(*second);
}

std::string server_status_message(std::uint16_t status, const Json& body) {
  std::string reason = "request failed";
  if (body.is_object()) {
    auto it = body.find("error");
    // Only a string `error` member replaces the default reason; any other type is ignored.
    if (it != body.end() && it->is_string()) reason = it->get<std::string>();
  }
  // 401 and 403 get their own wording; every other status gets the numbered form.
  if (status == 401) return "Not signed in or session expired: " + reason;
  if (status == 403) return "This account may not use the server: " + reason;
  return "Server error " + std::to_string(status) + ": " + reason;
}

Result<ParsedJson> call_server_json(HttpMethod method, const ServerAuth& auth, std::string_view path,
                                   const Json* body, ServerWait wait) {
  auto reply = server_call(method, auth.url, path, &auth, body, wait);
  if (!reply) return std::move(reply).take_error();
  // Only 2xx bodies are results; the middle member is left empty.
  if (reply->status >= 200 && reply->status <= 299)
    return ParsedJson{std::move(reply->body), std::nullopt, std::move(reply->repeated)};
  return err(server_status_message(reply->status, reply->body));
}

}  // namespace vellora
