/*
 * Decides whether a page may call a shell plugin command or open a URL, using the resolved access
 * tables. A command's full name is looked up among the denied and the allowed grants. A grant
 * matches when its locality fits the caller and one of its patterns matches the window label under
 * glob_match. URLs are checked against the "opener" scope's "url" patterns.
 */
#include "shell/permissions.h"

namespace vellora::shell {

std::optional<PluginCommand> split_plugin_command(const std::string& name) {
  static constexpr std::string_view kPrefix = "plugin:";
  // Without "|", the whole rest is the plugin and the command is empty: "plugin:fs" gives {"fs",
  // ""}.
  if (name.rfind(kPrefix, 0) != 0) return std::nullopt;
  std::string rest = name.substr(kPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string::npos) return PluginCommand{rest, ""};
  return PluginCommand{rest.substr(0, bar), rest.substr(bar + 1)};
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative wildcard match with backtracking to the last "*".
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

bool grant_matches(const CommandGrant& grant, const Caller& caller) {
  // A local grant never matches a page from elsewhere, and a grant with empty pattern lists
  // matches no caller.
  if (grant.local && !caller.local_page) return false;
  for (const auto& pattern : grant.window_patterns)
    if (glob_match(pattern, caller.window_label)) return true;
  for (const auto& pattern : grant.webview_patterns)
    if (glob_match(pattern, caller.window_label)) return true;
  return false;
}

bool any_grant_matches(const std::map<std::string, std::vector<CommandGrant>>& table, const std::string& key,
                       const Caller& caller) {
  auto it = table.find(key);
  if (it == table.end()) return false;
  for (const auto& grant : it->second)
    if (grant_matches(grant, caller)) return true;
  return false;
}

bool url_matches(const std::vector<Json>& entries, const std::string& url) {
  for (const auto& entry : entries) {
    auto it = entry.find("url");
    if (it != entry.end() && it->is_string() && glob_match(it->get<std::string>(), url)) return true;
  }
  return false;
}

}  // namespace

Status admit_plugin_command(const ResolvedAccess& access, const std::string& full_name, const Caller& caller) {
  // A matching denial wins over any allowance, and a name absent from the allowed table is
  // refused.
  if (any_grant_matches(access.denied, full_name, caller) || !any_grant_matches(access.allowed, full_name, caller))
    return err("Command " + full_name + " not allowed by ACL");
  return ok_status();
}

Status check_url_scope(const ResolvedAccess& access, const std::string& url) {
  auto it = access.global_scopes.find("opener");
  // Without an "opener" scope every URL is refused; entries lacking a string "url" are skipped.
  if (it == access.global_scopes.end() || url_matches(it->second.deny, url) || !url_matches(it->second.allow, url))
    return err("Not allowed to open url " + url);
  return ok_status();
}

}  // namespace vellora::shell
