// The process runner, with small shell scripts standing in for real programs on a test PATH.
#include "platform/process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "support/processes.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

using namespace std::chrono_literals;
using platform::run_captured;

TEST(ProcessRunner, CapturesBothStreamsExitCodeWorkingFolderAndEnvironment) {
  StandIns bin;
  bin.add("tool",
          "echo \"out $1 $2\"\n"
          "echo \"err $GREETING\" >&2\n"
          "pwd\n"
          "printf 'bad \\377 byte'\n"
          "exit 3\n");
  TempDir work;
  auto run = run_captured("tool", {"a b", "c"}, work.path(), {{"GREETING", "salut"}}, bin.path());
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->stdout_text, "out a b c\n" + work.path().string() + "\nbad \xEF\xBF\xBD byte");
  EXPECT_EQ(run->stderr_text, "err salut\n");
}

TEST(ProcessRunner, TestPathIsSearchedWithoutChangingOurOwn) {
  StandIns bin;
  bin.add("vellora-only-here", "echo \"$PATH\"\n");
  const std::string before = std::getenv("PATH") ? std::getenv("PATH") : "";
  auto run = run_captured("vellora-only-here", {}, {}, {}, bin.path());
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_text, bin.path() + "\n");  // the child sees the PATH it was found by
  EXPECT_EQ(std::getenv("PATH") ? std::string(std::getenv("PATH")) : "", before);
  // Without the test PATH the program does not exist.
  EXPECT_EQ(run_captured("vellora-only-here", {}).error(), "No such file or directory (os error 2)");
}

TEST(ProcessRunner, ProgramSearchNeedsAnExecutableRegularFile) {
  StandIns bin;
  write_text(bin.dir / "plain", "#!/bin/sh\necho hi\n");  // not executable
  fs::create_directories(bin.dir / "folder");
  EXPECT_FALSE(platform::find_program("plain", bin.path()).has_value());
  EXPECT_FALSE(platform::find_program("folder", bin.path()).has_value());
  EXPECT_FALSE(platform::find_program("", bin.path()).has_value());
  EXPECT_EQ(run_captured("plain", {}, {}, {}, bin.path()).error(), "No such file or directory (os error 2)");
  bin.add("plain2", "echo hi\n");
  EXPECT_EQ(platform::find_program("plain2", bin.path()), bin.dir / "plain2");
  // A missing working folder is the system's error.
  EXPECT_EQ(run_captured("plain2", {}, bin.dir / "nope", {}, bin.path()).error(),
            "No such file or directory (os error 2)");
}

TEST(ProcessRunner, StandardInputIsTheNullDevice) {
  auto run = run_captured("cat", {});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_text, "");
  EXPECT_EQ(run->exit_code, 0);
}

