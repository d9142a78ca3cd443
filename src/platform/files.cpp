// Files and folders on Linux: descriptors, the *at() calls that work inside an open folder,
// O_NOFOLLOW where a link must not be followed, O_NONBLOCK so that opening a pipe never waits.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "base/os_error.h"
#include "platform/fault_hook.h"
#include "platform/file_faults.h"
#include "platform/file_io.h"
#include "platform/random.h"

namespace vellora::platform {
namespace fs = std::filesystem;
using namespace file_io;

// ---- the test seam ----------------------------------------------------------------------------

namespace {

FaultHook<FileFaultHook> file_fault_hook;

}  // namespace

int file_io::injected_fault(FileCall call, std::string_view name, std::uint64_t offset) {
  return file_fault_hook.error_for(FileCallSite{call, name, offset});
}

ScopedFileFaults::ScopedFileFaults(FileFaultHook hook) { file_fault_hook.install(std::move(hook)); }

ScopedFileFaults::~ScopedFileFaults() { file_fault_hook.remove(); }

// ---- system calls, each retried once written --------------------------------------------------

bool file_io::fail_with(int code) {
  if (code == 0) return false;
  errno = code;
  return true;
}

Error file_io::system_error_now() { return last_os_error(); }
Error file_io::system_error(int code) { return os_error(code); }

namespace {

WriteError write_error(WriteFault fault, Error cause) {
  WriteError error;
  static_cast<Error&>(error) = std::move(cause);
  error.fault = fault;
  return error;
}

ReadError read_error(ReadFault fault, Error cause, std::uint64_t size = 0) {
  ReadError error;
  static_cast<Error&>(error) = std::move(cause);
  error.fault = fault;
  error.size = size;
  return error;
}

std::string last_name(const fs::path& path) { return path.filename().string(); }

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

EntryInfo info_of(const struct stat& st) {
  EntryInfo info;
  info.kind = kind_of_mode(st.st_mode);
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.modified = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 0777);
  return info;
}

}  // namespace

Status file_io::write_pieces(int fd, std::string_view name, std::uint64_t& offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t piece = std::min(bytes.size(), kFileIoPiece);
    if (fail_with(injected_fault(FileCall::Write, name, offset))) return system_error_now();
    const ssize_t n = retrying([&] { return ::write(fd, bytes.data(), piece); });
    if (n < 0) return system_error_now();
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return ok_status();
}

Status file_io::copy_pieces(ReadableFile& from, int fd, std::string_view name, std::uint64_t& offset,
                            bool* reading_failed) {
  std::unique_ptr<char[]> buffer(new char[kFileIoPiece]);
  if (reading_failed) *reading_failed = false;
  while (true) {
    auto n = read_some(from, buffer.get(), kFileIoPiece);
    if (!n) {
      if (reading_failed) *reading_failed = true;
      return std::move(n).take_error();
    }
    if (*n == 0) return ok_status();
    if (auto w = write_pieces(fd, name, offset, std::string_view(buffer.get(), *n)); !w) return w;
  }
}

Status file_io::sync_file(int fd, std::string_view name) {
  if (fail_with(injected_fault(FileCall::Sync, name, 0))) return system_error_now();
  if (retrying([&] { return ::fsync(fd); }) != 0) return system_error_now();
  return ok_status();
}

std::string file_io::temporary_name() {
  unsigned char bytes[8] = {};
  if (!fill_random(bytes, sizeof bytes)) {
    // Uniqueness only matters among concurrent writers of one folder; the pid and clock do.
    const auto seed = static_cast<unsigned long long>(::getpid()) ^ static_cast<unsigned long long>(::time(nullptr));
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
  }
  char name[40];
  std::snprintf(name, sizeof name, "%.*s%02x%02x%02x%02x%02x%02x%02x%02x", static_cast<int>(kWriteTemporaryPrefix.size()),
                kWriteTemporaryPrefix.data(), bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6],
                bytes[7]);
  return name;
}

