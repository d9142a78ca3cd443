#pragma once
// Uploading the open project to the server as one whole.
#include <filesystem>
#include <optional>
#include <string>

#include "commands/cloud_connection.h"
#include "modules/scope.h"

namespace vellora {

// "ok" with the server's whole reply as `meta`, or "conflict" with the reply's `current` member.
struct PushOutcome {
  bool conflict = false;
  Json meta;     // null on conflict
  Json current;  // null on success
};

Result<PushOutcome> cloud_push(ProjectScope& scope, const ServerAuth& auth, const std::string& name,
                               const std::optional<std::string>& main_file, bool force);
// The same for the project folder `root`, taken from the scope beforehand.
Result<PushOutcome> cloud_push_folder(const std::filesystem::path& root, const ServerAuth& auth,
                                      const std::string& name, const std::optional<std::string>& main_file,
                                      bool force);

}  // namespace vellora
