#pragma once
// One running instance per user: a lock file and a Unix socket in the user's runtime folder. A
// later start hands its argument list and working folder to the running instance over the socket.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/handle.h"

namespace vellora::platform {

struct HandOver {
  std::vector<std::string> argv;
  std::string cwd;
  // The later start's startup-notification or activation token, which lets the running instance
  // take the foreground ("" when the launcher gave none).
  std::string activation_token;
};

// The per-user folder of the lock and the socket: $XDG_RUNTIME_DIR when it is a folder of this
// user closed to others, else "<identifier>" in the user's cache folder ($XDG_CACHE_HOME, by default
// ~/.cache), created with mode 0700 and checked: a folder that only this user can make, so no
// other user can take its name first.
Result<std::filesystem::path> instance_dir(const std::string& identifier);

class SingleInstance {
 public:
  // Takes the lock. `primary()` tells whether this process is the running instance; then it
  // listens on the socket (`listen_handle()`).
  static Result<SingleInstance> acquire(const std::string& identifier);

  SingleInstance(SingleInstance&& other) noexcept = default;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  bool primary() const { return listen_.valid(); }
  // What an event loop watches for a later start's connection.
  OsHandle::Native listen_handle() const { return listen_.native(); }
  const std::filesystem::path& socket_path() const { return socket_path_; }

  // In a later start: hands the arguments over, waiting up to about a second for the running
  // instance to answer and up to ten seconds for it to take them.
  Status hand_over(const HandOver& hand_over) const;

  // In the running instance, when `listen_handle()` is readable: accepts one hand-over. Connections
  // from another user are refused.
  Result<HandOver> accept_hand_over() const;

 private:
  SingleInstance(OsHandle lock, OsHandle listen, std::filesystem::path socket_path)
      : lock_(std::move(lock)), listen_(std::move(listen)), socket_path_(std::move(socket_path)) {}
  OsHandle lock_;
  OsHandle listen_;
  std::filesystem::path socket_path_;
};

}  // namespace vellora::platform
