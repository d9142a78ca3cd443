// The command threads: the serial thread keeps arrival order, the task pool grows while its
// tasks wait, and a silent server holds no other command back.
#include <condition_variable>
#include <future>
#include <mutex>

#include "base/runtime.h"
#include "commands/cloud_connection.h"
#include "server/stand_in.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

using namespace std::chrono_literals;

// Counts arrivals and lets every one through once `expected` have arrived.
class Gate {
 public:
  explicit Gate(int expected) : expected_(expected) {}
  // False when the others did not all arrive within `limit` (never hit when the pool works).
  bool arrive_and_wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    ++arrived_;
    all_.notify_all();
    return all_.wait_for(lock, limit, [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_;
  int arrived_ = 0;
  const int expected_;
};

TEST(ThreadPool, TasksThatWaitForEachOtherAllRun) {
  // Twenty tasks, each waiting until all twenty run at once: a pool of a fixed handful of threads
  // would leave most of them queued behind the waiting ones.
  constexpr int kTasks = 20;
  ThreadPool pool(256, 10s);
  Gate gate(kTasks);
  std::atomic<int> passed{0};
  for (int i = 0; i < kTasks; ++i)
    pool.post([&] {
      if (gate.arrive_and_wait(120s)) ++passed;
    });
  pool.join();
  EXPECT_EQ(passed, kTasks);
  EXPECT_EQ(pool.thread_count(), 0u);
}

TEST(ThreadPool, OneThreadKeepsArrivalOrderAndTheCeilingHolds) {
  ThreadPool serial(1, 10s);
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<std::size_t> most_threads{0};
  for (int i = 0; i < 200; ++i)
    serial.post([&, i] {
      most_threads = std::max(most_threads.load(), serial.thread_count());
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
  serial.join();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(most_threads, 1u);

  // Usable again after a join; an idle thread leaves on its own.
  ThreadPool brief(4, 50ms);
  std::promise<void> ran;
  brief.post([&] { ran.set_value(); });
  ran.get_future().wait();
  for (int i = 0; i < 200 && brief.thread_count() > 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(brief.thread_count(), 0u);
}

// Four calls to a server that accepts and never answers, then a package check and a compile:
// both answer while the four still wait. (Were the waits holding the task threads, the two
// would answer only after the four time out.)
TEST(Runtime, SilentServerCallsHoldNoOtherCommand) {
  TestApp t;
  StandIn server;  // stops first, which ends its held connections
  const CloudClientSettings saved = cloud_client_settings();
  CloudClientSettings slow = saved;
  slow.check_timeout = 30s;
  set_cloud_client_settings_for_tests(slow);
  server.script(Json{{"path", "/v1/health"}, {"action", "hang"}, {"times", 4}});

  std::vector<std::shared_ptr<std::promise<Reply>>> silent;
  for (int i = 0; i < 4; ++i) {
    auto answered = std::make_shared<std::promise<Reply>>();
    silent.push_back(answered);
    auto request = make_request("server_health", to_json_text(Json{{"url", server.url()}}), false,
                                [answered](Reply r) { answered->set_value(std::move(r)); });
    ASSERT_TRUE(dispatch_command(t.app, std::move(request)));
  }
  // The four requests have reached the server before the other commands are sent.
  for (int i = 0; i < 600 && server.requests().size() < 4; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(server.requests().size(), 4u);

  const Reply packages = call(t.app, "check_latex_packages", R"({"names":[]})");
  const Reply compile = call(t.app, "compile_document",
                             R"({"sourcePath":"main.tex",
                                 "options":{"engine":"pdflatex","synctex":true,"interactionMode":"nonstop"}})");
  EXPECT_EQ(packages.body, "[]");
  EXPECT_EQ(error_of(compile), "No project is open");
  for (auto& answered : silent)
    EXPECT_EQ(answered->get_future().wait_for(0s), std::future_status::timeout) << "a silent call answered first";
  set_cloud_client_settings_for_tests(saved);
}

}  // namespace
}  // namespace vellora::test
