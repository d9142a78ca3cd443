/*
 * Finds and starts external programs and collects their output. spawn_process resolves the program
 * on a search path and forks a child with its own process group, stdin from the null device and
 * pipes for stdout and stderr. A close-on-exec pipe tells it whether the exec failed. The
 * ChildProcess it answers owns the pid, the read ends and a pidfd, and kills the tree and reaps
 * when dropped unreaped. run_captured spawns, drains both pipes on OutputDrain's two threads,
 * waits with an optional deadline, kills the tree, reaps, then collects the capped output.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/os_error.h"
#include "base/split.h"
#include "base/utf8.h"
#include "platform/descriptor.h"
#include "platform/process_guardian.h"
#include "platform/process_tree.h"

// The process's environment, copied by child_environment with the overrides applied.
extern char** environ;

namespace vellora::platform {
namespace fs = std::filesystem;

namespace {

pid_t pid_of(ProcessId pid) { return static_cast<pid_t>(pid); }

}  // namespace

// --- program search ----------------------------------------------------------------------------

namespace {

// stat follows symbolic links, so a link to a regular executable counts; access checks execute
// permission with the real user and group ids.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string default_search_path() {
  const char* env = std::getenv("PATH");
  if (env) return env;
  // confstr with no buffer answers the size needed including the NUL, or zero when there is no
  // value, in which case the path stays empty.
  std::string path(::confstr(_CS_PATH, nullptr, 0), '\0');
  if (!path.empty()) {
    ::confstr(_CS_PATH, path.data(), path.size());
    path.pop_back();  // the terminating NUL
  }
  return path;
}

}  // namespace

std::optional<fs::path> find_program(std::string_view name, const std::optional<std::string>& path) {
  if (name.empty()) return std::nullopt;
  // A name holding a slash is taken as a path of its own and is never searched for.
  if (name.find('/') != std::string_view::npos) {
    std::string direct(name);
    if (is_executable_file(direct)) return fs::path(direct);
    return std::nullopt;
  }
  // Folders are tried in list order and the first executable regular file wins; path, when given,
  // replaces $PATH. With "/usr/local/bin:/bin" and "tool", "/usr/local/bin/tool" is tried before
  // "/bin/tool".
  for (const auto& entry : split_folder_list(path ? *path : default_search_path())) {
    const std::string folder = entry.empty() ? "." : entry.string();  // an empty entry means the working folder
    std::string candidate = folder + "/" + std::string(name);
    if (is_executable_file(candidate)) return fs::path(candidate);
  }
  return std::nullopt;
}

std::vector<fs::path> split_folder_list(std::string_view list) {
  std::vector<fs::path> folders;
  for (auto folder : split_at(list, ':')) folders.emplace_back(folder);
  return folders;
}

// --- the child ----------------------------------------------------------------------------------

void become_reaper_of_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// The moved-from object gets pid -1, so its destructor neither kills nor reaps the child that now
// belongs to this one.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      status_(other.status_),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      pidfd_(std::move(other.pidfd_)),
      tag_(std::move(other.tag_)) {}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) kill_tree();
}

// WNOWAIT leaves an exited child waitable, so this only looks and reap still collects the status.
// With WNOHANG a running child leaves si_pid at its zero start, which decides the answer.
Result<bool> ChildProcess::has_exited() {
  if (reaped_) return true;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return last_os_error();
  }
  return info.si_pid != 0;
}

// Returns early on exit only when a pidfd is open, since poll wakes when it becomes readable.
// Otherwise it sleeps at most 10 ms, so callers must loop and ask has_exited again.
void ChildProcess::wait_for_exit_or(std::chrono::milliseconds limit) {
  if (reaped_) return;
  if (pidfd_.valid()) {
    pollfd p{fd_of(pidfd_), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(limit.count()));
    return;
  }
  std::this_thread::sleep_for(std::min(limit, std::chrono::milliseconds(10)));
}

void ChildProcess::kill_group() {
  // Only while the child is unreaped: its id stays reserved, so the group id cannot name a
  // stranger's group.
  if (pid_ > 0 && !reaped_) ::kill(-pid_of(pid_), SIGKILL);
}

// Blocks until the child ends. The status is the exit code, or 128 plus the signal for a killed
// child (SIGKILL, 9, gives 137), else 0; a failing waitpid gives -1. Later calls return the stored
// value.
int ChildProcess::reap() {
  if (!reaped_ && pid_ > 0) {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_of(pid_), &status, 0);
    while (r < 0 && errno == EINTR);
    reaped_ = true;
    // Once reaped the pid may be reused by another process, so it is no longer recorded as this
    // child's group.
    detail::note_child_group(static_cast<int>(pid_), false);
    if (r == pid_of(pid_)) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    else status_ = -1;
    pidfd_.reset();
  }
  return status_;
}

void ChildProcess::kill_tree() {
  // Only while the child is unreaped: its id, and so its group's, names no stranger.
  if (pid_ > 0 && !reaped_) detail::kill_process_tree(static_cast<int>(pid_), tag_);
  // Reaps in every case, so after kill_tree the status is stored and the pid released.
  reap();
}

// --- starting ------------------------------------------------------------------------------------

namespace {

// Each inherited entry whose name has an override is dropped, then the overrides are appended,
// with PATH from path_override and the tree tag last so they win. Inherited PATH=/bin, override
// ("PATH","/opt") and path_override "/x" give only PATH=/x.
std::vector<std::string> child_environment(const SpawnRequest& request, const std::string& tag) {
  EnvOverrides overrides = request.env_overrides;
  if (request.path_override) overrides.emplace_back("PATH", *request.path_override);
  overrides.emplace_back(detail::kTreeTagName, tag);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    // An entry without '=' gets npos from find, so its whole text is its name.
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : overrides) replaced = replaced || key == name;
    if (!replaced) env.emplace_back(entry);
  }
  // The last override of a name wins.
  for (size_t i = 0; i < overrides.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < overrides.size(); ++j) later = later || overrides[j].first == overrides[i].first;
    if (!later) env.push_back(overrides[i].first + "=" + overrides[i].second);
  }
  return env;
}

// The pointers point into texts, which must stay alive and unchanged until execve; the trailing
// null ends the array as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Both ends are close-on-exec, and dup2 in the child makes copies at 1 and 2 without that flag, so
// only those reach the program. The read end comes first.
Result<std::pair<OsHandle, OsHandle>> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return last_os_error();
  // Only our read end is non-blocking; the child's end keeps ordinary blocking writes.
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  return std::pair{OsHandle(fds[0]), OsHandle(fds[1])};
}

// Everything the child needs, prepared before the fork: after it, only async-signal-safe calls.
struct ChildSetup {
  const char* exe;
  char* const* argv;
  char* const* envp;
  const char* cwd;  // null: stay
  int out, err;     // write ends of the pipes; `err` -1: the null device
  int report;       // write end of the pipe that carries errno when the start fails
  // The starter's pid, compared with getppid in the child to notice a parent that already died.
  pid_t parent;
};

// errno is read first because write may change it, and _exit leaves the forked copy's atexit
// handlers and stdio buffers alone. The parent learns the reason from the pipe, not from the
// status.
[[noreturn]] void report_and_exit(int report) {
  int code = errno;
  [[maybe_unused]] auto w = ::write(report, &code, sizeof code);
  ::_exit(127);
}

[[noreturn]] void become_child(const ChildSetup& s) {
  // A group of its own, so the whole tree can be signalled at once.
  ::setpgid(0, 0);
  // Ends with the thread that started it: a killed program leaves no engine running. If that
  // thread has already gone, so must we.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // PR_SET_PDEATHSIG covers only a parent death after the call, and a changed parent id means the
  // death came before it.
  if (::getppid() != s.parent) ::_exit(127);
  // Default dispositions and no blocked signal: what this process ignores (SIGPIPE) must not
  // stay ignored in the child.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // stdin reads the null device, so a program waiting for input sees end of file at once.
  int null = ::open("/dev/null", O_RDONLY);
  int err = s.err >= 0 ? s.err : ::open("/dev/null", O_WRONLY);
  if (null < 0 || err < 0 || ::dup2(null, 0) < 0 || ::dup2(s.out, 1) < 0 || ::dup2(err, 2) < 0) report_and_exit(s.report);
  if (s.cwd && ::chdir(s.cwd) != 0) report_and_exit(s.report);
  ::execve(s.exe, s.argv, s.envp);
  report_and_exit(s.report);
}

}  // namespace

// Fails with ENOENT before anything is created when no executable is found. Everything the child
// uses is built before fork, because only async-signal-safe calls may follow it in a process with
// threads.
Result<ChildProcess> spawn_process(const SpawnRequest& request) {
  auto exe = find_program(request.program, request.path_override);
  if (!exe) return os_error(ENOENT);

  auto out = make_pipe();
  if (!out) return std::move(out).take_error();
  auto errp = make_pipe();
  if (!errp) return std::move(errp).take_error();
  int report_fds[2];
  if (::pipe2(report_fds, O_CLOEXEC) != 0) return last_os_error();
  OsHandle report_read(report_fds[0]), report_write(report_fds[1]);

  std::vector<std::string> argv_texts;
  argv_texts.push_back(request.program);
  argv_texts.insert(argv_texts.end(), request.args.begin(), request.args.end());
  std::string tag = detail::new_tree_tag();
  std::vector<std::string> env_texts = child_environment(request, tag);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);
  const ChildSetup setup{exe->c_str(),      argv.data(),        envp.data(),
                         request.cwd.empty() ? nullptr : request.cwd.c_str(),
                         fd_of(out->second), request.error_output_discarded ? -1 : fd_of(errp->second), fd_of(report_write),
                         ::getpid()};

  const pid_t pid = ::fork();
  if (pid == 0) become_child(setup);
  // errno is saved at once, since the closes below may change it.
  const int fork_error = errno;
  // The parent closes its write ends: the drain sees end of stream only once no process holds
  // them, and the read below returns only once the child's report end is gone.
  out->second.reset();
  errp->second.reset();
  report_write.reset();
  if (pid < 0) return os_error(fork_error);

  // The report pipe closes at the exec; a number on it is the errno of a failed start.
  int child_error = 0;
  ssize_t n;
  // Blocks until exec closes the child's copy (read answers 0, a successful start) or the child
  // writes its errno before _exit.
  do n = ::read(fd_of(report_read), &child_error, sizeof child_error);
  while (n < 0 && errno == EINTR);
  // A failed start is reaped here, so no zombie is left, and the child's errno is answered.
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return os_error(child_error);
  }

  // Recorded only after a successful start; reap removes it again.
  detail::note_child_group(pid, true);
  // Absent on old kernels: waiting then sleeps in short steps instead.
  OsHandle pidfd(static_cast<OsHandle::Native>(::syscall(SYS_pidfd_open, pid, 0)));
  return ChildProcess(pid, std::move(out->first), std::move(errp->first), std::move(pidfd), std::move(tag));
}

// --- draining the output -------------------------------------------------------------------------

namespace {

// Keeps the first `head` bytes and a ring of the last `tail` bytes of a stream.
class CappedBuffer {
 public:
  explicit CappedBuffer(OutputLimits limits) : limits_(limits) {}

  // Bytes fill the head first, and only the rest goes to the ring, which is sized once to tail. A
  // chunk at least tail long replaces the ring with its last tail bytes. With tail 4, ring_pos_ 3
  // and "xy", x lands at 3, y wraps to 0, and ring_pos_ becomes 1, the oldest byte.
  void append(const char* data, size_t size) {
    total_ += size;
    size_t room = limits_.head - std::min(limits_.head, head_.size());
    size_t to_head = std::min(room, size);
    head_.append(data, to_head);
    data += to_head;
    size -= to_head;
    // With tail 0 only the head is kept; later bytes still count in total_.
    if (size == 0 || limits_.tail == 0) return;
    if (ring_.size() < limits_.tail) ring_.resize(limits_.tail);
    if (size >= limits_.tail) {
      std::memcpy(ring_.data(), data + size - limits_.tail, limits_.tail);
      ring_pos_ = 0;
      ring_used_ = limits_.tail;
      return;
    }
    size_t first = std::min(size, limits_.tail - ring_pos_);
    std::memcpy(ring_.data() + ring_pos_, data, first);
    std::memcpy(ring_.data(), data + first, size - first);
    ring_pos_ = (ring_pos_ + size) % limits_.tail;
    ring_used_ = std::min(limits_.tail, ring_used_ + size);
  }

  std::uint64_t total() const { return total_; }

  // With head 4 and tail 3, one append of "abcdefghij" keeps "abcd" and ring "hij", so omitted is
  // 10 - 4 - 3 = 3 before the cuts at line breaks.
  CapturedStream take() {
    CapturedStream out;
    std::string tail;
    // Once the ring is full, ring_pos_ is the oldest byte, so reading starts there and wraps;
    // before that the bytes lie in order from 0.
    if (ring_used_ == limits_.tail && limits_.tail > 0) {
      tail.assign(ring_.data() + ring_pos_, limits_.tail - ring_pos_);
      tail.append(ring_.data(), ring_pos_);
    } else {
      tail.assign(ring_.data(), ring_used_);
    }
    std::uint64_t omitted = total_ - head_.size() - tail.size();
    if (omitted == 0) {
      out.bytes = std::move(head_);
      out.bytes += tail;
      return out;
    }
    // Cut at line breaks near the edges so that no half line is kept.
    constexpr size_t kNear = 64 * 1024;
    // Bytes after the head's last line break, when within kNear of its end, join the omitted
    // count; so do bytes up to and including the tail's first break.
    size_t head_break = head_.rfind('\n');
    if (head_break != std::string::npos && head_.size() - head_break <= kNear) {
      omitted += head_.size() - head_break - 1;
      head_.resize(head_break + 1);
    }
    size_t tail_break = tail.find('\n');
    if (tail_break != std::string::npos && tail_break < kNear) {
      omitted += tail_break + 1;
      tail.erase(0, tail_break + 1);
    }
    // cut is the byte offset where the omitted text sat between head and tail.
    out.cut = head_.size();
    out.omitted = omitted;
    out.bytes = std::move(head_);
    out.bytes += tail;
    return out;
  }

 private:
  OutputLimits limits_;
  std::string head_;
  std::string ring_;
  size_t ring_pos_ = 0, ring_used_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace

// running_ is set before any thread starts, so finish cannot see zero too early. If the second
// thread fails to start, its count is taken back, the first is stopped and joined, and the
// exception propagates. When eventfd fails, readers end only at end of stream or a read error.
OutputDrain::OutputDrain(OsHandle out, OsHandle err, OutputLimits out_limits, OutputLimits err_limits)
    : fds_{std::move(out), std::move(err)}, limits_{out_limits, err_limits} {
  stop_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  running_ = 2;
  threads_[0] = std::thread([this] { read_stream(0); });
  try {
    threads_[1] = std::thread([this] { read_stream(1); });
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    stop_and_join();
    throw;
  }
}

OutputDrain::~OutputDrain() { stop_and_join(); }

// One thread per stream, and the buffer is local, so only the final result crosses the mutex.
void OutputDrain::read_stream(int index) {
  CappedBuffer buffer(limits_[index]);
  const int fd = fd_of(fds_[index]);
  char chunk[64 * 1024];
  bool stopping = false;
  // After the stop signal, whatever is already buffered is read, up to a bound: a process that
  // still floods the pipe must not keep the reader going.
  int rounds_after_stop = 64;
  while (fd >= 0) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      buffer.append(chunk, static_cast<size_t>(n));
      // With stop_when_full, reading ends once more than head bytes have arrived, keeping the head
      // and the part of the tail already seen.
      if (limits_[index].stop_when_full && buffer.total() > limits_[index].head) {
        fds_[index].reset();  // the writer's next write breaks the pipe
        break;
      }
      if (stopping && --rounds_after_stop == 0) break;
      continue;
    }
    if (n == 0) break;  // end of the stream
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;  // a read error ends reading; what was read stays
    // Once stopping, an empty pipe ends reading instead of waiting again.
    if (stopping) break;
    pollfd waits[2] = {{fd, POLLIN, 0}, {fd_of(stop_), POLLIN, 0}};
    // Waits without a timeout for data or for the eventfd write of stop_and_join; without an
    // eventfd only the stream is watched.
    if (::poll(waits, stop_.valid() ? 2 : 1, -1) < 0 && errno != EINTR) break;
    if (waits[1].revents & POLLIN) stopping = true;
  }
  // The result is stored and running_ lowered under the mutex that finish waits on.
  CapturedStream result = buffer.take();
  std::lock_guard lock(mutex_);
  results_[index] = std::move(result);
  --running_;
  changed_.notify_all();
}

// One write to the eventfd wakes both readers at once. Joining then waits until each has read what
// is buffered and stored its result, and joinable skips threads already joined.
void OutputDrain::stop_and_join() {
  if (stop_.valid()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(fd_of(stop_), &one, sizeof one);
  }
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

// Waits up to grace for both streams to end by themselves, which happens once every holder of a
// write end has exited, then stops any reader still running and joins.
OutputDrain::Outputs OutputDrain::finish(std::chrono::milliseconds grace) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, grace, [&] { return running_ == 0; });
  }
  stop_and_join();
  return Outputs{std::move(results_[0]), std::move(results_[1])};
}

// --- one captured run ------------------------------------------------------------------------------

namespace {

// The largest millisecond count marks a run without a deadline.
constexpr auto kNoTimeLimit = std::chrono::milliseconds::max();

// "5", "0.3": a limit as the seconds a person reads.
std::string seconds_text(std::chrono::milliseconds limit) {
  // Whole seconds, then up to three fraction digits without trailing zeros: 5000 gives "5", 300
  // gives "0.3", 1050 gives "1.05".
  std::string text = std::to_string(limit.count() / 1000);
  if (auto rest = limit.count() % 1000) {
    // Adding 1000 before dropping the first digit keeps leading zeros, so rest 50 gives "1050",
    // then "050", then "05".
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

}  // namespace

// The run is bounded by limit unless it is kNoTimeLimit; stderr is drained with default
// OutputLimits.
Result<CapturedRun> run_captured(const SpawnRequest& request, std::chrono::milliseconds limit, OutputLimits out_limits) {
  auto child = spawn_process(request);
  if (!child) return std::move(child).take_error();
  OutputDrain drain(child->take_stdout(), child->take_stderr(), out_limits, OutputLimits{});
  const bool bounded = limit != kNoTimeLimit;
  // For an unbounded run, deadline is computed but never read.
  const auto deadline = std::chrono::steady_clock::now() + (bounded ? limit : std::chrono::milliseconds(0));
  bool timed_out = false;
  while (true) {
    auto exited = child->has_exited();
    // An error from has_exited also ends the wait; the tree is then killed and reaped as after any
    // other end.
    if (!exited || *exited) break;
    const auto left =
        bounded ? deadline - std::chrono::steady_clock::now() : std::chrono::steady_clock::duration::max();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      timed_out = true;
      break;
    }
    // Rounded up, so a remainder below one millisecond waits 1 ms instead of spinning with 0; each
    // wait is capped at one second.
    const auto step = std::chrono::ceil<std::chrono::milliseconds>(left);
    child->wait_for_exit_or(std::min(step, std::chrono::milliseconds(1000)));
  }
  // Runs even after a normal exit, before the drain finishes, and reaps the child, so reap below
  // only returns the stored status.
  child->kill_tree();
  CapturedRun run;
  run.exit_code = child->reap();
  auto outputs = drain.finish(kDrainGrace);
  // A timed-out run answers only an error, and its exit code and output are dropped.
  if (timed_out)
    return err("'" + request.program + "' did not finish within " + seconds_text(limit) + " s and was stopped");
  // stdout_cut tells the caller that bytes were left out between head and tail.
  run.stdout_cut = outputs.out.omitted > 0;
  run.stdout_text = sanitize_utf8(outputs.out.bytes);
  run.stderr_text = sanitize_utf8(outputs.err.bytes);
  return run;
}

// Runs without a time limit and leaves the stdout limits at the other overload's default.
Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                                 const EnvOverrides& env_overrides, const std::optional<std::string>& path_override) {
  return run_captured(SpawnRequest{program, args, cwd, env_overrides, path_override}, kNoTimeLimit);
}

}  // namespace vellora::platform
