#pragma once
// The program's threads for commands: one serial command thread for the commands that must run
// one at a time in arrival order, worker threads for async command tasks, and a blocking pool
// for the long waits of those tasks (child processes, file collection, ZIP building, network).
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <functional>
#include <future>
#include <type_traits>

namespace vellora {

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `job` on the serial command thread, after every job posted before it.
  template <class F>
  void post_serial(F&& job) {
    asio::post(serial_, std::forward<F>(job));
  }
  // Starts an async command task; nothing waits for it.
  template <class F>
  void spawn(F&& task) {
    asio::post(workers_, std::forward<F>(task));
  }
  // Runs `work` on the blocking pool and waits for its value (called from async tasks).
  template <class F>
  auto blocking(F&& work) -> std::invoke_result_t<F> {
    using T = std::invoke_result_t<F>;
    std::packaged_task<T()> job(std::forward<F>(work));
    auto done = job.get_future();
    asio::post(blocking_, std::move(job));
    return done.get();
  }
  // Waits until every thread has finished its queued work.
  void join();

 private:
  asio::thread_pool serial_{1};
  asio::thread_pool workers_{4};
  asio::thread_pool blocking_{16};
};

}  // namespace vellora
