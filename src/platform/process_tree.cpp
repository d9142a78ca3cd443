// Killing a child's whole tree, wherever its processes went (see process_tree.h).
#include "platform/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/descriptor.h"
#include "platform/handle.h"
#include "platform/random.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace vellora::platform::detail {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A tree that keeps starting processes faster than they can be stopped is cut off here.
constexpr int kMaxRounds = 64;
// How long a signalled process gets to stop, and a process in the middle of starting a program to
// show its environment, before the search goes on without it.
constexpr auto kStopLimit = 2s;
// How long killed processes get to end before they are left for a later kill to collect: far
// more than a loaded machine needs.
constexpr auto kEndLimit = 30s;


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

// The state letter, process group and kind of `pid` from its stat line; state 0 when it cannot
// be read.
struct ProcStat {
  char state = 0;
  int group = 0;
  bool kernel_thread = false;
};

ProcStat stat_of(int pid) {
  const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat", 4096);
  // "pid (name) state ppid pgrp session tty tpgid flags ...": the name may hold anything, so
  // count from the last ')'.
  ProcStat out;
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return out;
  out.state = stat[close + 2];
  constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
  int field = 0;
  unsigned long value = 0;
  for (std::size_t i = close + 1; i <= stat.size(); ++i) {
    if (i == stat.size() || stat[i] == ' ') {
      if (field == 3) out.group = static_cast<int>(value);
      if (field == 7) {
        out.kernel_thread = (value & kKernelThreadFlag) != 0;
        break;
      }
      ++field;
      value = 0;
    } else if (stat[i] >= '0' && stat[i] <= '9') {
      value = value * 10 + static_cast<unsigned long>(stat[i] - '0');
    }
  }
  return out;
}

enum class Tag { carried, absent, unreadable };

// Whether the environment `pid` started with holds our tag with this value (or, for a prefix, a
// value that begins with it). A process in the middle of starting a new program shows no
// environment and no arguments for a moment: it is asked again. A zombie's environment cannot be
// read any more.
enum class Match { whole, prefix };

Tag tag_of(int pid, std::string_view tag, Match match = Match::whole) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string env = read_proc_file(proc + "/environ", std::size_t(4) << 20);
  if (env.empty()) {
    const char state = stat_of(pid).state;
    const bool starting = state != 'Z' && state != 'X' && state != 0 && read_proc_file(proc + "/cmdline", 1).empty();
    return starting ? Tag::unreadable : Tag::absent;
  }
  std::string entry(kTreeTagName);
  entry += '=';
  entry += tag;
  if (match == Match::whole) entry += '\0';
  std::size_t at = 0;
  while ((at = env.find(entry, at)) != std::string::npos) {
    if (at == 0 || env[at - 1] == '\0') return Tag::carried;
    ++at;
  }
  return Tag::absent;
}

struct Found {
  int pid;
  OsHandle pidfd;
  bool unstoppable = false;  // did not stop within the limit once: not waited for again
  bool is_root = false;      // the child itself, which its owner collects
};

bool has_ended(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// A stopped process has finished any fork it was in: its children are all listed. A signal is
// only acted on when the process next leaves the kernel, so a search that trusted the signal
// alone could miss a child born just after it read the list.
bool is_settled_stopped(const Found& f) {
  if (has_ended(fd_of(f.pidfd))) return true;
  const char state = stat_of(f.pid).state;
  return state == 'T' || state == 't' || state == 'Z' || state == 'X' || state == 0;
}

// Waits until every process found has stopped. One that cannot stop yet (a parent waiting for a
// child it started with vfork, which we stopped before it could start its program) is given up
// on after the limit, once: the search after the kill catches whatever it starts later.
void wait_until_stopped(std::vector<Found>& found) {
  const auto deadline = Clock::now() + kStopLimit;
  for (auto& f : found) {
    while (!f.unstoppable && !is_settled_stopped(f)) {
      if (Clock::now() >= deadline) f.unstoppable = true;
      else std::this_thread::sleep_for(200us);
    }
  }
}

// Waits until every process found has ended. Killed processes end at once unless the kernel holds
// them (a hung network file system): those are collected by a later kill.
void wait_until_ended(const std::vector<Found>& found) {
  const auto deadline = Clock::now() + kEndLimit;
  for (const auto& f : found)
    while (!has_ended(fd_of(f.pidfd)) && Clock::now() < deadline) std::this_thread::sleep_for(200us);
}

// Whether this process is the parent of its orphaned descendants.
bool is_reaper() {
  int reaper = 0;
  ::prctl(PR_GET_CHILD_SUBREAPER, &reaper);
  return reaper != 0;
}

// Collects a killed descendant once it is this process's own (it is once every process between
// it and us has ended). True when nothing is left to collect: it was collected here, by another
// of its ancestors, or, without the reaper setting, by the system's reaper.
bool collect(const Found& f, bool reaper) {
  siginfo_t info{};
  int r;
  do r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd_of(f.pidfd)), &info, WEXITED | WNOHANG);
  while (r != 0 && errno == EINTR);
  if (r == 0) return info.si_pid != 0;
  if (errno != ECHILD) return true;
  // Not ours: fine once it has ended (someone else collected it), or when it never becomes ours.
  return !reaper || has_ended(fd_of(f.pidfd));
}

