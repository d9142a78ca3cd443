#pragma once
// A URL parser that follows the WHATWG URL Standard (the rules browsers use): the scheme and a
// domain host are lower-cased, international host names go through UTS #46 processing, default
// ports are dropped, characters that need it are percent-encoded, and "." and ".." segments are
// resolved. It handles every scheme, with the special schemes (http, https, ws, wss, ftp, file)
// parsed as browsers do.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  // The serialised host (IPv6 in square brackets); absent for URLs such as "mailto:x".
  std::optional<std::string> host;
  HostKind host_kind = HostKind::Empty;
  std::optional<std::uint16_t> port;  // absent when not given or equal to the scheme's default
  bool opaque_path = false;           // "mailto:x": the path is one opaque text
  std::vector<std::string> path;      // segments, percent-encoded
  std::optional<std::string> query;   // without "?"
  std::optional<std::string> fragment;  // without "#"

  // The whole URL as text (the `href`).
  std::string href() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp; "null" for every other URL.
  std::string origin() const;
  // The path as text: "/a/b", or the opaque path.
  std::string pathname() const;
  // "?query" or "" (also for an empty query), like the `search` of a browser URL.
  std::string search() const;
  // "#fragment" or "".
  std::string hash() const;
  // The host without the port ("" when absent).
  std::string hostname() const { return host.value_or(""); }
  bool special() const;
};

// Parses `input` as an absolute URL, or as a reference resolved against `base`. No value when it
// does not parse.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

// True for the schemes with special parsing rules: http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);
// 80, 443, 21 for the special schemes that have one; none otherwise.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// "%41" becomes "A"; a "%" not followed by two hexadecimal digits stays as it is. Bytes out.
std::string percent_decode(std::string_view text);

}  // namespace vellora