TEST(ProcessRunner, ASignalEndingTheProgramGivesItsNumberAbove128) {
  auto run = run_captured("sh", {"-c", "kill -TERM $$"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 128 + SIGTERM);
}

TEST(ProcessRunner, GrandchildHoldingThePipesInTheGroupIsKilled) {
  StandIns bin;
  TempDir work;
  bin.add("leaver", "sleep 60 &\necho $! > \"$1\"\necho done\n");
  auto started = std::chrono::steady_clock::now();
  auto run = run_captured("leaver", {(work / "pid").string()}, {}, {}, bin.path());
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(run->stdout_text, "done\n");
  EXPECT_TRUE(gone_within(read_pid(work / "pid"), 30s));
}

TEST(ProcessRunner, EscapedGrandchildHoldingThePipesDelaysOnlyByTheGrace) {
  StandIns bin;
  TempDir work;
  // setsid leaves our process group: killing the group cannot reach it, so only the bounded
  // wait for the readers ends the run.
  bin.add("escaper",
          "setsid sh -c 'echo $$ > \"$0\"; echo late; exec sleep 60' \"$1\" &\n"
          "while [ ! -s \"$1\" ]; do sleep 0.01; done\necho early\n");
  auto started = std::chrono::steady_clock::now();
  auto run = run_captured("escaper", {(work / "pid").string()}, {}, {}, bin.path());
  auto took = std::chrono::steady_clock::now() - started;
  pid_t escaped = read_pid(work / "pid");
  ::kill(escaped, SIGKILL);
  ASSERT_TRUE(run.ok()) << run.error();
  // The escaped child sleeps for a minute: a run that waited for it would take that long. The
  // bound leaves a slow machine room beyond the grace.
  EXPECT_LT(took, platform::kDrainGrace + 25s);
  EXPECT_NE(run->stdout_text.find("early\n"), std::string::npos) << run->stdout_text;
}

TEST(ProcessRunner, KillTreeTakesTheWholeGroupDown) {
  StandIns bin;
  TempDir work;
  bin.add("tree", "sleep 60 &\necho $! > \"$1\"\nwhile :; do sleep 1; done\n");
  auto child = platform::spawn_process({"tree", {(work / "pid").string()}, {}, {}, bin.path()});
  ASSERT_TRUE(child.ok()) << child.error();
  pid_t grandchild = read_pid(work / "pid");
  auto exited = child->has_exited();
  ASSERT_TRUE(exited.ok());
  EXPECT_FALSE(*exited);
  child->kill_tree();
  EXPECT_TRUE(gone_within(grandchild, 30s));
  EXPECT_FALSE(process_alive(child->pid()));
}

TEST(ProcessRunner, DroppingAChildKillsItsGroup) {
  StandIns bin;
  TempDir work;
  bin.add("stubborn", "trap '' TERM\necho $$ > \"$1\"\nwhile :; do sleep 1; done\n");
  pid_t pid;
  {
    auto child = platform::spawn_process({"stubborn", {(work / "pid").string()}, {}, {}, bin.path()});
    ASSERT_TRUE(child.ok()) << child.error();
    pid = read_pid(work / "pid");
  }
  EXPECT_FALSE(process_alive(pid));
}

TEST(ProcessRunner, LongOutputKeepsItsHeadAndTailAtLineBreaks) {
  auto child = platform::spawn_process({"seq", {"1", "100000"}, {}, {}, std::nullopt});
  ASSERT_TRUE(child.ok()) << child.error();
  platform::OutputDrain drain(child->take_stdout(), child->take_stderr(), {1000, 100}, {});
  child->reap();
  auto outputs = drain.finish(platform::kDrainGrace);
  const auto& out = outputs.out;
  // seq 1 100000 prints 588895 bytes.
  EXPECT_EQ(out.bytes.size() + out.omitted, 588895u);
  EXPECT_EQ(out.bytes.rfind("1\n2\n3\n", 0), 0u);
  EXPECT_EQ(out.bytes.substr(out.bytes.size() - 7), "100000\n");
  EXPECT_LE(out.cut, 1000u);
  EXPECT_EQ(out.bytes[out.cut - 1], '\n');
  // The tail starts with a whole line.
  EXPECT_NE(out.bytes.substr(out.cut).find("\n"), std::string::npos);
  EXPECT_EQ(out.bytes.substr(out.cut, 6).find_first_not_of("0123456789"), 5u) << out.bytes.substr(out.cut, 20);
}

// A helper whose output is of no use past a bound is stopped there: its next write breaks the
// pipe (a program that would write without end cannot keep its reader busy), and what it writes
// on its error output may go to the null device unread.
TEST(ProcessRunner, OutputPastItsBoundStopsTheProgramWhenAsked) {
  StandIns bin;
  // Writes to its error output, then floods its standard output for ever.
  bin.add("flood", "echo warning >&2\nexec yes 0123456789\n");
  const platform::SpawnRequest flood{"flood", {}, {}, {}, bin.path()};
  auto run = run_captured(flood, 60s, platform::OutputLimits{1 << 20, 0, true});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(run->stdout_cut);
  EXPECT_EQ(run->exit_code, 128 + SIGPIPE);
  EXPECT_LE(run->stdout_text.size(), std::size_t{1} << 20);
  EXPECT_EQ(run->stdout_text.substr(0, 11), "0123456789\n");
  EXPECT_EQ(run->stderr_text, "warning\n");

  platform::SpawnRequest quiet{"flood", {}, {}, {}, bin.path()};
  quiet.error_output_discarded = true;
  bin.add("flood", "echo warning >&2\necho fine\n");
  run = run_captured(quiet, 60s, platform::OutputLimits{1 << 20, 0, true});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_text, "fine\n");
  EXPECT_FALSE(run->stdout_cut);
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->stderr_text, "");
}