namespace {

// Opens for reading without waiting, then refuses anything but a regular file.
Result<ReadableFile, ReadError> open_reading(int dir_fd, const char* path, std::string name, Links links) {
  if (fail_with(injected_fault(FileCall::Open, name, 0))) return read_error(ReadFault::Open, last_os_error());
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::DoNotFollow ? O_NOFOLLOW : 0);
  OsHandle handle(retrying([&] { return ::openat(dir_fd, path, flags); }));
  if (!handle.valid()) return read_error(errno == ENOENT ? ReadFault::Missing : ReadFault::Open, last_os_error());
  struct stat st {};
  if (::fstat(fd_of(handle), &st) != 0) return read_error(ReadFault::Open, last_os_error());
  // A folder fails as reading it would.
  if (S_ISDIR(st.st_mode)) return read_error(ReadFault::Read, os_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return read_error(ReadFault::NotAFile, err("not a regular file"));
  // Regular files ignore O_NONBLOCK for reads, but it is cleared all the same.
  ::fcntl(fd_of(handle), F_SETFL, ::fcntl(fd_of(handle), F_GETFL) & ~O_NONBLOCK);
  return ReadableFile(std::move(handle), std::move(name), static_cast<std::uint64_t>(st.st_size));
}

Result<std::string, ReadError> read_opened(Result<ReadableFile, ReadError> opened, std::uint64_t max_bytes) {
  if (!opened) return std::move(opened).take_error();
  if (opened->size() > max_bytes) return read_error(ReadFault::TooLarge, err("too large"), opened->size());
  return read_rest(*opened, max_bytes);
}

}  // namespace

// ---- entries ----------------------------------------------------------------------------------

Result<EntryInfo> entry_info(const fs::path& path, Links links) {
  struct stat st {};
  const int rc = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return system_error_now();
  return info_of(st);
}

