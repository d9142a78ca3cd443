// A command that throws answers its call with an error text: the program goes on, and a call
// that was answered already is not answered twice.
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

#include "lib/route.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Reply> replies;
};

// Runs `run` as a command of the given kind and returns every answer it gave, once the command
// threads have finished.
std::vector<Reply> answers_of(AppState& app, RunsOn kind, void (*run)(AppState&, CommandRequest&)) {
  auto answers = std::make_shared<Answers>();
  auto request = make_request("probe", "{}", false, [answers](Reply reply) {
    std::lock_guard lock(answers->mutex);
    answers->replies.push_back(std::move(reply));
    answers->changed.notify_all();
  });
  run_route(app, Route{"probe", kind, run}, std::move(request));
  std::unique_lock lock(answers->mutex);
  answers->changed.wait_for(lock, std::chrono::seconds(120), [&] { return !answers->replies.empty(); });
  lock.unlock();
  app.runtime.join();  // nothing further may arrive
  return answers->replies;
}

TEST(DispatchGuard, AnExceptionBecomesTheAnswer) {
  TestApp t;
  struct Case {
    RunsOn kind;
    void (*run)(AppState&, CommandRequest&);
    std::string expected;
  };
  const Case cases[] = {
      {RunsOn::Async, [](AppState&, CommandRequest&) { throw std::bad_alloc(); }, "Command probe failed: out of memory"},
      {RunsOn::Serial, [](AppState&, CommandRequest&) { throw std::runtime_error("boom"); },
       "Command probe failed: boom"},
      {RunsOn::Async, [](AppState&, CommandRequest&) { throw 42; }, "Command probe failed: unknown error"},
      {RunsOn::Async,
       [](AppState&, CommandRequest& request) {
         reply_null(request);
         throw std::runtime_error("after the answer");
       },
       ""},
  };
  for (const auto& c : cases) {
    auto replies = answers_of(t.app, c.kind, c.run);
    ASSERT_EQ(replies.size(), 1u) << c.expected;
    if (c.expected.empty()) {
      EXPECT_TRUE(replies[0].ok);
      EXPECT_EQ(replies[0].body, "null");
    } else {
      EXPECT_EQ(error_of(replies[0]), c.expected);
    }
  }
  // The program goes on: the command threads still answer.
  EXPECT_TRUE(call(t.app, "get_settings").ok);
}

}  // namespace
}  // namespace vellora::test
