// Watching the processes that a test's stand-in programs start.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "test_app.h"

namespace vellora::test {

// A folder of stand-in programs (shell scripts) and the PATH that finds them first.
struct StandIns {
  TempDir dir;
  std::string path() const { return dir.path().string() + ":/usr/bin:/bin"; }
  void add(const std::string& name, const std::string& body) {
    write_text(dir / name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
  }
};

// Alive and not a zombie waiting for whoever adopted it.
inline bool process_alive(pid_t pid) {
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A process id that a stand-in writes into a file, waiting up to 3 s for the file.
inline pid_t read_pid(const std::filesystem::path& file) {
  for (int i = 0; i < 300 && read_text(file).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return static_cast<pid_t>(std::stol(read_text(file)));
}

// A killed process needs a moment to end on a loaded machine.
inline bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (process_alive(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vellora::test
