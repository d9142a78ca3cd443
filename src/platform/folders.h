#pragma once
// The user's known folders. Each answers the folder or the path resolver's text "unknown path".
#include <filesystem>
#include <string>

#include "base/result.h"

namespace vellora::platform {

// $XDG_DATA_HOME (default ~/.local/share) joined with the application identifier.
Result<std::filesystem::path> app_data_dir(const std::string& identifier);
// The XDG documents folder (user-dirs.dirs), when one is configured and is not $HOME itself.
Result<std::filesystem::path> documents_dir();
// $HOME, else the password database's home folder.
Result<std::filesystem::path> home_dir();
// $XDG_CACHE_HOME (default ~/.cache): the user's own folder for data that can be made again.
Result<std::filesystem::path> cache_dir();

}  // namespace vellora::platform
