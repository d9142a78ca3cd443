/*
 * Keeps one running instance per user by taking an exclusive flock on a lock file, and the holder
 * listens on a Unix socket beside it. A later start that finds the lock taken gets a
 * SingleInstance with no listening handle, and sends its HandOver to that socket. hand_over and
 * accept_hand_over are the two ends of one connection. The sender writes NUL-ended fields, shuts
 * down its writing side, and waits for a one-byte answer. The receiver reads to end of data and
 * sends that byte only after decoding succeeded. Both ends refuse a peer whose SO_PEERCRED uid
 * differs from their own.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/os_error.h"
#include "platform/folders.h"

namespace vellora::platform {
namespace {

// 1 MiB. The receiver stops reading once its data passes this size and rejects the hand-over.
constexpr size_t kMaxHandOverBytes = 1 << 20;

// A folder of this user that nobody else can enter.
bool private_folder(const std::filesystem::path& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a private folder fails S_ISDIR. A mode
  // with all 077 bits clear gives group and others no access.
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

Status send_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // With MSG_NOSIGNAL, a peer that has closed makes send fail with EPIPE instead of raising
    // SIGPIPE in this process.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error_text());
    }
    sent += static_cast<size_t>(n);
  }
  return ok_status();
}

void set_timeout(int fd, int option, std::chrono::milliseconds limit) {
  // Splits milliseconds into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs.
  timeval tv{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return std::nullopt;
  return cred.uid;
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and its NUL, so a path exactly as long as the array is refused.
  if (path.native().size() >= sizeof(address.sun_path)) return err("socket path too long: " + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

// The hand-over on the wire: the activation token, the working folder, then each argument, each
// ended by a NUL byte.
std::string encode(const HandOver& hand_over) {
  // The empty token, cwd "/home" and argv {"a"} give "\0/home\0a\0".
  std::string data = hand_over.activation_token;
  data.push_back('\0');
  data += hand_over.cwd;
  data.push_back('\0');
  for (const auto& arg : hand_over.argv) {
    data += arg;
    data.push_back('\0');
  }
  return data;
}

Result<HandOver> decode(const std::string& data) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Every field must end with a NUL, and bytes after the last NUL are refused as truncated.
  // "\0/home\0a\0" gives the parts "", "/home" and "a", while empty data gives no parts and fails
  // below.
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) return err("truncated hand-over");
    parts.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  if (parts.size() < 2) return err("incomplete hand-over");
  HandOver out;
  out.activation_token = parts[0];
  out.cwd = parts[1];
  out.argv.assign(parts.begin() + 2, parts.end());
  return out;
}

}  // namespace

Result<std::filesystem::path> instance_dir(const std::string& identifier) {
  // The runtime folder is used only when it is an absolute path and passes private_folder.
  // Otherwise the cache fallback is used.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (private_folder(runtime)) return std::filesystem::path(runtime);
  }
  auto cache = cache_dir();
  if (!cache) return err("Failed to find the cache folder: " + cache.error());
  // A new cache folder is made private, as the XDG rules ask.
  std::error_code ec;
  // Errors here are ignored. A parent that could not be made shows up as the mkdir failure below.
  std::filesystem::create_directories(cache->parent_path(), ec);
  if (::mkdir(cache->c_str(), 0700) != 0 && errno != EEXIST)
    return err("Failed to create '" + cache->string() + "': " + last_os_error_text());
  const std::filesystem::path fallback = *cache / identifier;
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
    return err("Failed to create '" + fallback.string() + "': " + last_os_error_text());
  // EEXIST was accepted above, so a folder that already existed is checked here for owner and
  // mode.
  if (!private_folder(fallback)) return err("'" + fallback.string() + "' is not a private folder of this user");
  return fallback;
}

Result<SingleInstance> SingleInstance::acquire(const std::string& identifier) {
  auto dir = instance_dir(identifier);
  if (!dir) return std::move(dir).take_error();
  std::filesystem::path lock_path = *dir / (identifier + ".lock");
  std::filesystem::path socket_path = *dir / (identifier + ".sock");

  // O_NOFOLLOW makes the open fail when a symbolic link sits at the lock's name.
  OsHandle lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return err("Failed to open '" + lock_path.string() + "': " + last_os_error_text());
  if (::flock(static_cast<int>(lock.native()), LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means another process holds the lock. Any other error is a real failure.
    if (errno != EWOULDBLOCK) return err("Failed to lock '" + lock_path.string() + "': " + last_os_error_text());
    // Another instance runs: this start only hands over.
    return SingleInstance(std::move(lock), OsHandle(), socket_path);
  }

  auto address = socket_address(socket_path);
  if (!address) return std::move(address).take_error();
  ::unlink(socket_path.c_str());  // left behind by an instance that ended abruptly; we hold the lock
  // Non-blocking, so accept4 returns EAGAIN rather than waiting when a connection that woke the
  // event loop has already gone.
  OsHandle listen(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int fd = static_cast<int>(listen.native());
  if (!listen.valid() || ::bind(fd, reinterpret_cast<sockaddr*>(&*address), sizeof(sockaddr_un)) != 0 ||
      ::listen(fd, 16) != 0)
    return err("Failed to listen on '" + socket_path.string() + "': " + last_os_error_text());
  ::chmod(socket_path.c_str(), 0600);
  return SingleInstance(std::move(lock), std::move(listen), socket_path);
}

SingleInstance::~SingleInstance() {
  // Only the primary has a listening socket and a socket file to remove. The socket is closed
  // before its name is unlinked.
  if (listen_.valid()) {
    listen_.reset();
    ::unlink(socket_path_.c_str());
  }
}

Status SingleInstance::hand_over(const HandOver& hand_over) const {
  auto address = socket_address(socket_path_);
  if (!address) return std::move(address).take_error();
  // The running instance may still be setting up its socket: try for about a second.
  int fd = -1;
  std::string last_error = "not found";
  // 20 tries, 50 ms apart, make about one second.
  for (int attempt = 0; attempt < 20; ++attempt) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return err(last_os_error_text());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof(sockaddr_un)) == 0) break;
    last_error = last_os_error_text();
    ::close(fd);
    fd = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (fd < 0) return err("the running instance was not found: " + last_error);
  // The server's uid must be this user's, so the arguments never go to a socket another user
  // bound.
  auto uid = peer_uid(fd);
  if (!uid || *uid != ::getuid()) {
    ::close(fd);
    return err("the socket belongs to another user");
  }
  set_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(10));
  set_timeout(fd, SO_RCVTIMEO, std::chrono::seconds(10));
  Status sent = send_all(fd, encode(hand_over));
  if (sent) {
    ::shutdown(fd, SHUT_WR);
    char ack;
    // The byte comes only after a successful decode, so a refused or undecodable hand-over fails
    // here. A 10 s timeout also ends the wait.
    if (::recv(fd, &ack, 1, 0) != 1) sent = err("the running instance did not take the hand-over");
  }
  ::close(fd);
  return sent;
}

Result<HandOver> SingleInstance::accept_hand_over() const {
  int fd = ::accept4(static_cast<int>(listen_.native()), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return err(last_os_error_text());
  auto uid = peer_uid(fd);
  if (!uid || *uid != ::getuid()) {
    ::close(fd);
    return err("refused a hand-over from another user");
  }
  // A client that never closes its writing side makes recv fail after 2 s, which ends the loop
  // with the data read so far.
  set_timeout(fd, SO_RCVTIMEO, std::chrono::seconds(2));
  std::string data;
  char buffer[4096];
  while (true) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    if (data.size() > kMaxHandOverBytes) break;
  }
  auto decoded = data.size() > kMaxHandOverBytes ? Result<HandOver>(err("hand-over too large")) : decode(data);
  // The acknowledgement is sent only for a decoded hand-over, and a failure to send it is ignored.
  if (decoded) (void)::send(fd, "1", 1, MSG_NOSIGNAL);
  ::close(fd);
  return decoded;
}

}  // namespace vellora::platform
