#pragma once
// The user's trash (the freedesktop trash through GIO): deleted things can be restored from there.
#include <filesystem>

#include "base/result.h"

namespace vellora::platform {

// Moves a file, a folder with everything in it, or a symbolic link itself (never its target) to
// the trash. When the item cannot be trashed the error says why; it is never deleted for good.
Status move_to_trash(const std::filesystem::path& path);

}  // namespace vellora::platform
