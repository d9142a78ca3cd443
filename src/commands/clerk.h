#pragma once
// The relay of the identity provider's requests: the provider's client code in the interface
// hands each frontend-API request to the native side, which sends it and answers the reply.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace vellora {

using HeaderPair = std::pair<std::string, std::string>;

struct FapiRequest {
  std::string method;
  std::string url;
  std::vector<HeaderPair> headers;
  std::optional<std::string> body;
};

struct FapiResponse {
  std::uint16_t status = 0;
  std::vector<HeaderPair> headers;
  std::string body;
};

// Where the relay may send requests, and how.
struct ClerkConfig {
  // The instance's publishable key: its frontend-API host is the only one relayed to. Empty:
  // every request is refused.
  std::string publishable_key;
  // The domain of the provider's development frontend-API hosts, with its leading dot.
  std::string host_suffix;
  // From sending until the whole reply has arrived.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Tests: a certificate authority to trust, and "host:port:address:port" connection overrides.
  std::string extra_ca_file;
  std::vector<std::string> connect_to;
};

// The values the program was built with.
ClerkConfig built_in_clerk_config();
// The configuration the command uses: the built-in one unless replaced (tests).
ClerkConfig current_clerk_config();
void set_clerk_config(ClerkConfig config);

// The lower-case frontend-API host that a publishable key ("pk_test_" or "pk_live_" and the
// base64 of "<host>$") names, or none.
std::optional<std::string> fapi_host_from_key(std::string_view key);

// Sends one request to the instance's frontend API and answers its reply, whatever its status.
Result<FapiResponse> clerk_fapi(const FapiRequest& request, const ClerkConfig& config);
inline Result<FapiResponse> clerk_fapi(const FapiRequest& request) { return clerk_fapi(request, current_clerk_config()); }

}  // namespace vellora
