#pragma once
// The open project's root and the rule that keeps every project path inside it.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vellora {

struct ProjectScope {
  std::mutex mutex;
  std::optional<std::filesystem::path> root;  // canonical, no trailing separator
};

// A copy of the root, or "No project is open".
Result<std::filesystem::path> current_root(ProjectScope& scope);

// Canonicalises `folder`, checks that it is a folder, then makes it the root. On failure the
// previous root stays.
Result<std::filesystem::path> set_root(ProjectScope& scope, const std::string& folder);

// The absolute path inside `root` that `requested` (absolute, or relative to the root with '/'
// separators) names; it need not exist. Missing trailing components must be plain names, and no
// missing component may be a symbolic link, so a later write can never land outside the root.
Result<std::filesystem::path> resolve_in_project(const std::filesystem::path& root, std::string_view requested);

// A path argument holding a NUL would be cut short by the system at the NUL, and so name another
// file than the one sent: "Invalid path '{}': a path cannot hold a NUL character" (the NUL shown
// as "\0"). Every command that takes a path checks it first.
Status check_path_text(std::string_view path);

// True when `path` equals `root` or lies below it, compared component by component.
bool is_inside(const std::filesystem::path& root, const std::filesystem::path& path);

// A path a command was given, named in messages as the project names it: below the root, with '/'
// between the names, "." and empty steps dropped and each ".." taking away the name before it
// ("chapters/../notes.tex" is "notes.tex", a path beside the project "../notes.tex"; the root
// itself is "."). An absolute path is named so when it begins with the root, else by `resolved`,
// where it was found, when that lies inside the root; any other absolute path is shown whole.
std::string project_name(const std::filesystem::path& root, std::string_view requested,
                         const std::optional<std::filesystem::path>& resolved = std::nullopt);

// A path as the user sees it: the Windows verbatim prefixes dropped (no-op for Linux paths),
// undecodable bytes shown as U+FFFD.
std::string display_path(const std::filesystem::path& path);
std::string display_path(std::string_view path_text);

}  // namespace vellora
