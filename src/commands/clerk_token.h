#pragma once
// The identity provider's client token, kept for the interface between runs. The token is a
// long-lived credential (it names this device's sign-in), so it lives in the desktop's secret
// store, never in the web view's storage. When no secret store is running, or it refuses, the
// token is kept in this process's memory only: the user stays signed in until the program ends,
// and the interface, told where the token went, says so.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"

namespace vellora {

enum class TokenStorage { SecretStore, Memory };

struct StoredClientToken {
  std::optional<std::string> token;  // none when no token is kept
  TokenStorage storage = TokenStorage::SecretStore;
};

// Where the token goes when the secret store can take it. Tests hand in one that fails.
struct TokenVault {
  std::function<Result<std::optional<std::string>>()> lookup;
  std::function<Status(const std::string& token)> store;
  std::function<Status()> clear;
};

// The token's process-wide state: once the secret store has failed, memory serves for the rest
// of the run, so a token is never split between the two.
struct ClientTokenState {
  std::mutex mutex;
  bool memory_only = false;
  std::optional<std::string> in_memory;
};

// The desktop's secret store, holding one token per frontend-API host of the provider.
TokenVault desktop_token_vault(const std::string& fapi_host);

// The vault of the provider instance this build (or its test configuration) uses.
TokenVault configured_token_vault();

// The kept token and where it is kept.
StoredClientToken read_client_token(ClientTokenState& state, const TokenVault& vault);

// Keeps `token` (the empty text forgets it) and answers where it went.
TokenStorage write_client_token(ClientTokenState& state, const TokenVault& vault, const std::string& token);

}  // namespace vellora
