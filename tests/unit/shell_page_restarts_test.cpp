// How often a page whose process ended is started again without asking: three times within two
// minutes, then the person decides, and their choice begins a new count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/page_restarts.h"

namespace vellora::shell {
namespace {

constexpr std::int64_t kSecond = 1'000'000;

struct Death {
  std::int64_t at_s;
  bool person_asked;  // the shell asks instead of starting the page again
  bool person_starts_again = false;  // when asked: the person chooses to start it again
};

TEST(ShellPageRestarts, StartsThePageAgainUnaskedThreeTimesWithinTwoMinutes) {
  struct Case {
    const char* name;
    std::vector<Death> deaths;
  };
  const std::vector<Case> cases = {
      {"the fourth death in quick succession is put to the person, and so is each after it",
       {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}}},
      {"deaths spread out restart on their own for ever",
       {{0, false}, {60, false}, {120, false}, {180, false}, {240, false}, {300, false}}},
      {"a restart leaves the count once it is two minutes old",
       {{0, false}, {10, false}, {20, false}, {119, true}, {120, false}, {121, true}, {130, false}}},
      {"the person's choice to start again begins a new count with that restart",
       {{0, false}, {1, false}, {2, false}, {3, true, true}, {4, false}, {5, false}, {6, true}}},
  };
  for (const auto& test : cases) {
    PageRestarts restarts;
    for (const auto& death : test.deaths) {
      const std::int64_t now = death.at_s * kSecond;
      EXPECT_EQ(restart_unasked(restarts, now), !death.person_asked) << test.name << ", death at " << death.at_s << " s";
      if (death.person_asked && death.person_starts_again) restart_asked_for(restarts, now);
    }
  }
}

}  // namespace
}  // namespace vellora::shell
