/*
 * Finds the user's home, cache, per-application data and documents folders. Each XDG variable
 * counts only when it holds an absolute path; otherwise the folder is derived from home_dir, whose
 * error passes through unchanged.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace vellora::platform {
namespace fs = std::filesystem;

Result<fs::path> home_dir() {
  // Only an absolute value counts, so an unset, empty or relative HOME falls through to the
  // password database entry of the real user id.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return fs::path(pw->pw_dir);
  return err("unknown path");
}

Result<fs::path> cache_dir() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return fs::path(cache);
  auto home = home_dir();
  if (!home) return home;
  return *home / ".cache";
}

Result<fs::path> app_data_dir(const std::string& identifier) {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return fs::path(data) / identifier;
  auto home = home_dir();
  if (!home) return home;
  return *home / ".local" / "share" / identifier;
}

namespace {
// Reads XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs.
std::optional<std::string> documents_from_user_dirs(const fs::path& home) {
  fs::path config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') config = c;
  else config = home / ".config";
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string prefix = "XDG_DOCUMENTS_DIR=";
    // Only the first XDG_DOCUMENTS_DIR line is used, because the loop returns on it whether or not
    // its value is usable.
    if (line.rfind(prefix, 0) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // For example, "$HOME/Documents" in quotes, with home /home/u, loses its quotes and becomes
    // /home/u/Documents; a result that is relative gives nullopt.
    if (value.rfind("$HOME", 0) == 0) value = home.string() + value.substr(5);
    if (value.empty() || value.front() != '/') return std::nullopt;
    return value;
  }
  return std::nullopt;
}
}  // namespace

Result<fs::path> documents_dir() {
  auto home = home_dir();
  if (!home) return home;
  auto configured = documents_from_user_dirs(*home);
  // A configured folder equal to home itself is passed over, so the answer is an existing
  // home/Documents or an error.
  if (configured && fs::path(*configured) != *home) return fs::path(*configured);
  // Without a configured folder the conventional one counts when it exists.
  std::error_code ec;
  if (fs::is_directory(*home / "Documents", ec)) return *home / "Documents";
  return err("unknown path");
}

}  // namespace vellora::platform
