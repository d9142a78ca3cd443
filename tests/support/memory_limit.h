// Running a piece of a test where memory is scarce: a child process whose address space may grow
// only a little beyond what the test process uses already.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>

namespace vellora::test {

// The address space this process uses now, in bytes.
inline std::size_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs `body` in a forked child that may map at most `headroom` bytes more than this process
// has mapped now. Returns the child's exit code (what `body` returned), 100 when the limit could
// not be set, or minus the signal that ended the child.
inline int run_with_memory_headroom(std::size_t headroom, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return 101;
  if (child == 0) {
    const rlimit limit{address_space_in_use() + headroom, RLIM_INFINITY};
    ::_exit(::setrlimit(RLIMIT_AS, &limit) == 0 ? body() : 100);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return 102;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace vellora::test
