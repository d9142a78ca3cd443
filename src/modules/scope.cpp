#include "modules/scope.h"

#include <cerrno>
#include <vector>

#include "base/os_error.h"
#include "base/split.h"
#include "base/utf8.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> split_components(std::string_view text) {
  std::vector<std::string> parts;
  for (auto part : split_at(text, '/')) parts.emplace_back(part);
  return parts;
}

std::string join_components(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out;
}

Result<std::string> canonical_text(const std::string& path) {
  auto resolved = platform::real_path(path);
  if (!resolved) return std::move(resolved).take_error();
  return resolved->native();
}

bool is_plain_name(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// What `requested` names below the root, as written: a relative path as it is, an absolute one
// without the root and the '/' after it; nothing for an absolute path that does not begin there.
std::optional<std::string_view> text_below_root(const fs::path& root, std::string_view requested) {
  if (requested.empty() || requested.front() != '/') return requested;
  const std::string_view root_text(root.native());
  if (!requested.starts_with(root_text)) return std::nullopt;
  std::string_view rest = requested.substr(root_text.size());
  if (rest.empty()) return rest;
  if (root_text.back() != '/' && rest.front() != '/') return std::nullopt;  // "/home/ab" is not below "/home/a"
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest;
}

// The steps of a relative path joined by '/', without "." and empty steps; with `fold_parents`, a
// ".." takes the name before it away, and those left over lead the result.
std::string folded_steps(std::string_view text, bool fold_parents) {
  std::vector<std::string> kept;
  for (auto& step : split_components(text)) {
    if (step.empty() || step == ".") continue;
    if (fold_parents && step == ".." && !kept.empty() && kept.back() != "..") kept.pop_back();
    else kept.push_back(std::move(step));
  }
  std::string joined;
  for (const auto& step : kept) joined += (joined.empty() ? "" : "/") + step;
  return joined.empty() ? "." : joined;
}

std::string quoted_name(const std::string& name) { return "'" + name + "'"; }

}  // namespace

Status check_path_text(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return ok_status();
  std::string shown;
  for (char c : path) {
    if (c == '\0') shown += "\\0";
    else shown += c;
  }
  return err("Invalid path '" + sanitize_utf8(shown) + "': a path cannot hold a NUL character");
}

Result<fs::path> current_root(ProjectScope& scope) {
  std::lock_guard lock(scope.mutex);
  if (!scope.root) return err("No project is open");
  return *scope.root;
}

Result<fs::path> set_root(ProjectScope& scope, const std::string& folder) {
  if (auto text = check_path_text(folder); !text) return std::move(text).take_error();
  auto canonical = canonical_text(folder);
  if (!canonical) return err("Cannot open project folder '" + folder + "': " + canonical.error());
  auto info = platform::entry_info(*canonical, platform::Links::Follow);
  if (!info || info->kind != platform::EntryKind::Folder) return err("'" + folder + "' is not a folder");
  fs::path root(*canonical);
  {
    std::lock_guard lock(scope.mutex);
    scope.root = root;
  }
  return root;
}

bool is_inside(const fs::path& root, const fs::path& path) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

Result<fs::path> resolve_in_project(const fs::path& root, std::string_view requested) {
  if (auto text = check_path_text(requested); !text) return std::move(text).take_error();
  // The candidate as components below "/": "." and empty components fall away; a relative
  // request is joined to the root with each ".." removing the name before it.
  std::vector<std::string> candidate;
  if (!requested.empty() && requested.front() == '/') {
    for (auto& part : split_components(requested.substr(1)))
      if (!part.empty() && part != ".") candidate.push_back(std::move(part));
  } else {
    for (auto& part : split_components(root.string().substr(1)))
      if (!part.empty()) candidate.push_back(std::move(part));
    for (auto& part : split_components(requested)) {
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!candidate.empty()) candidate.pop_back();
        continue;
      }
      candidate.push_back(std::move(part));
    }
  }

  std::vector<std::string> missing_tail;  // in removal order (last component first)
  while (true) {
    const std::string text = join_components(candidate);
    auto followed = platform::entry_info(text, platform::Links::Follow);
    if (followed) {
      auto canonical = canonical_text(text);
      if (!canonical) return err("Cannot resolve " + quoted_name(project_name(root, requested)) + ": " + plain_reason(canonical.failure()));
      std::string result = *canonical;
      for (auto it = missing_tail.rbegin(); it != missing_tail.rend(); ++it) {
        if (!is_plain_name(*it)) {
          const auto below = text_below_root(root, requested);
          const std::string shown = below ? folded_steps(*below, false) : display_path(requested);
          return err("Path " + quoted_name(shown) + " is not allowed: '..' cannot follow a folder that does not exist");
        }
        if (result.back() != '/') result += '/';
        result += *it;
      }
      fs::path resolved(result);
      if (!is_inside(root, resolved))
        return err("Access denied: " + quoted_name(project_name(root, requested, resolved)) + " is outside the open project");
      return resolved;
    }
    // A component that exists without its target (a dangling or looping link) would let a later
    // write create a file wherever the link points: refuse it instead of treating it as missing.
    if (platform::entry_info(text, platform::Links::DoNotFollow)) {
      const std::string why = followed.failure().os_code == ENOENT ? "a symbolic link on its path leads to nothing"
                                                                    : plain_reason(followed.failure());
      return err("Cannot resolve " + quoted_name(project_name(root, requested)) + ": " + why);
    }
    if (candidate.empty()) return err("Invalid path " + quoted_name(project_name(root, requested)));
    missing_tail.push_back(candidate.back());
    candidate.pop_back();
  }
}

std::string project_name(const fs::path& root, std::string_view requested, const std::optional<fs::path>& resolved) {
  const auto below = text_below_root(root, requested);
  const std::string lexical = below ? folded_steps(*below, true) : std::string();
  const bool lexical_inside = below && lexical != ".." && !lexical.starts_with("../");
  if (lexical_inside) return sanitize_utf8(lexical);
  if (resolved && is_inside(root, *resolved)) {
    const std::string inside = resolved->lexically_relative(root).generic_string();
    return sanitize_utf8(inside.empty() ? "." : inside);
  }
  return below ? sanitize_utf8(lexical) : display_path(requested);
}

std::string display_path(std::string_view text) {
  std::string shown = sanitize_utf8(text);
  if (shown.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + shown.substr(8);
  if (shown.rfind("\\\\?\\", 0) == 0) return shown.substr(4);
  return shown;
}

std::string display_path(const fs::path& path) { return display_path(std::string_view(path.native())); }

}  // namespace vellora
