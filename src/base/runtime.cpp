#include "base/runtime.h"

namespace vellora {
namespace {

// Far above what one person's clicks can keep busy; past it, tasks queue.
constexpr std::size_t kMaxTaskThreads = 256;
constexpr std::chrono::milliseconds kIdleLimit{10'000};

}  // namespace

ThreadPool::ThreadPool(std::size_t max_threads, std::chrono::milliseconds idle_limit)
    : max_threads_(max_threads < 1 ? 1 : max_threads), idle_limit_(idle_limit) {}

ThreadPool::~ThreadPool() { join(); }

void ThreadPool::post(std::function<void()> job) {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // Every queued job needs a waiting thread of its own; a thread that was woken but has not
    // yet taken its job still counts as waiting, so two quick posts never share one.
    if (jobs_.size() > waiting_ && running_.size() < max_threads_) {
      std::thread thread(&ThreadPool::run_thread, this);
      const auto id = thread.get_id();
      running_.emplace(id, std::move(thread));
    } else {
      work_.notify_one();
    }
    finished.swap(finished_);
  }
  reap(finished);
}

void ThreadPool::run_thread() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (!jobs_.empty()) {
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // the job's captures go before the lock is taken again
      lock.lock();
      continue;
    }
    if (joining_) break;
    ++waiting_;
    const bool woken = work_.wait_for(lock, idle_limit_, [&] { return !jobs_.empty() || joining_; });
    --waiting_;
    if (!woken) break;  // idle too long
  }
  // Leave: hand our own handle to whoever joins next (a thread cannot join itself).
  auto self = running_.extract(std::this_thread::get_id());
  finished_.push_back(std::move(self.mapped()));
  stopped_.notify_all();
}

void ThreadPool::reap(std::vector<std::thread>& finished) {
  for (auto& thread : finished) thread.join();  // each has left its loop; this ends at once
  finished.clear();
}

void ThreadPool::join() {
  std::vector<std::thread> finished;
  {
    std::unique_lock lock(mutex_);
    joining_ = true;
    work_.notify_all();
    stopped_.wait(lock, [&] { return running_.empty(); });
    joining_ = false;
    finished.swap(finished_);
  }
  reap(finished);
}

std::size_t ThreadPool::thread_count() {
  std::lock_guard lock(mutex_);
  return running_.size();
}

Runtime::Runtime() : serial_(1, kIdleLimit), tasks_(kMaxTaskThreads, kIdleLimit) {}

Runtime::~Runtime() { join(); }

void Runtime::join() {
  serial_.join();
  tasks_.join();
}

}  // namespace vellora
