#pragma once
// Ending the process for a broken invariant: the message goes to standard error, nothing unwinds
// and no clean-up runs.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vellora {

[[noreturn]] inline void fail_fast(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vellora
