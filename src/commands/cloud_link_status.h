#pragma once
// Whether the open project is linked to a server project and changed since its last sync.
#include <optional>

#include "commands/cloud_files.h"
#include "modules/scope.h"

namespace vellora {

struct LinkStatus {
  std::optional<CloudLink> link;
  bool local_changes = true;
};

Result<LinkStatus> cloud_link_status(ProjectScope& scope);

}  // namespace vellora
