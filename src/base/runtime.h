#pragma once
// The program's threads for commands.
//  - The serial command thread runs the commands that must happen one at a time, in the order
//    they arrived (file commands, settings, the project scope).
//  - The task pool runs the async commands (compilations, exports, server calls, the relay).
//    A task may wait as long as its work takes (the network, a child process, a long read) on
//    its own thread: the pool grows whenever all of its threads are busy, so a task that waits
//    never keeps another command from starting. Threads that have idled for a while leave.
//    Only past a ceiling far above what anyone's clicks reach do tasks queue.
// Both are `ThreadPool`s; the serial one simply has room for one thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellora {

// Runs posted jobs in arrival order on up to `max_threads` threads, starting a thread when a job
// arrives and none is free, and letting a thread go after `idle_limit` without work. A job that
// throws ends the process (callers catch what they can answer).
class ThreadPool {
 public:
  ThreadPool(std::size_t max_threads, std::chrono::milliseconds idle_limit);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> job);
  // Waits until every job posted so far (and every job those post) has run and every thread has
  // left. The pool stays usable: a later post starts threads again.
  void join();

  // Threads alive now (tests).
  std::size_t thread_count();

 private:
  void run_thread();
  void reap(std::vector<std::thread>& finished);

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_limit_;
  std::mutex mutex_;
  std::condition_variable work_;     // a job arrived, or the pool is being joined
  std::condition_variable stopped_;  // a thread left
  std::deque<std::function<void()>> jobs_;
  std::map<std::thread::id, std::thread> running_;
  std::vector<std::thread> finished_;  // threads that left, still to be joined
  std::size_t waiting_ = 0;            // threads waiting for a job
  bool joining_ = false;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `job` on the serial command thread, after every job posted before it.
  template <class F>
  void post_serial(F&& job) {
    serial_.post(std::function<void()>(std::forward<F>(job)));
  }
  // Starts an async command task at once; nothing waits for it.
  template <class F>
  void spawn(F&& task) {
    tasks_.post(std::function<void()>(std::forward<F>(task)));
  }
  // The blocking work of an async task (a child process, a server call, a folder walk). It runs
  // on the task's own thread, which may wait as long as it must: the pool has grown for it.
  template <class F>
  auto blocking(F&& work) -> std::invoke_result_t<F> {
    return std::forward<F>(work)();
  }
  // Waits until every thread has finished its queued work.
  void join();

 private:
  ThreadPool serial_;
  ThreadPool tasks_;
};

}  // namespace vellora
