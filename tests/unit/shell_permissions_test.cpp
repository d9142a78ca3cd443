// The permission tables generated from config/ and the admission rule applied to plugin commands.
#include <gtest/gtest.h>

#include "shell/context.h"
#include "shell/permissions.h"

namespace vellora::shell {
namespace {

TEST(ShellPermissions, CatalogueAndGrantHaveTheConfiguredSize) {
  auto manifests = generated_permission_manifests();
  size_t permissions = 0, sets = 0;
  for (const auto& m : manifests) {
    permissions += m.permissions.size();
    sets += m.permission_sets.size();
    EXPECT_TRUE(m.default_set.has_value()) << m.key;
  }
  // These totals come from the generated tables; a change to the configuration changes them.
  EXPECT_EQ(manifests.size(), 15u);
  EXPECT_EQ(permissions, 501u);
  EXPECT_EQ(sets, 155u);

  auto access = generated_resolved_access();
  EXPECT_EQ(access.allowed.size(), 98u);
  // Nothing is denied, and only the opener plugin has a global scope, with four allow patterns.
  EXPECT_TRUE(access.denied.empty());
  ASSERT_EQ(access.global_scopes.size(), 1u);
  EXPECT_EQ(access.global_scopes.at("opener").allow.size(), 4u);
  // Every allowed command is granted exactly once, and only to windows matching "main".
  for (const auto& [key, grants] : access.allowed) {
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"});
  }
}

TEST(ShellPermissions, AdmitsExactlyTheGrantedCommandsFromMainLocalPages) {
  const auto access = generated_resolved_access();
  // The second field marks a page served by the program itself.
  const Caller main{"main", true};
  struct Case {
    const char* command;
    bool admitted;
  };
  // Only the listed commands pass; similar commands of the same plugin, and an unknown plugin, are
  // refused with the same message.
  const Case cases[] = {
      {"plugin:window|title", true},           {"plugin:window|inner_size", true},
      {"plugin:window|close", false},          {"plugin:window|set_title", false},
      {"plugin:window|start_dragging", false}, {"plugin:window|create", false},
      {"plugin:fs|exists", false},             {"plugin:fs|read_file", false},
      {"plugin:shell|open", false},            {"plugin:dialog|message", true},
      {"plugin:dialog|open", true},            {"plugin:dialog|save", true},
      {"plugin:opener|open_url", true},        {"plugin:opener|open_path", false},
      {"plugin:deep-link|get_current", true},  {"plugin:deep-link|register", false},
      {"plugin:event|listen", true},           {"plugin:event|unlisten", true},
      {"plugin:app|version", true},            {"plugin:app|exit", false},
      {"plugin:webview|print", false},         {"plugin:nothing|here", false},
  };
  for (const auto& c : cases) {
    Status admitted = admit_plugin_command(access, c.command, main);
    EXPECT_EQ(admitted.ok(), c.admitted) << c.command;
    if (!c.admitted) {
      // A refusal names the full command string, prefix and plugin included.
      EXPECT_EQ(admitted.error(), std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
  // The same command from another window, or from a page not served by the program, is refused.
  EXPECT_FALSE(admit_plugin_command(access, "plugin:dialog|open", Caller{"other", true}));
  EXPECT_FALSE(admit_plugin_command(access, "plugin:dialog|open", Caller{"main", false}));
}

TEST(ShellPermissions, OpenerScopeAdmitsOnlyWebMailAndPhoneUrls) {
  const auto access = generated_resolved_access();
  // The scope admits http and https URLs, mailto and tel, including a localhost address with a
  // port.
  for (const char* url : {"https://example.com/sign-in?x=1", "http://localhost:1420/", "mailto:a@b.c", "tel:+331234"})
    EXPECT_TRUE(check_url_scope(access, url)) << url;
  // Files, bare paths, scripts, the app's own scheme, a malformed scheme and the empty string are
  // all refused. Each refusal quotes the URL as given.
  for (const char* url : {"file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "vellora://x", "HTTPS//x", ""}) {
    Status allowed = check_url_scope(access, url);
    ASSERT_FALSE(allowed) << url;
    EXPECT_EQ(allowed.error(), std::string("Not allowed to open url ") + url);
  }
}

TEST(ShellPermissions, SplitsPluginNamesAndMatchesGlobs) {
  // Without the "plugin:" prefix there is nothing to split.
  EXPECT_FALSE(split_plugin_command("read_file"));
  auto split = split_plugin_command("plugin:deep-link|get_current");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->plugin, "deep-link");
  EXPECT_EQ(split->command, "get_current");
  // The split happens at the first "|", so later bars stay part of the command.
  EXPECT_EQ(split_plugin_command("plugin:a|b|c")->command, "b|c");

  // A pattern must match the whole string, and "*" matches any run, including an empty one.
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_TRUE(glob_match("https://*", "https://"));
  EXPECT_TRUE(glob_match("a*b*c", "axxbyyc"));
  EXPECT_FALSE(glob_match("a*b*c", "axxbyy"));
}

}  // namespace
}  // namespace vellora::shell
