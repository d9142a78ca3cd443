// The guardian process (see process_guardian.h). The kernel ends the engine itself with the thread
// that started it (its parent-death signal), but not what the engine started: those are adopted by
// the system and run on. The guardian holds one end of a socket whose other end only this process
// holds; when the socket reports its end, this process is gone, and the guardian kills every
// process that carries this process's tag (process_tree.h), and the untagged members of the
// process groups it was told of, then ends.
//
// Why a process of our own rather than a kernel facility: a subreaper (which this process is
// while it runs) hands its orphans on to the system when it dies itself; a cgroup to kill at once
// needs a delegated cgroup from the service manager, and a pid namespace (whose end kills all of
// its processes) needs unprivileged user namespaces, both missing on many machines and in
// containers. A forked guardian works for any user on any Linux.
#include "platform/process_guardian.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/process.h"
#include "platform/process_tree.h"

namespace vellora::platform {
namespace detail {
namespace {

// This process's end of the socket; -1 without a guardian.
std::atomic<int> guardian_socket{-1};

// The guardian's life: wait for this process's end, then kill what it left.
[[noreturn]] void guard(int socket, const std::string& prefix) {
  // Its own group, so that a signal to the program's group (Ctrl+C in a terminal, a harness
  // that kills the group) leaves it to do its work; and the signals that end the program are
  // ignored, since the program's end is what it waits for.
  ::setpgid(0, 0);
  ::prctl(PR_SET_NAME, "vellora-guard");
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2})
    ::sigaction(sig, &ignore, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing of the program's stays open here: a pipe a harness reads to its end must close when
  // the program ends, and a folder must not stay busy.
  const int fd = ::fcntl(socket, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_RDWR);
  for (int standard = 0; standard < 3; ++standard)
    if (null >= 0 && null != standard) ::dup2(null, standard);
  if (fd < 0) ::_exit(1);
  ::close_range(3, static_cast<unsigned>(fd) - 1, 0);
  ::close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
  [[maybe_unused]] const int at_root = ::chdir("/");

  std::unordered_set<int> groups;
  char message[32];
  while (true) {
    const ssize_t n = ::recv(fd, message, sizeof message - 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the program has ended
    message[n] = '\0';
    int group = 0;
    for (const char* c = message + 1; *c >= '0' && *c <= '9'; ++c) group = group * 10 + (*c - '0');
    if (group <= 0) continue;
    if (message[0] == '+') groups.insert(group);
    else groups.erase(group);
  }
  kill_tagged_processes(prefix, std::vector<int>(groups.begin(), groups.end()));
  // Not exit(): the copy of the program's state here has nothing to close or save.
  ::_exit(0);
}

}  // namespace

void start_guardian() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string prefix = tree_tag_prefix();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      guard(ends[1], prefix);
    }
    ::close(ends[1]);
    if (pid < 0) {
      ::close(ends[0]);
      return;
    }
    // Started with a standard stream closed, the socket may have taken its number: it moves
    // out of the way of whatever is later opened as that stream.
    if (ends[0] < 3) {
      const int moved = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 3);
      ::close(ends[0]);
      ends[0] = moved;
    }
    guardian_socket = ends[0];
  });
}

void note_child_group(int group, bool started) {
  const int socket = guardian_socket.load();
  if (socket < 0) return;
  char message[32];
  const int length = std::snprintf(message, sizeof message, "%c%d", started ? '+' : '-', group);
  // A note lost to a full socket only leaves the group to the tag; the program never waits here.
  [[maybe_unused]] auto sent = ::send(socket, message, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace detail

void guard_started_processes() {
  become_reaper_of_orphans();
  detail::start_guardian();
}

}  // namespace vellora::platform
