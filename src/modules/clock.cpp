/*
 * Formats a time as UTC RFC 3339 text with six fractional digits, and reads the system clock for
 * the current time in that form or in milliseconds.
 */
#include "modules/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vellora {

std::string rfc3339_from_micros(std::int64_t micros) {
  std::int64_t secs = micros / 1000000;
  std::int64_t frac = micros % 1000000;
  // Integer division truncates toward zero, so a negative time is moved down one second. For -1
  // µs, secs becomes -1 and frac 999999, giving 1969-12-31T23:59:59.999999Z.
  if (frac < 0) {
    frac += 1000000;
    secs -= 1;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(frac));
  return buf;
}

std::string rfc3339_now() {
  using namespace std::chrono;
  return rfc3339_from_micros(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

std::int64_t unix_millis_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace vellora
