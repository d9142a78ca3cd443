/*
 * Relays the identity provider's frontend-API requests from the interface to the network and hands
 * back the replies. `clerk_fapi` parses the request URL and refuses anything but an https URL with
 * no port, no credentials and a "/v1/" path, at the one host named by the configured publishable
 * key. It then strips page-context and connection headers, sends through the HTTP client with the
 * configuration's timeout and test overrides, and returns the status, the passable reply headers
 * grouped by name, and the body made into valid UTF-8. The configuration is a process-wide value
 * behind a mutex: the built-in one until `set_clerk_config` replaces it.
 */
#include "commands/clerk.h"

#include <algorithm>
#include <mutex>

#include "base/utf8.h"
#include "clerk_config.h"
#include "modules/base64.h"
#include "modules/http.h"
#include "modules/url.h"

namespace vellora {
namespace {

// Guards config_override; every read and write of it goes through this lock, and readers get a
// copy.
std::mutex config_mutex;
// Empty until set_clerk_config is called; from then on it replaces the built-in values for every
// later current_clerk_config.
std::optional<ClerkConfig> config_override;

// ASCII only: bytes outside A–Z, including every byte of a multi-byte UTF-8 sequence, pass
// unchanged.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Headers of the page's own context (the provider sees the native client, not the page) and
// headers that steer the connection itself, which belong to our HTTP client alone.
bool is_dropped_header(const std::string& lower_name) {
  // Compared against the already lower-cased name, so "Cookie" and "COOKIE" both match.
  static constexpr std::string_view dropped[] = {"host",    "origin",     "cookie", "referer",
                                                 "content-length", "transfer-encoding", "connection",
                                                 "upgrade", "te",         "trailer", "keep-alive"};
  // Every header whose name begins with "proxy-" is dropped as well, without listing each one.
  if (starts_with(lower_name, "proxy-")) return true;
  return std::find(std::begin(dropped), std::end(dropped), lower_name) != std::end(dropped);
}

// Header values the page can be given: tab and visible ASCII only.
bool is_passable_value(std::string_view value) {
  // An empty value passes; one control byte other than tab, or DEL, or any byte from 0x80 up
  // refuses the whole line.
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
}

// Only the frontend-API host of this build's instance, in the development-instance form: one
// label followed by the provider's domain. Other instances of the provider never see the
// user's token.
bool is_instance_host(const Url& url, const ClerkConfig& config) {
  // When the key names no host, every URL is refused here.
  const auto expected = fapi_host_from_key(config.publishable_key);
  if (!expected || url.host_kind != HostKind::Domain || !url.host) return false;
  const std::string host = lower_ascii(*url.host);
  const std::string suffix = lower_ascii(config.host_suffix);
  // The host must be strictly longer than the suffix and end with it, both lower-cased; an empty
  // suffix refuses everything.
  if (suffix.empty() || host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  // With suffix ".example.dev", "abc.example.dev" passes this step while "a.b.example.dev" does
  // not: exactly one label may precede the suffix.
  if (host.substr(0, host.size() - suffix.size()).find('.') != std::string::npos) return false;
  // Last, the host must be the very one the key names, so another instance under the same suffix
  // is refused.
  return host == *expected;
}

bool is_forwardable(const Url& url, const ClerkConfig& config) {
  // A port given in the URL as parsed is refused, as are credentials and any path outside "/v1/".
  return url.scheme == "https" && !url.port && starts_with(url.pathname(), "/v1/") && url.username.empty() &&
         url.password.empty() && is_instance_host(url, config);
}

std::string unparsable_url_text(std::string_view input) {
  const size_t colon = input.find(':');
  const bool has_scheme = colon != std::string_view::npos && colon > 0 &&
                          std::all_of(input.begin(), input.begin() + static_cast<long>(colon), [](char c) {
                            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                   c == '+' || c == '-' || c == '.';
                          });
  // Only the wording differs; the input itself is left out of the message.
  return has_scheme ? "the URL does not parse" : "relative URL without a base";
}

// Header lines grouped by name, names in the order of their first appearance.
std::vector<HeaderPair> grouped_passable_headers(const std::vector<http::Header>& headers) {
  // First pass: each distinct name once, in first-appearance order; names are compared exactly, so
  // different case makes separate groups.
  std::vector<std::string> names;
  for (const auto& h : headers)
    if (std::find(names.begin(), names.end(), h.name) == names.end()) names.push_back(h.name);
  std::vector<HeaderPair> out;
  // Second pass gathers every passable line of each name, so lines a, b, a come out as a, a, b;
  // quadratic in the number of lines.
  for (const auto& name : names)
    for (const auto& h : headers)
      if (h.name == name && is_passable_value(h.value)) out.emplace_back(h.name, h.value);
  return out;
}

}  // namespace

// The macros come from clerk_config.h and are fixed when the program is built.
ClerkConfig built_in_clerk_config() {
  ClerkConfig config;
  config.publishable_key = VELLORA_CLERK_PUBLISHABLE_KEY;
  config.host_suffix = VELLORA_CLERK_HOST_SUFFIX;
  return config;
}

ClerkConfig current_clerk_config() {
  std::lock_guard lock(config_mutex);
  // Copied under the lock, so a caller keeps a stable value even if set_clerk_config runs
  // meanwhile.
  return config_override ? *config_override : built_in_clerk_config();
}

void set_clerk_config(ClerkConfig config) {
  std::lock_guard lock(config_mutex);
  config_override = std::move(config);
}

std::optional<std::string> fapi_host_from_key(std::string_view key) {
  // Both prefixes are eight bytes long, which is why the encoded part starts at offset 8.
  if (!starts_with(key, "pk_test_") && !starts_with(key, "pk_live_")) return std::nullopt;
  std::string encoded(key.substr(8));
  while (encoded.size() % 4 != 0) encoded += '=';  // keys may leave the padding out
  auto decoded = base64_decode(encoded);
  // A remainder that is not base64 yields no host.
  if (!decoded) return std::nullopt;
  std::string host = std::move(*decoded);
  // One trailing '$' is removed; only letters, digits, '.' and '-' may remain, and the result is
  // lower-cased to match the lower-cased host in is_instance_host.
  if (!host.empty() && host.back() == '$') host.pop_back();
  const bool plain = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
  if (!plain) return std::nullopt;
  return lower_ascii(host);
}

Result<FapiResponse> clerk_fapi(const FapiRequest& request, const ClerkConfig& config) {
  auto url = parse_url(request.url);
  if (!url) return err("invalid URL: " + unparsable_url_text(request.url));
  if (!is_forwardable(*url, config))
    return err("refusing to forward to " + (url->host && !url->host->empty() ? *url->host : std::string("?")));

  // Upper-cased first, so "post" goes out as "POST"; the result must pass as a header-name token.
  const std::string method = upper_ascii(request.method);
  if (!http::valid_header_name(method)) return err("invalid method");

  http::Request out;
  out.method = method;
  // Copied so the fragment can be cleared without touching `url`.
  Url target = *url;
  target.fragment.reset();  // never sent on the wire
  out.url = target.href();
  for (const auto& [name, value] : request.headers) {
    // Names go out lower-cased and values as given; a name the page repeats is sent repeatedly.
    std::string lower = lower_ascii(name);
    if (is_dropped_header(lower)) continue;
    out.headers.push_back({std::move(lower), value});
  }
  out.body = request.body;
  // One limit for the whole exchange, connecting included.
  out.total_timeout = config.timeout;
  // The connect limit equals the total one, so connecting alone may use the whole limit.
  out.connect_timeout = config.timeout;
  out.extra_ca_file = config.extra_ca_file;
  out.connect_to = config.connect_to;

  auto outcome = http::send(out);
  // Only a failure to get a reply is an error; any status, 4xx and 5xx included, is returned as a
  // value.
  if (auto* failure = std::get_if<http::Failure>(&outcome)) return err("network error: " + failure->description);
  auto& reply = std::get<http::Response>(outcome);
  // The body is sanitized so it can cross to the interface as text even when the provider sends
  // bytes that are not UTF-8.
  return FapiResponse{reply.status, grouped_passable_headers(reply.headers), sanitize_utf8(reply.body)};
}

}  // namespace vellora
