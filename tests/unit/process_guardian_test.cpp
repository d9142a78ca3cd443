// Nothing the program starts outlives it: a stand-in for the program (a forked copy of this test,
// with the guardian started as the program starts it) runs stand-in engines and helper programs
// that start processes of every kind, and then ends, killed or in order.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/processes.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

using namespace std::chrono_literals;

// A stand-in engine that leaves behind, besides itself: a plain background child, a grandchild
// under a shell that waits, an orphan in its group, an orphan in a session of its own, and a
// child that dropped the environment it inherited but stayed in the group. Each writes its id
// into the folder given as its first argument, under a name of its own.
constexpr const char* kTreeScript =
    "d=$1\n"
    "sleep 600 & echo $! > \"$d/background\"\n"
    "sh -c 'echo $$ > \"$0/waiting\"; sleep 600 & echo $! > \"$0/grandchild\"; wait' \"$d\" &\n"
    "( sh -c 'echo $$ > \"$0/orphan\"; exec sleep 600' \"$d\" & )\n"
    "( setsid sh -c 'echo $$ > \"$0/session\"; exec sleep 600' \"$d\" & )\n"
    "env -u VELLORA_PROCESS_TREE sh -c 'echo $$ > \"$0/untagged\"; exec sleep 600' \"$d\" &\n"
    "echo $$ > \"$d/self\"\n"
    "exec sleep 600\n";
constexpr const char* kTreeNames[] = {"self", "background", "waiting", "grandchild", "orphan", "session", "untagged"};

// The ids the stand-ins of one tree wrote into `folder`, waiting for all of them as long as a
// loaded machine may need.
std::vector<pid_t> tree_pids(const fs::path& folder) {
  std::vector<pid_t> pids;
  for (const char* name : kTreeNames) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (read_text(folder / name).find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    const std::string text = read_text(folder / name);
    EXPECT_FALSE(text.empty()) << name << " never started";
    if (!text.empty()) pids.push_back(static_cast<pid_t>(std::stol(text)));
  }
  return pids;
}

// The ids among `pids` still running once every one has had time to end (a killed process ends
// at once; the bound only stops a failing test from waiting for ever). Survivors are killed.
std::vector<pid_t> survivors(const std::vector<pid_t>& pids) {
  std::vector<pid_t> left = pids;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
    std::erase_if(left, [](pid_t pid) { return !process_alive(pid); });
    if (!left.empty()) std::this_thread::sleep_for(10ms);
  }
  for (pid_t pid : left) ::kill(pid, SIGKILL);
  // Those this test process adopted (it may be a reaper of orphans) are collected here.
  for (pid_t pid : pids) ::waitpid(pid, nullptr, WNOHANG);
  return left;
}

// Forks the stand-in for the program: it starts the guardian as the program does, runs `work`,
// says so on a pipe, and then waits for a byte on another before it calls exit().
struct Program {
  pid_t pid = -1;
  int ready = -1, go = -1;

  explicit Program(const std::function<void()>& work) {
    int ready_pipe[2], go_pipe[2];
    EXPECT_EQ(::pipe(ready_pipe), 0);
    EXPECT_EQ(::pipe(go_pipe), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(ready_pipe[0]);
      ::close(go_pipe[1]);
      platform::guard_started_processes();
      work();
      char byte = 'y';
      [[maybe_unused]] auto w = ::write(ready_pipe[1], &byte, 1);
      [[maybe_unused]] auto r = ::read(go_pipe[0], &byte, 1);
      std::exit(0);
    }
    ::close(ready_pipe[1]);
    ::close(go_pipe[0]);
    ready = ready_pipe[0];
    go = go_pipe[1];
  }
  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(ready);
    ::close(go);
  }

  bool started() {
    char byte = 0;
    return ::read(ready, &byte, 1) == 1;
  }
  void kill_hard() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  void exit_in_order() {
    char byte = 'x';
    EXPECT_EQ(::write(go, &byte, 1), 1);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

TEST(ProcessGuardian, AKilledProgramLeavesNothingOfACompilationRunning) {
  StandIns bin;
  bin.add("engine", kTreeScript);
  TempDir work;
  Program program([&] {
    // The compilation's thread keeps its child: the child ends with that thread.
    static std::optional<platform::ChildProcess> engine;
    auto child = platform::spawn_process({"engine", {work.path().string()}, {}, {}, bin.path()});
    if (child) engine.emplace(std::move(*child));
  });
  ASSERT_TRUE(program.started());
  const auto pids = tree_pids(work.path());
  ASSERT_EQ(pids.size(), std::size(kTreeNames));
  for (pid_t pid : pids) EXPECT_TRUE(process_alive(pid)) << pid;
  program.kill_hard();
  EXPECT_EQ(survivors(pids), std::vector<pid_t>{});
}

// Closing the program while helper programs hang (version probes past their time yet within
// their limit) ends them with everything they started, as killing it does.
TEST(ProcessGuardian, AProgramThatEndsInOrderLeavesNoHangingProbeBehind) {
  StandIns bin;
  bin.add("probe", kTreeScript);
  TempDir work;
  const std::vector<fs::path> folders = {work / "1", work / "2", work / "3"};
  for (const auto& folder : folders) fs::create_directories(folder);
  Program program([&] {
    for (const auto& folder : folders)
      std::thread([&bin, folder] {
        (void)platform::run_captured(platform::SpawnRequest{"probe", {folder.string()}, {}, {}, bin.path()}, 600s);
      }).detach();
  });
  ASSERT_TRUE(program.started());
  std::vector<pid_t> pids;
  for (const auto& folder : folders)
    for (pid_t pid : tree_pids(folder)) pids.push_back(pid);
  ASSERT_EQ(pids.size(), 3 * std::size(kTreeNames));
  program.exit_in_order();
  EXPECT_EQ(survivors(pids), std::vector<pid_t>{});
}

}  // namespace
}  // namespace vellora::test
