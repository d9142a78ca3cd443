/*
 * Builds the shell's Context from generated tables and checks the two values that must parse, the
 * development server URL and the version text. Either failure ends the process. The file also
 * parses semantic versions strictly and joins policy directives into one policy string, with
 * hashes added to script-src. It reads deep-link schemes from the plugin settings, returning an
 * empty list whenever any level is missing or of the wrong JSON kind.
 */
#include "shell/context.h"

#include <gio/gio.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "base/fail_fast.h"
#include "platform/thread.h"

namespace vellora::shell {
namespace {

// "0" is accepted but "01" is not. Signs, trailing characters such as "1x", and values beyond 64
// bits all fail, because from_chars must consume the whole text without error.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Splits on dots, and each part must be non-empty ASCII letters, digits or hyphens. "rc..1" and
// "rc." fail on their empty part. "01" fails only when numeric parts may not start with zero.
bool valid_identifiers(std::string_view text, bool numeric_no_leading_zero) {
  if (text.empty()) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
      if (c < '0' || c > '9') all_digits = false;
    }
    if (numeric_no_leading_zero && all_digits && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

// Build metadata is split at the first '+' before the prerelease is split at the first '-', so
// hyphens inside the build stay there. "1.2.3-rc.1+exp-7" gives build "exp-7", pre "rc.1" and core
// "1.2.3".
std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return std::nullopt;
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre, true)) return std::nullopt;
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    if (!parse_number(core.substr(0, dot), *parts[i])) return std::nullopt;
    core = i < 2 ? core.substr(dot + 1) : std::string_view();
  }
  return version;
}

// Sources follow their directive separated by spaces. The hashes are appended only to a directive
// named exactly "script-src" and are dropped when there is none. For example,
// {"default-src",{"'self'"}},{"script-src",{"'self'"}} with hash 'sha256-a' gives "default-src
// 'self'; script-src 'self' 'sha256-a'".
std::string policy_text(const std::vector<PolicyDirective>& policy, std::span<const std::string_view> script_hashes,
                        std::span<const std::string_view> page_hashes) {
  std::string text;
  for (const auto& [name, sources] : policy) {
    if (!text.empty()) text += "; ";
    text += name;
    for (const auto& source : sources) text += " " + source;
    if (name == "script-src") {
      for (auto hash : script_hashes) (text += " ") += hash;
      for (auto hash : page_hashes) (text += " ") += hash;
    }
  }
  return text;
}

std::vector<std::string> deep_link_schemes(const Context& context) {
  std::vector<std::string> schemes;
  const Json& settings = context.plugin_settings;
  auto link = settings.find("deep-link");
  if (link == settings.end() || !link->is_object()) return schemes;
  auto desktop = link->find("desktop");
  if (desktop == link->end() || !desktop->is_object()) return schemes;
  auto list = desktop->find("schemes");
  if (list == desktop->end() || !list->is_array()) return schemes;
  for (const auto& scheme : *list)
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  return schemes;
}

Context build_app_context(AssetTable assets) {
  Context context = generated_context();
  if (!g_uri_is_valid(context.dev_server_url.c_str(), G_URI_FLAGS_NONE, nullptr))
    fail_fast("the development server address does not parse as a URL: " + context.dev_server_url);
  auto version = parse_semver(context.version_text);
  if (!version) fail_fast("the version text does not parse as a semantic version: " + context.version_text);
  context.package_info.version = *version;
  context.default_window_icon_png = embedded_window_icon_png();
  context.permission_manifests = generated_permission_manifests();
  context.resolved_access = generated_resolved_access();
  context.assets = assets;
  return context;
}

// A thread that cannot be started ends the process through fail_fast. If the thread ran but left
// no Context, a message goes to stderr and the process exits with code 101.
Context build_app_context_on_own_thread(AssetTable assets) {
  constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
  std::optional<Context> built;
  Status ran = platform::run_on_new_thread(kContextStackBytes, "gen-context",
                                           [&] { built = build_app_context(assets); });
  if (!ran) fail_fast(ran.error());
  if (!built) {
    std::fputs("building the generated Context failed\n", stderr);
    std::exit(101);
  }
  return std::move(*built);
}

}  // namespace vellora::shell
