// Killing a child's whole tree, wherever its processes went (see process_tree.h).
#include "platform/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/handle.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace vellora::platform::detail {
namespace {

using namespace std::chrono_literals;

// A tree that keeps starting processes faster than they can be stopped is cut off here.
constexpr int kMaxRounds = 64;
// How long killed descendants get to end before they are left to the system.
constexpr auto kReapLimit = 2s;

int fd_of(const OsHandle& handle) { return static_cast<int>(handle.native()); }

int open_pidfd(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void signal_pidfd(int fd, int sig) { ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0); }

std::string read_proc_file(const std::string& path, std::size_t cap) {
  OsHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!fd.valid()) return text;
  char buf[8192];
  while (text.size() < cap) {
    ssize_t n = ::read(fd_of(fd), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

// The children of every thread of `pid` (the kernel files a child under the thread that started
// it, or under the main thread when it was adopted).
std::vector<int> children_of(int pid) {
  std::vector<int> out;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(task.c_str()), ::closedir);
  if (!dir) return out;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string list = read_proc_file(task + "/" + entry->d_name + "/children", 1 << 20);
    int value = 0;
    bool in_number = false;
    for (char c : list) {
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        in_number = true;
      } else if (in_number) {
        out.push_back(value);
        value = 0;
        in_number = false;
      }
    }
    if (in_number) out.push_back(value);
  }
  return out;
}

// The process group of `pid`, or 0 when it cannot be read (a zombie still has one).
int group_of(int pid) {
  const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat", 4096);
  // "pid (name) state ppid pgrp ...": the name may hold anything, so count from the last ')'.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  int field = 0, value = 0;
  for (std::size_t i = close + 1; i < stat.size(); ++i) {
    if (stat[i] == ' ') {
      if (++field == 4) break;
      value = 0;
    } else if (field == 3 && stat[i] >= '0' && stat[i] <= '9') {
      value = value * 10 + (stat[i] - '0');
    }
  }
  return field == 4 ? value : 0;
}

// Whether the environment `pid` started with holds our tag with this value. A zombie's cannot be
// read any more.
bool carries_tag(int pid, std::string_view tag) {
  const std::string env = read_proc_file("/proc/" + std::to_string(pid) + "/environ", std::size_t(4) << 20);
  std::string entry(kTreeTagName);
  entry += '=';
  entry += tag;
  entry += '\0';
  std::size_t at = 0;
  while ((at = env.find(entry, at)) != std::string::npos) {
    if (at == 0 || env[at - 1] == '\0') return true;
    ++at;
  }
  return false;
}

struct Found {
  int pid;
  OsHandle pidfd;
};

bool has_ended(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// Collects the killed descendants as they become this process's own (each one does once every
// process between it and us has ended). Without the reaper setting they go to the system's
// reaper instead, and only our own children are ours to collect.
void reap_adopted(std::vector<Found>& found) {
  int reaper = 0;
  ::prctl(PR_GET_CHILD_SUBREAPER, &reaper);
  const auto deadline = std::chrono::steady_clock::now() + kReapLimit;
  while (!found.empty()) {
    for (auto it = found.begin(); it != found.end();) {
      siginfo_t info{};
      const int r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd_of(it->pidfd)), &info,
                             WEXITED | WNOHANG);
      bool done = r == 0 ? info.si_pid != 0 : errno != ECHILD && errno != EINTR;
      if (r != 0 && errno == ECHILD && !reaper) done = has_ended(fd_of(it->pidfd));
      it = done ? found.erase(it) : it + 1;
    }
    if (found.empty() || std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(1ms);
  }
}

}  // namespace

std::string new_tree_tag() {
  static std::atomic<unsigned long> next{0};
  return std::to_string(::getpid()) + "-" + std::to_string(++next);
}

void kill_process_tree(int root, std::string_view tag) {
  if (root <= 0) return;
  const int self = ::getpid();
  // Stopped processes start nothing new and keep their parent links while we look.
  ::kill(root, SIGSTOP);
  ::kill(-root, SIGSTOP);
  std::vector<Found> found;
  std::unordered_set<int> seen{root, self};
  for (int round = 0; round < kMaxRounds; ++round) {
    std::vector<int> fresh;
    auto consider = [&](int pid) {
      if (pid > 0 && seen.insert(pid).second) fresh.push_back(pid);
    };
    for (int pid : children_of(root)) consider(pid);
    for (const auto& f : found)
      for (int pid : children_of(f.pid)) consider(pid);
    // Adopted ones: ours now, known by the tag, or by the group while they are zombies. The group
    // id is the unreaped root's own id, which no stranger's group can have.
    for (int pid : children_of(self))
      if (!seen.count(pid) && (group_of(pid) == root || carries_tag(pid, tag))) consider(pid);
    if (fresh.empty()) break;
    for (int pid : fresh) {
      OsHandle pidfd(open_pidfd(pid));
      if (!pidfd.valid()) continue;  // already gone
      signal_pidfd(fd_of(pidfd), SIGSTOP);
      found.push_back(Found{pid, std::move(pidfd)});
    }
    ::kill(-root, SIGSTOP);
  }
  ::kill(-root, SIGKILL);
  ::kill(root, SIGKILL);
  for (const auto& f : found) signal_pidfd(fd_of(f.pidfd), SIGKILL);
  reap_adopted(found);
}

}  // namespace vellora::platform::detail
