#pragma once
// Shows a folder in the user's file browser.
#include <filesystem>

#include "base/result.h"

namespace vellora::platform {

// Asks the desktop's default handler for folders to show `folder`; returns without waiting for
// the window. No shell is involved, so no character of the path is ever interpreted.
Status open_folder(const std::filesystem::path& folder);

}  // namespace vellora::platform
