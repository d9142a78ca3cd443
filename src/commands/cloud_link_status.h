#pragma once
// Whether the open project is linked to a server project and changed since its last sync.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/cloud_files.h"
#include "modules/scope.h"
#include "platform/files.h"

namespace vellora {

struct LinkStatus {
  std::optional<CloudLink> link;
  bool local_changes = true;
};

Result<LinkStatus> cloud_link_status(ProjectScope& scope);

// Whether an entry was written after a sync at `synced_at` (ms since 1970, a negative one counts
// as 1970; one too far ahead for the file clock is never passed). No grace after the sync time:
// an upload takes it before it reads the files, so a file saved even a moment later may be
// missing from the cloud copy.
bool written_since_sync(const platform::EntryInfo& info, std::int64_t synced_at);

// The first project file written since a sync at `synced_at`, as the project names it ("a/b.tex"),
// or none: what sync keeps out and build outputs do not count, links are not followed (their own
// time counts), folders never count.
std::optional<std::string> first_change_since(const std::filesystem::path& root, std::int64_t synced_at);

}  // namespace vellora