Result<EntryInfo> entry_info(const Folder& folder, const std::string& name, Links links) {
  struct stat st {};
  if (::fstatat(fd_of(folder.handle()), name.c_str(), &st, links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return system_error_now();
  return info_of(st);
}

bool is_regular_file_followed(const fs::path& path) {
  auto info = entry_info(path, Links::Follow);
  return info && info->kind == EntryKind::File;
}

bool is_directory_followed(const fs::path& path) {
  auto info = entry_info(path, Links::Follow);
  return info && info->kind == EntryKind::Folder;
}

// ---- folders ----------------------------------------------------------------------------------

Result<Folder> open_folder_at(const fs::path& path) {
  OsHandle handle(retrying([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!handle.valid()) return system_error_now();
  return Folder(std::move(handle));
}

Result<Folder> open_subfolder(const Folder& folder, const std::string& name, bool create_missing) {
  const int dir = fd_of(folder.handle());
  if (create_missing && ::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) return system_error_now();
  OsHandle handle(
      retrying([&] { return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
  if (!handle.valid()) return system_error_now();
  return Folder(std::move(handle));
}

Result<Folder> open_folder_beneath(const fs::path& root, const fs::path& dir, bool create_missing) {
  auto current = open_folder_at(root);
  if (!current) return current;
  const fs::path below = dir.lexically_relative(root);
  if (below.empty() || *below.begin() == "..") return system_error(EXDEV);
  for (const auto& part : below) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    auto next = open_subfolder(*current, name, create_missing);
    if (!next) return next;
    current = std::move(next);
  }
  return current;
}

Status make_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // create_directories reports no error for an existing file of that name.
  if (!ec && !fs::is_directory(path, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return system_error(ec.value());
  return ok_status();
}

Result<std::vector<FolderEntry>> list_folder(const Folder& folder) {
  // The listing owns a descriptor of its own; the folder's stays open for the caller.
  const int own = ::fcntl(fd_of(folder.handle()), F_DUPFD_CLOEXEC, 0);
  if (own < 0) return system_error_now();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(own), ::closedir);
  if (!dir) {
    const int code = errno;
    ::close(own);
    return system_error(code);
  }
  ::rewinddir(dir.get());  // the duplicate shares the position of earlier listings
  std::vector<FolderEntry> entries;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return system_error_now();
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    EntryKind kind = EntryKind::Other;
    switch (entry->d_type) {
      case DT_REG: kind = EntryKind::File; break;
      case DT_DIR: kind = EntryKind::Folder; break;
      case DT_LNK: kind = EntryKind::Link; break;
      case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) == 0) kind = kind_of_mode(st.st_mode);
        break;
      }
      default: break;
    }
    entries.push_back({name, kind});
  }
  return entries;
}

Status remove_entry(const Folder& folder, const std::string& name) {
  if (::unlinkat(fd_of(folder.handle()), name.c_str(), 0) != 0) return system_error_now();
  return ok_status();
}

Result<fs::path> real_path(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return system_error_now();
  return fs::path(resolved.get());
}

// ---- reading ----------------------------------------------------------------------------------

Result<ReadableFile, ReadError> open_for_reading(const fs::path& path, Links links) {
  return open_reading(AT_FDCWD, path.c_str(), last_name(path), links);
}

Result<ReadableFile, ReadError> open_for_reading(const Folder& folder, const std::string& name, Links links) {
  return open_reading(fd_of(folder.handle()), name.c_str(), name, links);
}

Result<std::size_t> read_some(ReadableFile& file, char* buffer, std::size_t size) {
  if (fail_with(injected_fault(FileCall::Read, file.name(), file.offset))) return system_error_now();
  const ssize_t n = retrying([&] { return ::read(fd_of(file.handle()), buffer, std::min(size, kFileIoPiece)); });
  if (n < 0) return system_error_now();
  file.offset += static_cast<std::uint64_t>(n);
  return static_cast<std::size_t>(n);
}

Result<std::string, ReadError> read_rest(ReadableFile& file, std::uint64_t max_bytes) {
  // Reads straight into a string of the expected size and one byte more, so that the end (or a
  // file that grew meanwhile) shows at once; a growing file is followed up to `max_bytes` + 1.
  const std::uint64_t expected = file.size() > file.offset ? file.size() - file.offset : 0;
  const std::uint64_t ceiling = max_bytes == kNoSizeLimit ? kNoSizeLimit : max_bytes + 1;
  std::string content(static_cast<size_t>(std::min(expected, max_bytes) + 1), '\0');
  size_t filled = 0;
  while (true) {
    if (filled == content.size()) {
      if (filled > max_bytes) return read_error(ReadFault::TooLarge, err("too large"), file.offset);
      content.resize(static_cast<size_t>(std::min<std::uint64_t>(std::max<size_t>(content.size() * 2, 4096), ceiling)));
    }
    auto n = read_some(file, content.data() + filled, content.size() - filled);
    if (!n) return read_error(ReadFault::Read, n.failure());
    if (*n == 0) break;
    filled += *n;
  }
  content.resize(filled);
  return content;
}

Result<std::string, ReadError> read_whole_file(const fs::path& path, const ReadOptions& options) {
  return read_opened(open_for_reading(path, options.links), options.max_bytes);
}

Result<std::string, ReadError> read_whole_file(const Folder& folder, const std::string& name,
                                               const ReadOptions& options) {
  return read_opened(open_for_reading(folder, name, options.links), options.max_bytes);
}

Result<ReadableFile, ReadError> open_beneath(const fs::path& root, const fs::path& path) {
  if (path == root || !path.has_filename()) return read_error(ReadFault::Read, os_error(EISDIR));
  auto folder = open_folder_beneath(root, path.parent_path(), false);
  if (!folder) {
    const bool missing = folder.failure().os_code == ENOENT;
    return read_error(missing ? ReadFault::Missing : ReadFault::Open, folder.failure());
  }
  return open_for_reading(*folder, last_name(path), Links::DoNotFollow);
}

Status rewind(ReadableFile& file) { return seek_to(file, 0); }

Status seek_to(ReadableFile& file, std::uint64_t offset) {
  const off_t at = static_cast<off_t>(offset);
  if (at < 0) return system_error(EINVAL);
  if (::lseek(fd_of(file.handle()), at, SEEK_SET) != at) return system_error_now();
  file.offset = offset;
  return ok_status();
}

Result<std::string, ReadError> read_file_beneath(const fs::path& root, const fs::path& path,
                                                 const ReadOptions& options) {
  return read_opened(open_beneath(root, path), options.max_bytes);
}

// ---- writing ----------------------------------------------------------------------------------

bool is_write_temporary(std::string_view name) {
  if (!name.starts_with(kWriteTemporaryPrefix) || name.size() != kWriteTemporaryPrefix.size() + 16) return false;
  for (char c : name.substr(kWriteTemporaryPrefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

namespace {

WriteError cannot_create() { return write_error(WriteFault::Create, last_os_error()); }
WriteError cannot_write() { return write_error(WriteFault::Write, last_os_error()); }
WriteError read_only(const std::string& name) {
  return write_error(WriteFault::ReadOnly, err("'" + name + "' is read-only"));
}

// Whether the permissions (or the immutable flag) of the existing file `name` refuse this
// process's user to write it; root passes, as it would opening the file.
bool writing_refused(int dir, const std::string& name) {
  if (::faccessat(dir, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) return false;
  return errno == EACCES || errno == EPERM;
}

WriteError declined(Error why) { return write_error(WriteFault::Declined, std::move(why)); }

// Writes the content over the regular file `name` itself, so that every hard link to it shows the
// new content. Room for `size_hint` bytes is reserved first where the file system can, so a full
// disk fails before a byte changes; then both texts are kept whole until the file is synced
// (unfinished_writes.h): a failure half-way puts the old text back, a crash is finished later.
// Nothing when `name` no longer holds the file `seen`: the caller then replaces whatever is there.
std::optional<WriteStatus> write_in_place(int dir, const std::string& name, const struct stat& seen,
                                          std::uint64_t size_hint, const ContentWriter& write_content,
                                          const FinalCheck& final_check) {
  if (fail_with(injected_fault(FileCall::Open, name, 0))) return cannot_create();
  // Without waiting: a pipe swapped in meanwhile must not hold the write up. Opened for reading
  // too, to keep a copy of the old text; a file that may be written but not read goes without.
  const auto open_for = [&](int access) {
    return OsHandle(retrying(
        [&] { return ::openat(dir, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  };
  OsHandle out = open_for(O_RDWR);
  const bool readable = out.valid();
  if (!out.valid() && errno == EACCES) out = open_for(O_WRONLY);
  if (!out.valid()) {
    if (errno == EACCES || errno == EPERM) return read_only(name);
    // Gone, or a link or a pipe put in its place since: replaced as anything else is.
    if (errno == ENOENT || errno == ELOOP || errno == ENXIO) return std::nullopt;
    return cannot_create();
  }
  const int fd = fd_of(out);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return cannot_create();
  if (!S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) return std::nullopt;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  const auto size = static_cast<off_t>(size_hint);
  if (size > st.st_size) {
    // A file system that cannot reserve room is written all the same.
    if (retrying([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size); }) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL)
      return cannot_write();
  }
  auto kept = keep_unfinished_write(dir, name, fd, readable, write_content);
  if (!kept) return write_error(WriteFault::NoCopyKept, kept.failure());
  if (final_check) {
    if (auto still = final_check(); !still) {
      kept->forget();
      return declined(still.failure());
    }
  }
  std::uint64_t offset = 0;
  const auto written = [&]() -> Status {
    if (auto w = kept->kept() ? kept->put_new(fd, name, offset) : write_content(fd, name, offset); !w) return w;
    if (retrying([&] { return ::ftruncate(fd, static_cast<off_t>(offset)); }) != 0) return system_error_now();
    return sync_file(fd, name);
  }();
  // Given up half-way, the file gets its old text back; only when even that fails does the record
  // stay, for the write to be finished later.
  if (written || (kept->kept() && kept->put_old_back(fd, name))) kept->forget();
  if (!written) return write_error(WriteFault::Write, written.failure());
  return Unit{};
}

WriteStatus replace_with(const Folder& folder, const std::string& name, std::uint64_t size_hint,
                         const ContentWriter& write_content, const FinalCheck& final_check = {}) {
  const int dir = fd_of(folder.handle());
  struct stat existing {};
  const bool exists = ::fstatat(dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return write_error(WriteFault::Create, os_error(EISDIR));
  if (exists && S_ISREG(existing.st_mode)) {
    if (writing_refused(dir, name)) return read_only(name);
    // A rename would give this name a file of its own and leave the other names the old content.
    if (existing.st_nlink > 1)
      if (auto written = write_in_place(dir, name, existing, size_hint, write_content, final_check))
        return std::move(*written);
  }

  std::string temp;
  OsHandle out;
  for (int attempt = 0; attempt < 8 && !out.valid(); ++attempt) {
    temp = temporary_name();
    if (fail_with(injected_fault(FileCall::Open, name, 0))) return cannot_create();
    out.reset(retrying(
        [&] { return ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); }));
    if (!out.valid() && errno != EEXIST) {
      const int cause = errno;
      WriteError refused = cannot_create();
      // A folder its user may not write holds no temporary; the file itself may still be written.
      if (exists && S_ISREG(existing.st_mode) && (cause == EACCES || cause == EPERM))
        if (auto written = write_in_place(dir, name, existing, size_hint, write_content, final_check))
          return std::move(*written);
      return refused;
    }
  }
  if (!out.valid()) return cannot_create();

  auto written = [&]() -> WriteStatus {
    if (exists && S_ISREG(existing.st_mode)) {
      // Keep the replaced file's owner and permissions; an owner we may not set is left as it is.
      if (::fchown(fd_of(out), existing.st_uid, existing.st_gid) != 0) {
      }
      if (::fchmod(fd_of(out), existing.st_mode & 07777) != 0) return cannot_create();
    }
    std::uint64_t offset = 0;
    if (auto w = write_content(fd_of(out), name, offset); !w) return write_error(WriteFault::Write, w.failure());
    if (auto s = sync_file(fd_of(out), name); !s) return write_error(WriteFault::Write, s.failure());
    out.reset();
    if (final_check)
      if (auto still = final_check(); !still) return declined(still.failure());
    if (fail_with(injected_fault(FileCall::Rename, name, 0))) return cannot_write();
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) return cannot_write();
    return Unit{};
  }();
  if (!written) {
    ::unlinkat(dir, temp.c_str(), 0);
    return written;
  }
  ::fsync(dir);  // makes the rename itself durable; the new content is already on disk
  return Unit{};
}

WriteStatus replace_at_path(const fs::path& path, std::uint64_t size_hint, const ContentWriter& write_content) {
  if (!path.has_filename()) return write_error(WriteFault::Create, os_error(EISDIR));
  auto folder = open_folder_at(path.has_parent_path() ? path.parent_path() : fs::path("."));
  if (!folder) return write_error(WriteFault::Create, folder.failure());
  return replace_with(*folder, last_name(path), size_hint, write_content);
}

ContentWriter writing(std::string_view content) {
  return [content](int fd, const std::string& name, std::uint64_t& offset) {
    return write_pieces(fd, name, offset, content);
  };
}

}  // namespace

WriteStatus replace_file_atomically(const Folder& folder, const std::string& name, std::string_view content) {
  return replace_with(folder, name, content.size(), writing(content));
}

WriteStatus replace_file_atomically(const Folder& folder, const std::string& name, std::string_view content,
                                    const FinalCheck& final_check) {
  return replace_with(folder, name, content.size(), writing(content), final_check);
}

WriteStatus replace_file_atomically(const fs::path& path, std::string_view content) {
  return replace_at_path(path, content.size(), writing(content));
}

WriteStatus replace_file_atomically(const fs::path& path, ReadableFile& from) {
  const std::uint64_t left = from.size() > from.offset ? from.size() - from.offset : 0;
  return replace_at_path(path, left, [&from](int fd, const std::string& name, std::uint64_t& offset) {
    return copy_pieces(from, fd, name, offset);
  });
}

Result<WritableFile> create_new_file(const Folder& folder, const std::string& name, std::uint32_t permissions,
                                     bool* name_taken) {
  if (name_taken) *name_taken = false;
  if (fail_with(injected_fault(FileCall::Open, name, 0))) return system_error_now();
  OsHandle handle(retrying([&] {
    return ::openat(fd_of(folder.handle()), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(permissions & 07777));
  }));
  if (!handle.valid()) {
    if (name_taken) *name_taken = errno == EEXIST;
    return system_error_now();
  }
  return WritableFile(std::move(handle), name);
}

Status write_all(WritableFile& file, std::string_view bytes) {
  return write_pieces(fd_of(file.handle()), file.name(), file.offset, bytes);
}

Status copy_rest(ReadableFile& from, WritableFile& to, bool* reading_failed) {
  return copy_pieces(from, fd_of(to.handle()), to.name(), to.offset, reading_failed);
}

}  // namespace vellora::platform
