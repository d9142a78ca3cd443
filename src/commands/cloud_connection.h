#pragma once
// The one way the server commands talk to the compile-and-storage server: the request URL made
// from the address the user typed, the bearer token, at most one redirect (http to https on the
// same host and path), the reply read as JSON, and every failure worded as one English message.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace vellora {

// The server address as the user typed it and the user's bearer token.
struct ServerAuth {
  std::string url;
  std::string token;
};

enum class HttpMethod { Get, Post, Put, Delete };

// A final reply: its status and its body parsed as JSON (or {"error": first 200 characters}),
// with the keys its objects repeated.
struct ServerReply {
  std::uint16_t status = 0;
  Json body;
  RepeatedKeys repeated;
};

// How long a call may take in all, by what it carries. Only whole projects and compilations
// (uploads, downloads, pulls, remote compilations) need minutes; a server that stays silent
// should be told apart from a slow transfer within seconds everywhere else.
enum class ServerWait {
  Check,     // the connection test: a few seconds
  Reply,     // a small reply (the project list, a deletion)
  Transfer,  // a whole project or a compilation's output, either way
};

// The settings of the server client. Tests shorten the time limits and add their own
// certificate authority; the program never changes them.
struct CloudClientSettings {
  std::chrono::milliseconds total_timeout{std::chrono::seconds(240)};  // ServerWait::Transfer
  std::chrono::milliseconds reply_timeout{std::chrono::seconds(30)};   // ServerWait::Reply
  std::chrono::milliseconds check_timeout{std::chrono::seconds(10)};   // ServerWait::Check
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(8)};
  std::string extra_ca_file;
  // The largest reply each kind of call takes: a connection test's few fields; a project list of
  // ten thousand projects with long names, or a deletion; a whole project in base64 (uploads send
  // 25 MB at most, a third more in base64) or a compilation's PDF, SyncTeX file and log.
  std::uint64_t check_reply_limit = std::uint64_t{1} << 20;       // ServerWait::Check
  std::uint64_t reply_limit = std::uint64_t{8} << 20;             // ServerWait::Reply
  std::uint64_t transfer_reply_limit = std::uint64_t{128} << 20;  // ServerWait::Transfer
};
CloudClientSettings cloud_client_settings();
void set_cloud_client_settings_for_tests(const CloudClientSettings& settings);

// `text` without Unicode white space (White_Space property) at either end.
std::string trim_white_space(std::string_view text);

// One call: `address` as given by the caller, `path` beginning with "/v1/". A reply of any status
// is a value; no reply at all is the message: "Cannot reach the server at {}..." when no
// connection could be made, "The server at {} did not answer within {} seconds..." when it was
// reached but sent nothing back within the call's time limit, "The server at {} sent a reply
// larger than {} MB..." past the call's size limit.
Result<ServerReply> server_call(HttpMethod method, std::string_view address, std::string_view path,
                                const ServerAuth* auth, const Json* body, ServerWait wait);

// "Not signed in or session expired: {}", "This account may not use the server: {}" or
// "Server error {}: {}", with the reply's `error` text or "request failed".
std::string server_status_message(std::uint16_t status, const Json& body);

// `server_call` with the address and token of `auth`; the body of a 2xx reply as read, or a
// message.
Result<ParsedJson> call_server_json(HttpMethod method, const ServerAuth& auth, std::string_view path, const Json* body,
                                   ServerWait wait);

}  // namespace vellora
