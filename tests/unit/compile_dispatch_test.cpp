// The compiler family through the real dispatcher, with stand-in engines found along a test PATH:
// a cancel sent right behind a compile, and engine probes that must not hold back other commands.
#include <future>

#include "lib/route.h"
#include "modules/scope.h"
#include "support/processes.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

using namespace std::chrono_literals;

struct StandInBin {
  TempDir dir;
  ScopedEnv path{"PATH", dir.path().string() + ":/usr/bin:/bin"};
  void add(const std::string& name, const std::string& body) {
    write_text(dir / name, "#!/bin/sh\n" + body);
    fs::permissions(dir / name, fs::perms::owner_all);
  }
};

// Sends a call without waiting for its answer.
std::future<Reply> send(AppState& app, const std::string& name, const std::string& args) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto answer = promise->get_future();
  EXPECT_TRUE(dispatch_command(app, make_request(name, args, false, [promise](Reply r) { promise->set_value(std::move(r)); })));
  return answer;
}

// The page sends both in one turn: the cancel must find the run the compile is about to start,
// every time, and the run must end cancelled instead of running into its time-out.
TEST(CompileDispatch, ACancelSentRightAfterACompileStopsThatRun) {
  StandInBin bin;
  bin.add("pdflatex", "echo started\nexec sleep 600\n");
  TestApp t;
  TempDir project;
  write_text(project / "main.tex", "x");
  ASSERT_TRUE(set_root(t.app.scope, project.path().string()).ok());
  const std::string compile_args =
      R"({"sourcePath":"main.tex","options":{"engine":"pdflatex","synctex":false,"interactionMode":"nonstop"}})";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto compiled = send(t.app, "compile_document", compile_args);
    auto cancelled = send(t.app, "cancel_compile", "{}");
    const Reply cancel = cancelled.get();
    EXPECT_EQ(cancel.body, "true");
    const Json result = value_of(compiled.get());
    EXPECT_EQ(result["cancelled"], true);
    EXPECT_EQ(result["timedOut"], false);
  }
  // With nothing running a cancel finds nothing.
  EXPECT_EQ(call(t.app, "cancel_compile").body, "false");
}

// A pdflatex first on PATH that does not answer its version query: the first screen's commands
// are answered while the probe waits, and the probe itself ends.
TEST(CompileDispatch, AHangingEngineProbeHoldsBackNoOtherCommand) {
  StandInBin bin;
  const fs::path started = bin.dir / "started", release = bin.dir / "release";
  bin.add("pdflatex", "echo $$ > '" + started.string() + "'\nwhile [ ! -e '" + release.string() +
                          "' ]; do sleep 0.05; done\necho 'pdfTeX (Stand-in)'\n");
  TestApp t;
  TempDir project;
  auto detected = send(t.app, "detect_latex_installation", "{}");
  auto compilers = send(t.app, "get_compilers", "{}");
  read_pid(started);
  // Both probes are waiting on the stand-in; everything else is answered meanwhile.
  EXPECT_TRUE(call(t.app, "get_settings").ok);
  EXPECT_EQ(call(t.app, "list_recent_projects").body, "[]");
  EXPECT_TRUE(call(t.app, "open_project", to_json_text(Json{{"path", project.path().string()}})).ok);
  EXPECT_EQ(detected.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(compilers.wait_for(0s), std::future_status::timeout);
  write_text(release, "");
  EXPECT_EQ(value_of(detected.get())["engines"][0]["version"], "pdfTeX (Stand-in)");
  EXPECT_EQ(value_of(compilers.get())[0]["version"], "pdfTeX (Stand-in)");
}

}  // namespace
}  // namespace vellora::test
