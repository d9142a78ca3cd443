#pragma once
// Child processes: started by a bare program name looked up along PATH (the caller may give its
// own PATH, never touching this process's environment), standard input from /dev/null, standard
// output and error through close-on-exec pipes, each child leading a process group of its own.
// Nothing a child starts may outlive it: every child carries a tag in its environment that its
// descendants inherit, this process adopts the orphans among them (become_reaper_of_orphans), and
// killing a child's tree takes down its group, its descendants and every tagged process it left.
// A child gets SIGKILL when the thread that started it ends (so also when this process is killed):
// start children only from a thread that waits for them. Whatever is still running when this
// process ends, in order or killed, is killed by the guardian (guard_started_processes).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/handle.h"

namespace vellora::platform {

// A process id (a pid on Linux).
using ProcessId = std::int64_t;

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

struct SpawnRequest {
  std::string program;                        // bare name, looked up along PATH
  std::vector<std::string> args;              // the arguments after the program name
  std::filesystem::path cwd;                  // empty: this process's working folder
  EnvOverrides env_overrides;                 // set (or replaced) in the child's environment
  std::optional<std::string> path_override;   // the PATH searched and handed to the child
  bool error_output_discarded = false;        // its standard error goes to the null device
};

// The first regular, executable file named `name` in the folders of `path` (this process's PATH
// when not given; the system's default search path when that is unset). A name holding '/' is
// not searched for: it names the file itself.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  const std::optional<std::string>& path = std::nullopt);

// The folders of a list written as the system writes PATH (separated by ':' here), in order; an
// empty entry is an empty path (PATH reads it as the working folder).
std::vector<std::filesystem::path> split_folder_list(std::string_view list);

// Makes this process the parent of every orphaned descendant (instead of the system's first
// process), so that processes which left a child's group and session can still be found and
// reaped. Call it once at start, before any child is started.
void become_reaper_of_orphans();

// Nothing this process starts outlives it, however it ends (closed in order, crashed, killed with
// SIGKILL): makes it the reaper of its orphans and starts a guardian process that, once this one
// has ended, kills every process that its children left. Call it once, first thing at start,
// before any thread exists.
void guard_started_processes();

// A started child: the leader of its own process group, with the read ends of its output pipes.
// Dropping it kills its tree and reaps the child if that has not been done, so no path leaves
// a stray process or a zombie behind.
class ChildProcess {
 public:
  ChildProcess(ProcessId pid, OsHandle out, OsHandle err, OsHandle pidfd, std::string tag)
      : pid_(pid), out_(std::move(out)), err_(std::move(err)), pidfd_(std::move(pidfd)), tag_(std::move(tag)) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  ProcessId pid() const { return pid_; }
  OsHandle take_stdout() { return std::move(out_); }
  OsHandle take_stderr() { return std::move(err_); }

  // Without blocking: whether the child has exited. An exited child stays unreaped (its id, and
  // so its group id, cannot be reused) until reap(). The error is the system's error text.
  Result<bool> has_exited();
  // Sleeps up to `limit`, waking early when the child exits (without a process descriptor from
  // the kernel it sleeps at most 10 ms, so callers loop until has_exited()).
  void wait_for_exit_or(std::chrono::milliseconds limit);
  // SIGKILL to every process of the child's group; failures are ignored.
  void kill_group();
  // Waits for the child to end and collects it: the exit code, or 128 + the signal number.
  int reap();
  // Kills the child, its group, every descendant (wherever it moved: a new group, a new session,
  // adopted by this process) and reaps the child and the descendants this process adopted. Every
  // failure inside is ignored.
  void kill_tree();

 private:
  ProcessId pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  OsHandle out_, err_, pidfd_;
  std::string tag_;  // the value of the environment tag this child's tree carries
};

// Starts the child; the error is the system's error text ("No such file or directory (os error
// 2)" when the program is not found along PATH).
Result<ChildProcess> spawn_process(const SpawnRequest& request);

// How much of one output stream is kept in memory: the first `head` bytes and the last `tail`
// bytes. The stream is read to its end, so the child never blocks on a full pipe; or, with
// `stop_when_full`, until more than `head` bytes came: the stream is then closed, and a writer that
// goes on is ended by the broken pipe.
struct OutputLimits {
  std::size_t head = std::size_t(64) << 20;
  std::size_t tail = 0;
  bool stop_when_full = false;
};

// What was kept of one stream. When the stream was longer than the limits, `omitted` bytes were
// left out at `cut` (the end of the kept head); the kept parts end and start at line breaks
// where one lies near the cut.
struct CapturedStream {
  std::string bytes;
  std::uint64_t omitted = 0;
  std::size_t cut = 0;
};

// Two reader threads that drain a child's standard output and error while the caller waits for
// the child. After the child is gone, finish() joins them within `grace` even when some process
// outside the child's group still holds a pipe open: what arrived by then is kept.
class OutputDrain {
 public:
  OutputDrain(OsHandle out, OsHandle err, OutputLimits out_limits, OutputLimits err_limits);
  ~OutputDrain();
  OutputDrain(const OutputDrain&) = delete;
  OutputDrain& operator=(const OutputDrain&) = delete;

  struct Outputs {
    CapturedStream out, err;
  };
  Outputs finish(std::chrono::milliseconds grace);

 private:
  void read_stream(int index);
  void stop_and_join();

  OsHandle fds_[2];
  OutputLimits limits_[2];
  CapturedStream results_[2];
  OsHandle stop_;  // an eventfd that tells the readers to stop waiting
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
  std::thread threads_[2];
};

// How long finish() waits for pipes that some escaped process still holds.
inline constexpr std::chrono::milliseconds kDrainGrace{2000};

struct CapturedRun {
  int exit_code = 0;          // the exit status; 128 + the signal number when a signal ended it
  std::string stdout_text;    // UTF-8; every invalid sequence replaced by U+FFFD
  std::string stderr_text;
  bool stdout_cut = false;    // more came than the limits kept
};

// How long a helper program we wait for (a version query, a SyncTeX or package lookup) may run.
inline constexpr std::chrono::milliseconds kToolTimeLimit{5000};

// Runs a program to its end, or for at most `limit`, and captures both outputs. The error means
// it could not be started (the system's error text) or did not end in time ("'{program}' did not
// finish within {} s and was stopped"). Whatever the program started is killed once it has ended.
// The program's own helper runs always go through this form, with their limit. `out_limits` bound
// what is kept of standard output (standard error keeps the default).
Result<CapturedRun> run_captured(const SpawnRequest& request, std::chrono::milliseconds limit,
                                 OutputLimits out_limits = {});
// The same without a time limit, for work that takes as long as it takes (whole documents
// compiled by tests and benchmarks).
Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& cwd = {}, const EnvOverrides& env_overrides = {},
                                 const std::optional<std::string>& path_override = std::nullopt);

}  // namespace vellora::platform
