// Which keys a close request or a pointer press names as passed to the page before it: the last
// burst of them.
#include <gtest/gtest.h>

#include <vector>

#include "shell/keys_to_page.h"

namespace vellora::shell {
namespace {

KeysToPage noted(const std::vector<std::uint32_t>& times) {
  KeysToPage keys;
  for (auto time : times) note_key(keys, time);
  return keys;
}

TEST(ShellKeysToPage, TheLastBurstStartsAfterThePauseBeforeIt) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> times;
    std::optional<std::uint32_t> first;
    std::size_t keys;
  };
  const Case cases[] = {
      {"no key yet", {}, std::nullopt, 0},
      {"one key", {500}, 500, 1},
      {"a word typed fast after a pause", {100, 120, 400, 404, 409, 409, 413}, 400, 5},
      {"keys of one millisecond, as a program types them", {100, 250, 250, 250, 250}, 250, 4},
      {"a pause of exactly the gap opens a burst", {100, 110}, 110, 1},
      {"a key after the clock wrapped", {0xFFFFFFFA, 0xFFFFFFFE, 3}, 0xFFFFFFFA, 3},
      {"keys stamped by a program carry no time", {0, 300, 0, 305, 0}, 300, 2},
  };
  for (const auto& c : cases) {
    auto burst = last_burst(noted(c.times));
    ASSERT_EQ(burst.has_value(), c.first.has_value()) << c.name;
    if (!burst) continue;
    EXPECT_EQ(burst->first, *c.first) << c.name;
    EXPECT_EQ(burst->keys, c.keys) << c.name;
  }
}

TEST(ShellKeysToPage, AKeyTheWebViewDidNotTakeIsTakenBack) {
  KeysToPage keys = noted({100, 104});
  note_key(keys, 104);  // the page had it already: the web view hands it back to the window
  take_back_key(keys);
  EXPECT_EQ(last_burst(keys)->keys, 2u);
  take_back_key(keys);  // only the event just noted can be taken back
  EXPECT_EQ(last_burst(keys)->keys, 2u);
  note_key(keys, 0);
  take_back_key(keys);  // nor one that was never noted
  EXPECT_EQ(last_burst(keys)->keys, 2u);
}

TEST(ShellKeysToPage, KeepsABoundedNumberOfKeys) {
  KeysToPage keys;
  for (std::uint32_t i = 0; i < 3 * kKeysKept; ++i) note_key(keys, 1000 + i);
  EXPECT_EQ(keys.times.size(), kKeysKept);
  EXPECT_EQ(last_burst(keys)->keys, kKeysKept);
}

TEST(ShellKeysToPage, APressCountsEveryKeyPassedBeforeIt) {
  KeysToPage keys;
  EXPECT_EQ(pointer_press(keys), (Json{{"keys", 0}}));
  // Keys from the X server and keys a program made (stamped "now") reach the page alike.
  for (std::uint32_t time : {100u, 104u, 0u, 0u, 300u}) note_key(keys, time);
  EXPECT_EQ(pointer_press(keys), (Json{{"keys", 5}}));
  // One the web view handed back, having passed it already, is not counted twice, whatever its time.
  note_key(keys, 300);
  take_back_key(keys);
  note_key(keys, 0);
  take_back_key(keys);
  take_back_key(keys);  // only the event just noted can be taken back
  EXPECT_EQ(pointer_press(keys), (Json{{"keys", 5}}));
  EXPECT_EQ(last_burst(keys)->keys, 1u);
}

}  // namespace
}  // namespace vellora::shell
