// Holding a command in the middle of reading one file, to see what else is answered meanwhile.
#pragma once

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "platform/file_faults.h"
#include "support/test_app.h"

namespace vellora::test {

// While alive, a read of the file `name` at `offset` waits, from the moment it is reached, until
// let_go() (or the end of the hold).
class HeldRead {
 public:
  HeldRead(std::string name, std::uint64_t offset)
      : faults_([this, name = std::move(name), offset](const platform::FileCallSite& site)
                    -> std::optional<platform::SimulatedFault> {
          if (site.call != platform::FileCall::Read || site.name != name || site.offset != offset) return std::nullopt;
          std::unique_lock lock(mutex_);
          reached_ = true;
          changed_.notify_all();
          changed_.wait(lock, [&] { return let_go_; });
          return std::nullopt;
        }) {}
  ~HeldRead() { let_go(); }

  void wait_until_reached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reached_; });
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    let_go_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false, let_go_ = false;
  platform::ScopedFileFaults faults_;
};

// What the file commands of the open project answered while `command` was held by `hold`, and
// then the command's own answer.
struct AnsweredMeanwhile {
  Reply exists, read, saved;  // file_exists, read_file and write_file of main.tex ("saved")
  bool still_held = false;    // the command had not answered by then
  Reply answer;
};

inline AnsweredMeanwhile answered_while_held(AppState& app, HeldRead& hold, const std::string& command,
                                             const std::string& args_json) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto answer = promise->get_future();
  AnsweredMeanwhile out;
  if (!dispatch_command(app, make_request(command, args_json, false,
                                          [promise](Reply reply) { promise->set_value(std::move(reply)); }))) {
    ADD_FAILURE() << command << " is not a command";
    return out;
  }
  hold.wait_until_reached();
  // Each of these would wait for the command if it held their thread: a generous bound ends the wait.
  const auto bound = std::chrono::seconds(60);
  out.exists = call(app, "file_exists", Json{{"path", "main.tex"}}.dump(), bound);
  out.read = call(app, "read_file", Json{{"path", "main.tex"}}.dump(), bound);
  out.saved = call(app, "write_file", Json{{"path", "main.tex"}, {"content", "saved"}}.dump(), bound);
  out.still_held = answer.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
  hold.let_go();
  out.answer = answer.get();
  return out;
}

}  // namespace vellora::test
