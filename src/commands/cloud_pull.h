#pragma once
// Bringing a server project's files onto the machine: into the open project (pull) or into a new
// or reused folder (download).
#include <cstdint>
#include <optional>
#include <string>

#include "commands/cloud_connection.h"
#include "modules/scope.h"

namespace vellora {

struct PullSummary {
  std::uint64_t file_count = 0;
  std::int64_t updated_at = 0;
  // When a file was changed here since the last sync, the pull writes nothing and names it
  // ("a/b.tex"): the project stays as it is, and the choice is the user's.
  std::optional<std::string> changed;
};

// Brings the open project up to the server's copy. Without `replace_changes`, only while every
// file still holds what the last sync left there (judged as each is replaced); with it, whatever
// the files hold ("use the cloud version").
Result<PullSummary> cloud_pull_current(ProjectScope& scope, const ServerAuth& auth, bool replace_changes = false);

// Downloads server project `id` under `parent_dir` (default: the "Cloud" folder of the default
// projects folder) and answers the folder's display path.
Result<std::string> cloud_download(const ServerAuth& auth, const std::string& id,
                                   const std::optional<std::string>& parent_dir);

// The folder name for a project name: unfit characters replaced by "_", trimmed, at most 80
// characters, "project" when nothing is left.
std::string download_folder_name(const std::string& project_name);

}  // namespace vellora
