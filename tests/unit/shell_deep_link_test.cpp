// Which start arguments count as deep links of the application's scheme.
#include <gtest/gtest.h>

#include "shell/deep_link.h"

namespace vellora::shell {
namespace {

TEST(ShellDeepLink, AcceptsOneUrlOfTheSchemeAndNothingElse) {
  const std::vector<std::string> schemes{"vellora"};
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> link;
  };
  // A link is taken only when exactly one argument follows the program name. Surrounding
  // whitespace is trimmed, the scheme is matched regardless of case and returned lower-case, and
  // "scheme:" without "//" counts. A scheme that merely starts with the name does not.
  const Case cases[] = {
      {{"vellora", "vellora://oauth-callback?rotating_token_nonce=abc"}, "vellora://oauth-callback?rotating_token_nonce=abc"},
      {{"vellora", "VELLORA://oauth-callback?x=1"}, "vellora://oauth-callback?x=1"},
      {{"vellora", " vellora://oauth-callback?x=1\n"}, "vellora://oauth-callback?x=1"},
      {{"vellora", "vellora:plain"}, "vellora:plain"},
      {{"vellora"}, std::nullopt},
      {{"vellora", "vellora://a", "vellora://b"}, std::nullopt},
      {{"vellora", "https://example.com/"}, std::nullopt},
      {{"vellora", "/home/user/thesis/main.tex"}, std::nullopt},
      {{"vellora", "vellorax://a"}, std::nullopt},
      {{"vellora", ""}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(deep_link_from_args(c.argv, schemes), c.link) << c.argv.back();
}

// Nothing is current before the first delivery, and each delivery replaces the list instead of
// adding to it.
TEST(ShellDeepLink, EachDeliveryReplacesTheCurrentList) {
  DeepLinkState state;
  EXPECT_FALSE(current_deep_links(state));
  set_current_deep_link(state, "vellora://one");
  set_current_deep_link(state, "vellora://two");
  EXPECT_EQ(current_deep_links(state), std::vector<std::string>{"vellora://two"});
}

}  // namespace
}  // namespace vellora::shell