// Killed descendants that were not yet ours to collect when their kill finished; every later kill
// tries them again, so none stays a zombie for good.
std::mutex leftovers_mutex;
std::vector<Found> leftovers;

void collect_all(std::vector<Found> found) {
  const bool reaper = is_reaper();
  std::lock_guard lock(leftovers_mutex);
  for (auto& f : leftovers) found.push_back(std::move(f));
  leftovers.clear();
  for (auto& f : found)
    if (!f.is_root && !collect(f, reaper)) leftovers.push_back(std::move(f));
}

}  // namespace

std::string tree_tag_prefix() {
  // Made again in a child forked from this process: the prefix names one process.
  static std::mutex mutex;
  static int owner = 0;
  static std::string prefix;
  std::lock_guard lock(mutex);
  if (owner != ::getpid()) {
    owner = ::getpid();
    std::uint64_t nonce = 0;
    if (!fill_random(&nonce, sizeof nonce))
      nonce = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(nonce));
    prefix = std::to_string(owner) + "." + hex + "-";
  }
  return prefix;
}

std::string new_tree_tag() {
  static std::atomic<unsigned long> next{0};
  return tree_tag_prefix() + std::to_string(++next);
}

void kill_process_tree(int root, std::string_view tag) {
  if (root <= 0) return;
  const int self = ::getpid();
  // Stopped processes start nothing new and keep their parent links while we look.
  ::kill(root, SIGSTOP);
  ::kill(-root, SIGSTOP);
  std::vector<Found> found;
  found.push_back(Found{root, OsHandle(open_pidfd(root)), false, true});
  if (!found.back().pidfd.valid()) {  // a kernel without process descriptors: the group is all we reach
    ::kill(-root, SIGKILL);
    ::kill(root, SIGKILL);
    return;
  }
  std::unordered_set<int> seen{root, self};
  auto stop_new = [&](const std::vector<int>& pids) {
    const std::size_t before = found.size();
    for (int pid : pids) {
      OsHandle pidfd(open_pidfd(pid));
      if (!pidfd.valid()) continue;  // already gone
      signal_pidfd(fd_of(pidfd), SIGSTOP);
      found.push_back(Found{pid, std::move(pidfd)});
    }
    return found.size() > before;
  };
  // Adopted ones: ours now, known by the tag, or by the group while they are zombies. The group id
  // is the unreaped root's own id, which no stranger's group can have.
  auto adopted = [&] {
    std::vector<int> fresh, undecided;
    for (int pid : children_of(self))
      if (!seen.count(pid)) undecided.push_back(pid);
    const auto deadline = Clock::now() + kStopLimit;
    while (!undecided.empty()) {
      std::vector<int> later;
      for (int pid : undecided) {
        const Tag t = stat_of(pid).group == root ? Tag::carried : tag_of(pid, tag);
        if (t == Tag::carried && seen.insert(pid).second) fresh.push_back(pid);
        if (t == Tag::unreadable) later.push_back(pid);
      }
      if (later.empty() || Clock::now() >= deadline) break;
      std::this_thread::sleep_for(200us);
      undecided = std::move(later);
    }
    return fresh;
  };

  for (int round = 0; round < kMaxRounds;) {
    // Search until a round finds nobody new while everyone found is stopped.
    for (; round < kMaxRounds; ++round) {
      wait_until_stopped(found);
      std::vector<int> fresh;
      auto consider = [&](int pid) {
        if (pid > 0 && seen.insert(pid).second) fresh.push_back(pid);
      };
      for (const auto& f : found)
        for (int pid : children_of(f.pid)) consider(pid);
      for (int pid : adopted()) fresh.push_back(pid);
      ::kill(-root, SIGSTOP);
      if (!stop_new(fresh)) break;
    }
    ::kill(-root, SIGKILL);
    for (const auto& f : found) signal_pidfd(fd_of(f.pidfd), SIGKILL);
    // Whatever the search still missed had a parent among the killed: once they have all ended,
    // it is ours (or, without the reaper setting, the system's) and known by its tag.
    wait_until_ended(found);
    if (!stop_new(adopted())) break;
    ++round;
  }
  // A tree cut off after the last round still dies with everything found.
  for (const auto& f : found) signal_pidfd(fd_of(f.pidfd), SIGKILL);
  wait_until_ended(found);
  collect_all(std::move(found));
}

