// The moment that tells files written before it from files written after it, on real files.
#include <gtest/gtest.h>

#include "platform/file_clock.h"
#include "platform/files.h"
#include "support/test_app.h"

namespace vellora {
namespace {

std::int64_t modified_100ns(const std::filesystem::path& path) {
  auto info = platform::entry_info(path, platform::Links::DoNotFollow);
  EXPECT_TRUE(info.ok());
  return info->modified.seconds * 10'000'000 + info->modified.nanoseconds / 100;
}

// A write just before and one just after, the file stamped both ways (a file whose time was asked
// for is stamped precisely on its next write, where the system keeps such times): the precise clock
// alone misplaces about one in a hundred such pairs, because files are stamped with a clock that
// trails it.
TEST(FileClock, TellsWritesJustBeforeFromWritesJustAfter) {
  test::TempDir dir;
  for (int round = 0; round < 300; ++round) {
    test::write_text(dir / "before.tex", "x");
    const std::int64_t boundary = platform::file_clock_boundary_millis() * 10'000;
    test::write_text(dir / "after.tex", "y");
    ASSERT_LE(modified_100ns(dir / "before.tex"), boundary) << "round " << round;
    ASSERT_GT(modified_100ns(dir / "after.tex"), boundary) << "round " << round;
  }
}

}  // namespace
}  // namespace vellora
