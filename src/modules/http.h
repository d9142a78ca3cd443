#pragma once
// A small blocking HTTP(S) client on libcurl (TLS from OpenSSL, server certificates verified).
// Redirects are never followed: a 3xx reply comes back like any other. Header names and values
// are checked before anything is sent, so that a CR or LF can never smuggle in extra lines.
// Proxies come from ALL_PROXY, HTTP_PROXY, HTTPS_PROXY and NO_PROXY (upper case first, then
// lower case). Safe to call from many threads at once.
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellora::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";  // sent as given; must be an HTTP token
  std::string url;             // absolute http or https URL, already serialised
  std::vector<Header> headers;
  std::optional<std::string> body;
  // From the start of connecting until the whole body has been read.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(8)};
  // A PEM file of further certificate authorities trusted besides the system's (tests).
  std::string extra_ca_file;
  // Connections made elsewhere than to the URL's host and port, each "host:port:address:port"
  // (tests point a real host name at a local server; names and certificates stay those of the URL).
  std::vector<std::string> connect_to;
  // The most reply body this request takes: a larger one (declared, or as it arrives) stops the
  // transfer, fails with `Failure::too_large`, and what had arrived is freed.
  std::uint64_t max_body_bytes = std::numeric_limits<std::uint64_t>::max();
};

struct Response {
  std::uint16_t status = 0;
  // Header names in lower case, values as received (bytes), in the order received.
  std::vector<Header> headers;
  std::string body;  // raw bytes

  // The first value of a header, the name compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

enum class FailureKind {
  InvalidRequest,  // refused before sending: bad method, URL, header name or value
  Connect,         // name resolution, connection or TLS handshake failed
  Timeout,         // a time limit was hit
  Transport,       // any other failure while sending or receiving
};

struct Failure {
  FailureKind kind = FailureKind::Transport;
  bool after_head = false;  // true when the final reply head had arrived (the body was being read)
  bool connected = false;   // the connection (and its TLS handshake) was made: the server was reached
  std::string description;  // the client's own English description
  bool too_large = false;   // the reply body was larger than the request's `max_body_bytes`
};

using Outcome = std::variant<Response, Failure>;

// Sends one request and reads the whole reply.
Outcome send(const Request& request);

// Whether a header name is an HTTP token, and a value holds only tab, visible ASCII, space and
// bytes 0x80-0xFF (no other control character).
bool valid_header_name(std::string_view name);
bool valid_header_value(std::string_view value);

// The standard reason phrase of a status code ("Moved Permanently"), or none.
std::optional<std::string_view> reason_phrase(std::uint16_t status);

}  // namespace vellora::http
