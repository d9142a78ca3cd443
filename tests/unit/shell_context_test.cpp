// The fixed configuration: the window, the policy text, the version, the deep-link schemes.
#include <gtest/gtest.h>

#include "shell/context.h"

namespace vellora::shell {
namespace {

TEST(ShellContext, HoldsTheConfiguredWindowAndApplication) {
  // The fixed configuration does not depend on the assets, so an empty table is enough.
  Context context = build_app_context(AssetTable{});
  EXPECT_EQ(context.display_name, "Vellora");
  EXPECT_EQ(context.app_identifier, "com.corvane.vellora");
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowConfig& main = context.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Vellora");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 600);
  // No maximum width is set, so the window can grow without bound.
  EXPECT_FALSE(main.max_width);
  EXPECT_TRUE(main.center);
  EXPECT_EQ(context.package_info.version.minor, 4u);
  EXPECT_EQ(context.package_info.version.patch, 2u);
  EXPECT_EQ(deep_link_schemes(context), std::vector<std::string>{"vellora"});
  // The window icon is a PNG.
  ASSERT_GT(context.default_window_icon_png.size(), 8u);
  // A PNG file starts with byte 0x89 followed by "PNG", so bytes 1 to 3 spell it.
  EXPECT_EQ(context.default_window_icon_png.substr(1, 3), "PNG");
}

TEST(ShellContext, PolicyAddsScriptHashesToScriptSrcOnly) {
  Context context = build_app_context(AssetTable{});
  const std::string_view scripts[] = {"'sha256-a'", "'sha256-b'"};
  const std::string_view inline_scripts[] = {"'sha256-c'"};
  // Hashes from both lists are appended in order after 'self' in script-src; every other directive
  // is left as configured.
  EXPECT_EQ(policy_text(context.security_policy, scripts, inline_scripts),
            "default-src 'self'; img-src 'self' data: blob: https://img.clerk.com; style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'sha256-a' 'sha256-b' 'sha256-c'; font-src 'self' data:; "
            "worker-src 'self' blob:; connect-src 'self' ipc: ipc://localhost");
}

TEST(ShellContext, ParsesSemanticVersions) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Valid versions have exactly three numeric parts without leading zeros. An optional pre-release
  // must be non-empty, and its numeric identifiers have no leading zeros.
  for (const auto& c : {Case{"0.4.2", true}, Case{"1.0.0-rc.1+build.5", true}, Case{"10.20.30", true},
                        Case{"1.2", false}, Case{"1.2.3.4", false}, Case{"01.2.3", false}, Case{"1.2.3-", false},
                        Case{"1.2.3-01", false}, Case{"a.b.c", false}, Case{"", false}})
    EXPECT_EQ(parse_semver(c.text).has_value(), c.valid) << c.text;
  // The pre-release and build parts are returned without their "-" and "+" separators.
  auto v = parse_semver("1.0.0-rc.1+build.5");
  EXPECT_EQ(v->pre, "rc.1");
  EXPECT_EQ(v->build, "build.5");
}

}  // namespace
}  // namespace vellora::shell
