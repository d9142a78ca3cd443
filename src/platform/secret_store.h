#pragma once
// The desktop's secret store: the freedesktop Secret Service (gnome-keyring, KeePassXC, KWallet)
// on the session bus, reached through libsecret. Secrets go into the default collection, which
// the desktop unlocks at login, so they outlast the program and are kept encrypted at rest.
//
// Each call is a synchronous round trip to the service, and storing into a locked collection may
// wait for the user to unlock it: call these from a worker thread, never from the main thread.
// With no session bus, or no service on it, a call fails at once with the bus's message.
#include <optional>
#include <string>

#include "base/result.h"

namespace vellora::platform {

// Names one secret among the program's: what it is for, and whose it is (an account, a host).
struct SecretName {
  std::string purpose;
  std::string account;
};

// The secret, or none when the store holds none of that name.
Result<std::optional<std::string>> lookup_secret(const SecretName& name);

// Keeps `secret` under `name`, replacing an earlier one; `label` is what the keyring's own tools
// show for it.
Status store_secret(const SecretName& name, const std::string& label, const std::string& secret);

// Forgets the secret of that name; succeeds when there was none.
Status clear_secret(const SecretName& name);

}  // namespace vellora::platform
