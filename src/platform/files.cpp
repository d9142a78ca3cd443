#include "platform/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/os_error.h"

namespace vellora::platform {
namespace fs = std::filesystem;

namespace {

Error last_error() { return err(last_os_error_text()); }

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok_status();
}

std::string temporary_name() {
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Uniqueness only matters among concurrent writers of one folder; the pid and clock do.
    const auto seed = static_cast<unsigned long long>(::getpid()) ^ static_cast<unsigned long long>(::time(nullptr));
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
  }
  char name[40];
  std::snprintf(name, sizeof name, ".vellora-write-%02x%02x%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
  return name;
}

}  // namespace

Result<UniqueFd> open_folder_beneath(const fs::path& root, const fs::path& dir, bool create_missing) {
  UniqueFd current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return last_error();
  const fs::path below = dir.lexically_relative(root);
  if (below.empty() || *below.begin() == "..") return err(os_error_text(EXDEV));
  for (const auto& part : below) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (create_missing && ::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return last_error();
    UniqueFd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return last_error();
    current = std::move(next);
  }
  return current;
}

Status replace_file_atomically(int folder, const std::string& name, std::string_view content) {
  struct stat existing {};
  const bool exists = ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return err(os_error_text(EISDIR));

  std::string temp;
  UniqueFd out;
  for (int attempt = 0; attempt < 8 && !out.valid(); ++attempt) {
    temp = temporary_name();
    out.reset(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.valid() && errno != EEXIST) return last_error();
  }
  if (out.get() < 0) return last_error();

  auto written = [&]() -> Status {
    if (exists && S_ISREG(existing.st_mode)) {
      // Keep the replaced file's owner and permissions; an owner we may not set is left as it is.
      if (::fchown(out.get(), existing.st_uid, existing.st_gid) != 0) {
      }
      if (::fchmod(out.get(), existing.st_mode & 07777) != 0) return last_error();
    }
    if (auto w = write_all(out.get(), content); !w) return w;
    if (::fsync(out.get()) != 0) return last_error();
    out.reset();
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return last_error();
    return ok_status();
  }();
  if (!written) {
    ::unlinkat(folder, temp.c_str(), 0);
    return written;
  }
  ::fsync(folder);  // makes the rename itself durable; the new content is already on disk
  return ok_status();
}

Result<UniqueFd> create_new_file(int folder, const std::string& name, mode_t mode, bool* name_taken) {
  UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (name_taken) *name_taken = fd.get() < 0 && errno == EEXIST;
  if (fd.get() < 0) return last_error();
  return fd;
}

Status copy_bytes(int from, int to) {
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return ok_status();
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (auto w = write_all(to, std::string_view(buffer, static_cast<size_t>(n))); !w) return w;
  }
}

Result<std::string> read_all(int fd) {
  // Reads straight into a string of the file's size, then on for anything that grew meanwhile.
  std::string content;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) content.resize(static_cast<size_t>(st.st_size));
  size_t filled = 0;
  while (true) {
    if (filled == content.size()) content.resize(content.size() + (1 << 16));
    const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    filled += static_cast<size_t>(n);
  }
  content.resize(filled);
  return content;
}

}  // namespace vellora::platform
