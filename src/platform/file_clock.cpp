#include "platform/file_clock.h"

#include <ctime>

namespace vellora::platform {
namespace {

std::int64_t nanos_of(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::int64_t file_clock_boundary_millis() {
  // A write is stamped with the kernel's coarse clock, or for some files with a precise reading;
  // either is at most the precise clock's time of the write. So every file written so far carries
  // at most `boundary`, and once the coarse clock has passed it, every later write carries more.
  const std::int64_t now = nanos_of(CLOCK_REALTIME);
  const std::int64_t boundary = now <= 0 ? 0 : (now + 999'999) / 1'000'000;
  for (int tries = 0; nanos_of(CLOCK_REALTIME_COARSE) <= boundary * 1'000'000 && tries < 500; ++tries) {
    const timespec pause{0, 200'000};
    nanosleep(&pause, nullptr);
  }
  return boundary;
}

}  // namespace vellora::platform
