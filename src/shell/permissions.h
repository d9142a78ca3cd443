#pragma once
// The permission tables that decide which shell plugin commands a page may call: the catalogue of
// every permission a plugin offers and the access actually granted. Both are generated at build
// time from the configuration directory and never change while the program runs.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vellora::shell {

struct ScopeEntries {
  std::optional<std::vector<Json>> allow;
  std::optional<std::vector<Json>> deny;
};

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  ScopeEntries scope;
  std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
  std::string identifier;
  std::vector<std::string> members;  // permissions or sets of the same manifest, or "manifest:set"
};

struct PermissionManifest {
  std::string key;
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
};

struct CommandGrant {
  bool local = true;  // only pages served from the embedded files
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
};

struct GlobalScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct ResolvedAccess {
  std::map<std::string, std::vector<CommandGrant>> allowed;  // "plugin:<plugin>|<command>"
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::string, GlobalScope> global_scopes;  // by plugin name
};

// Who is calling: the window's label and whether the page came from the embedded files.
struct Caller {
  std::string window_label;
  bool local_page = false;
};

// A plugin command split into its parts: "plugin:dialog|open" -> {"dialog", "open"}.
struct PluginCommand {
  std::string plugin;
  std::string command;
};

// The parts of a "plugin:" name, or nothing for the program's own commands.
std::optional<PluginCommand> split_plugin_command(const std::string& name);

// Admits a plugin command ("Command {} not allowed by ACL" otherwise).
Status admit_plugin_command(const ResolvedAccess& access, const std::string& full_name, const Caller& caller);

// Whether `text` matches a pattern in which "*" stands for any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// The opener's URL check against its global scope ("Not allowed to open url {}").
Status check_url_scope(const ResolvedAccess& access, const std::string& url);

// Generated from the configuration directory.
std::vector<PermissionManifest> generated_permission_manifests();
ResolvedAccess generated_resolved_access();

}  // namespace vellora::shell
