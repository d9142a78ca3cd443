#pragma once
// Process start-up and the ways the process ends.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vellora {

// Starts the program: the process-wide states, the fixed configuration (built on a thread of its
// own with an 8 MiB stack), then the shell, which opens the database once its window exists.
// Never returns.
[[noreturn]] void run(int argc, char** argv);

// Ends the process at once for a broken invariant: the message goes to standard error, nothing
// unwinds and no clean-up runs.
[[noreturn]] inline void fail_fast(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vellora