// Gone for good: not running, and not left as a zombie for us to collect either.
bool reaped(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

bool reaped_within(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!reaped(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(ProcessRunner, AProgramPastItsTimeLimitIsStoppedWithWhatItStarted) {
  StandIns bin;
  TempDir work;
  ::mkfifo((work / "pipe").c_str(), 0600);
  // Waits on a named pipe nobody writes, as a tool handed a pipe for its data file would.
  bin.add("stuck", "sleep 600 &\necho $! > \"$1\"\necho $$ > \"$2\"\nexec cat \"$3\"\n");
  auto run = run_captured(
      platform::SpawnRequest{"stuck", {(work / "child").string(), (work / "self").string(), (work / "pipe").string()},
                             {}, {}, bin.path()},
      300ms);
  EXPECT_EQ(run.error(), "'stuck' did not finish within 0.3 s and was stopped");
  EXPECT_TRUE(reaped(read_pid(work / "self")));
  EXPECT_TRUE(gone_within(read_pid(work / "child"), 30s));

  // Within its limit a program runs as ever.
  bin.add("quick", "echo fine\n");
  auto quick = run_captured(platform::SpawnRequest{"quick", {}, {}, {}, bin.path()}, 60s);
  ASSERT_TRUE(quick.ok()) << quick.error();
  EXPECT_EQ(quick->stdout_text, "fine\n");
}

// Descendants that leave the group and the session, each in its own way, and a parent that is
// gone before them: none survives its run, whether the run ends on its own or is killed.
TEST(ProcessRunner, DescendantsThatLeftGroupAndSessionDieWithTheirRun) {
  platform::become_reaper_of_orphans();
  StandIns bin;
  const char* kEscapers =
      // a new session, its parent still alive
      "setsid sh -c 'echo $$ > \"$0/a\"; exec sleep 600' \"$1\" &\n"
      // a new session whose parent has ended: adopted by us
      "( setsid sh -c 'echo $$ > \"$0/b\"; exec sleep 600' \"$1\" & )\n"
      // only a new group, its parent ended
      "( sh -c 'echo $$ > \"$0/c\"; set -m; sleep 600 & echo $! > \"$0/d\"; wait' \"$1\" & )\n"
      "while [ ! -s \"$1/a\" ] || [ ! -s \"$1/b\" ] || [ ! -s \"$1/d\" ]; do sleep 0.01; done\n";
  bin.add("ends", std::string(kEscapers) + "echo ended\n");
  bin.add("runs", std::string(kEscapers) + "echo running\nexec sleep 600\n");
  for (const char* program : {"ends", "runs"}) {
    SCOPED_TRACE(program);
    TempDir work;
    auto child = platform::spawn_process({program, {work.path().string()}, {}, {}, bin.path()});
    ASSERT_TRUE(child.ok()) << child.error();
    std::vector<pid_t> escaped;
    for (const char* name : {"a", "b", "c", "d"}) escaped.push_back(read_pid(work / name));
    if (std::string(program) == "ends") {
      for (int i = 0; i < 500 && !*child->has_exited(); ++i) std::this_thread::sleep_for(10ms);
      ASSERT_TRUE(*child->has_exited());
    }
    child->kill_tree();
    for (pid_t pid : escaped) {
      EXPECT_TRUE(gone_within(pid, 30s)) << pid;
      EXPECT_TRUE(reaped_within(pid, 5s)) << pid << " left as a zombie";
    }
  }
}

// The processes that carry `marker` in their environment (zombies show none).
std::vector<pid_t> processes_marked(const std::string& marker) {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string env = read_text(entry.path() / "environ");
    if (env.find(marker) != std::string::npos) out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

// What the system says of each process, for a failure message.
std::string stat_lines(const std::vector<pid_t>& pids) {
  std::string out;
  for (pid_t pid : pids) out += read_text("/proc/" + std::to_string(pid) + "/stat") + "\n";
  return out;
}

// This process's children that are zombies nobody collected.
std::vector<pid_t> our_zombies() {
  std::vector<pid_t> out;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::istringstream children(read_text(task.path() / "children"));
    for (pid_t pid; children >> pid;)
      if (!process_alive(pid) && fs::exists("/proc/" + std::to_string(pid))) out.push_back(pid);
  }
  return out;
}

// A tree that keeps starting processes while it is killed, each of which leaves the session at
// once and replaces itself with another program: when the kill returns, nothing of it runs and
// nothing is left for us to collect. Repeated, because each way out is a narrow window (a process
// forking just as it is stopped, one that shows no environment while it starts its program).
TEST(ProcessRunner, ATreeThatKeepsForkingIsKilledWhole) {
  platform::become_reaper_of_orphans();
  StandIns bin;
  bin.add("storm",
          "n=0\n"
          "while [ $n -lt 30 ]; do\n"
          "  setsid sh -c 'exec sleep 600' &\n"
          "  ( setsid sh -c 'exec sleep 600' & )\n"
          "  n=$((n + 1)); [ $n = 3 ] && : > \"$1/ready\"\n"
          "done\n");
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    TempDir work;
    const std::string marker = "VELLORA_TEST_STORM=" + std::to_string(::getpid()) + "-" + std::to_string(round);
    auto child = platform::spawn_process(
        {"storm", {work.path().string()}, {}, {{"VELLORA_TEST_STORM", marker.substr(marker.find('=') + 1)}}, bin.path()});
    ASSERT_TRUE(child.ok()) << child.error();
    while (!fs::exists(work / "ready") && !*child->has_exited()) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(fs::exists(work / "ready"));
    child->kill_tree();
    const auto survivors = processes_marked(marker);
    EXPECT_EQ(survivors, std::vector<pid_t>{}) << stat_lines(survivors);
    const auto zombies = our_zombies();
    EXPECT_EQ(zombies, std::vector<pid_t>{}) << stat_lines(zombies);
    for (pid_t pid : survivors) ::kill(pid, SIGKILL);
  }
}

// A killed program leaves no child running: the child gets SIGKILL when its parent dies.
TEST(ProcessRunner, ChildDiesWithTheProgramThatStartedIt) {
  StandIns bin;
  TempDir work;
  bin.add("engine", "echo $$ > \"$1\"\nexec sleep 600\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // The stand-in for our program: starts the engine, says so, and waits to be killed.
    auto child = platform::spawn_process({"engine", {(work / "engine").string()}, {}, {}, bin.path()});
    char done = child.ok() ? 'y' : 'n';
    [[maybe_unused]] auto w = ::write(ready[1], &done, 1);
    while (true) ::pause();
  }
  ::close(ready[1]);
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(done, 'y');
  const pid_t engine = read_pid(work / "engine");
  EXPECT_TRUE(process_alive(engine));
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  EXPECT_TRUE(gone_within(engine, 30s));
  if (process_alive(engine)) ::kill(engine, SIGKILL);
}

}  // namespace
}  // namespace vellora::test
