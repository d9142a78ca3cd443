#pragma once
// The fixed configuration the shell starts from. Every value is generated from the configuration
// directory when the program is built.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "shell/assets.h"
#include "shell/permissions.h"

namespace vellora::shell {

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width, min_height, max_width, max_height;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;
  bool incognito = false;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string program_name;
};

// The identity provider's hosts named by the policy; empty until an instance is configured.
struct IdentityProviderHosts {
  std::optional<std::string> image_host;
  std::vector<std::string> frontend_api_hosts;
  std::optional<std::string> telemetry_host;
};

using PolicyDirective = std::pair<std::string, std::vector<std::string>>;

struct Context {
  std::string display_name;
  std::string version_text;
  std::string app_identifier;
  std::string dev_server_url;
  std::string frontend_folder;
  std::vector<WindowConfig> windows;
  std::vector<PolicyDirective> security_policy;  // directive name and its sources, in order
  bool freeze_builtins = false;
  std::vector<std::string> bundle_icons;
  Json plugin_settings;
  AssetTable assets;
  std::string_view default_window_icon_png;  // empty when there is none
  PackageInfo package_info;
  std::vector<PermissionManifest> permission_manifests;
  ResolvedAccess resolved_access;
  std::string page_origin;    // "app://localhost"
  std::string bridge_origin;  // "ipc://localhost"
  IdentityProviderHosts identity_provider;
  // The identity provider's publishable key, the one the relay uses: start-up puts it here and
  // the page receives it before its scripts run. Empty in a build without accounts.
  std::string identity_provider_key;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nothing for text that is not a semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

// Builds the complete Context; a configuration value that does not parse ends the process.
Context build_app_context(AssetTable assets);
// The same, built on a thread of its own with an 8 MiB stack (the generated tables are deep);
// a thread that cannot be made ends the process.
Context build_app_context_on_own_thread(AssetTable assets);

// The policy text: directives joined by "; ", each with the page's script hashes added to
// "script-src".
std::string policy_text(const std::vector<PolicyDirective>& policy, std::span<const std::string_view> script_hashes,
                        std::span<const std::string_view> page_hashes);

// The URL schemes that count as deep links on the desktop ("deep-link" → "desktop" → "schemes").
std::vector<std::string> deep_link_schemes(const Context& context);

// Generated from the configuration directory: every field but the assets.
Context generated_context();
// The window icon PNG embedded by the build (empty when there is none).
std::string_view embedded_window_icon_png();

}  // namespace vellora::shell
