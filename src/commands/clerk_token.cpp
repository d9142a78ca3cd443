/*
 * Keeps the identity provider's client token in a secret-store vault or, after any failure of the
 * vault, in ClientTokenState's memory for the rest of the run. Each read and write first checks
 * the state under its mutex, calls the vault with the mutex released, then locks again and
 * rechecks memory_only, so a call that raced with a failure elsewhere still ends in memory.
 * Nothing here clears memory_only once it is set.
 */
#include "commands/clerk_token.h"

#include "commands/clerk.h"
#include "platform/secret_store.h"

namespace vellora {
namespace {

// Called with the lock held, after the secret store failed: memory from now on.
void fall_back_to_memory(ClientTokenState& state) { state.memory_only = true; }

}  // namespace

TokenVault desktop_token_vault(const std::string& fapi_host) {
  // One secret per frontend-API host, so tokens of different provider instances never overwrite
  // each other.
  const platform::SecretName name{"identity-provider-client-token", fapi_host};
  // Each hook captures the name by value, so the vault stays usable after this function returns.
  return TokenVault{
      [name] { return platform::lookup_secret(name); },
      [name](const std::string& token) { return platform::store_secret(name, "Vellora sign-in", token); },
      [name] { return platform::clear_secret(name); },
  };
}

TokenVault configured_token_vault() {
  const auto host = fapi_host_from_key(current_clerk_config().publishable_key);
  // A key that names no host gives the empty text as the secret's host part.
  return desktop_token_vault(host.value_or(""));
}

StoredClientToken read_client_token(ClientTokenState& state, const TokenVault& vault) {
  {
    std::lock_guard lock(state.mutex);
    // Memory already serves: the vault is not asked again.
    if (state.memory_only) return {state.in_memory, TokenStorage::Memory};
  }
  // The secret store may take a while (a prompt to unlock it): the lock is not held meanwhile.
  auto found = vault.lookup();
  std::lock_guard lock(state.mutex);
  if (!found) {
    // A failed lookup, not an absent token, switches the whole run to memory; no token is a
    // successful lookup with no value.
    fall_back_to_memory(state);
    return {state.in_memory, TokenStorage::Memory};
  }
  // Another call switched to memory while the lookup ran; memory's value wins over what the store
  // returned.
  if (state.memory_only) return {state.in_memory, TokenStorage::Memory};
  return {std::move(found).value(), TokenStorage::SecretStore};
}

TokenStorage write_client_token(ClientTokenState& state, const TokenVault& vault, const std::string& token) {
  {
    std::lock_guard lock(state.mutex);
    if (state.memory_only) {
      // Empty text forgets the token rather than keeping "".
      state.in_memory = token.empty() ? std::nullopt : std::optional<std::string>(token);
      return TokenStorage::Memory;
    }
  }
  // Empty text clears the stored secret instead of storing it.
  const Status kept = token.empty() ? vault.clear() : vault.store(token);
  std::lock_guard lock(state.mutex);
  // The store or clear failed, or another thread fell back meanwhile: the token goes to memory so
  // the next read finds it there.
  if (!kept || state.memory_only) {
    fall_back_to_memory(state);
    state.in_memory = token.empty() ? std::nullopt : std::optional<std::string>(token);
    return TokenStorage::Memory;
  }
  return TokenStorage::SecretStore;
}

}  // namespace vellora