namespace {

// The ids of every process on the machine but this one, read from /proc.
std::vector<int> every_process() {
  std::vector<int> out;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
  if (!dir) return out;
  const int self = ::getpid();
  while (const dirent* entry = ::readdir(dir.get())) {
    int pid = 0;
    const char* c = entry->d_name;
    for (; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
    if (*c == '\0' && pid > 0 && pid != self) out.push_back(pid);
  }
  return out;
}

// Whether `pid` runs as our user (or we are the administrator): no one else's process can be
// signalled, nor its environment read.
bool ours(int pid) {
  static const uid_t self = ::geteuid();
  struct stat st {};
  return self == 0 || (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == self);
}

}  // namespace

void kill_tagged_processes(std::string_view prefix, const std::vector<int>& groups) {
  if (prefix.empty()) return;
  const std::unordered_set<int> recorded(groups.begin(), groups.end());
  std::vector<Found> found;
  std::unordered_set<int> seen;
  // Recorded groups in which a tagged process was found: a stopped member keeps the number ours.
  std::unordered_set<int> our_groups;
  // Stops every process not seen before that carries the tag, or belongs to one of our groups.
  auto stop_new = [&] {
    std::vector<int> undecided = every_process();
    std::vector<int> members;  // of a recorded group, untagged: decided once the groups are known
    const std::size_t before = found.size();
    const auto deadline = Clock::now() + kStopLimit;
    auto stop = [&](int pid) {
      OsHandle pidfd(open_pidfd(pid));
      if (!pidfd.valid()) return;  // gone meanwhile
      signal_pidfd(fd_of(pidfd), SIGSTOP);
      found.push_back(Found{pid, std::move(pidfd)});
      seen.insert(pid);
    };
    while (!undecided.empty()) {
      std::vector<int> later;
      for (int pid : undecided) {
        if (seen.count(pid)) continue;
        const ProcStat stat = stat_of(pid);
        if (stat.state == 0 || stat.state == 'Z' || stat.state == 'X' || stat.kernel_thread || !ours(pid)) continue;
        const Tag t = tag_of(pid, prefix, Match::prefix);
        if (t == Tag::carried) {
          if (recorded.count(stat.group)) our_groups.insert(stat.group);
          stop(pid);
        } else if (t == Tag::unreadable) {
          later.push_back(pid);
        } else if (recorded.count(stat.group)) {
          members.push_back(pid);
        }
      }
      if (later.empty() || Clock::now() >= deadline) break;
      std::this_thread::sleep_for(200us);
      undecided = std::move(later);
    }
    for (int pid : members)
      if (our_groups.count(stat_of(pid).group)) stop(pid);
    return found.size() > before;
  };
  auto kill_found = [&] {
    for (int group : our_groups) {
      // Only while a member found is still there: then the group is the one we found.
      bool held = false;
      for (const auto& f : found) held = held || (!has_ended(fd_of(f.pidfd)) && stat_of(f.pid).group == group);
      if (held) ::kill(-group, SIGKILL);
    }
    for (const auto& f : found) signal_pidfd(fd_of(f.pidfd), SIGKILL);
    wait_until_ended(found);
  };

  for (int round = 0; round < kMaxRounds; ++round) {
    // Search until a round finds nobody new while everyone found is stopped; then kill, and look
    // once more for what a process started just before it stopped.
    wait_until_stopped(found);
    if (stop_new()) continue;
    kill_found();
    if (!stop_new()) return;
  }
  kill_found();
}

}  // namespace vellora::platform::detail
