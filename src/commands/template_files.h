#pragma once
// The small file operations that the template commands share.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vellora {

// The whole regular file (never a pipe or a device); the error is the system's text alone.
Result<std::string> read_file_bytes(const std::filesystem::path& path);
// Creates or replaces a file with exactly `bytes` (replaced as a whole, never written through a
// link); the error is the system's text alone.
Status write_bytes(const std::filesystem::path& target, std::string_view bytes);

}  // namespace vellora
