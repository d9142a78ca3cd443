// Moves and removals inside open folders on Linux: renameat2 with RENAME_NOREPLACE, unlinkat.
#include "platform/file_moves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"
#include "platform/descriptor.h"
#include "platform/fault_hook.h"

namespace vellora::platform {
namespace {

// The process-wide hook for moves. Each ScopedMoveFaults guard installs it, and the guard's
// destructor removes whatever hook is installed.
FaultHook<MoveFaultHook> move_fault_hook;

// Sorts an error number into MoveFault and keeps the system's text from os_error. For example,
// EROFS becomes Refused, and a code that none of the cases name, such as EXDEV, becomes Other.
MoveError move_error(int code) {
  MoveError error;
  // Fills only the Error base of the result, so the fault set on the next line is kept.
  static_cast<Error&>(error) = os_error(code);
  error.fault = code == ENOENT                                        ? MoveFault::Missing
                : code == EEXIST                                      ? MoveFault::Taken
                : code == EACCES || code == EPERM || code == EROFS ? MoveFault::Refused
                                                                      : MoveFault::Other;
  return error;
}

}  // namespace

ScopedMoveFaults::ScopedMoveFaults(MoveFaultHook hook) { move_fault_hook.install(std::move(hook)); }

ScopedMoveFaults::~ScopedMoveFaults() { move_fault_hook.remove(); }

Result<Unit, MoveError> move_without_replacing(const Folder& from, const std::string& from_name, const Folder& to,
                                               const std::string& to_name) {
  // A nonzero answer from the test hook fails the move before any system call is made.
  if (const int fault = move_fault_hook.error_for(std::string_view(from_name))) return move_error(fault);
  const int from_fd = fd_of(from.handle()), to_fd = fd_of(to.handle());
  if (::renameat2(from_fd, from_name.c_str(), to_fd, to_name.c_str(), RENAME_NOREPLACE) == 0) return Unit{};
  // EINVAL or ENOSYS here means the RENAME_NOREPLACE flag is not supported, so the
  // check-then-rename path below is used; every other error is reported as it is.
  if (errno != EINVAL && errno != ENOSYS) return move_error(errno);
  // A file system that cannot refuse to replace: the name is looked at just before the move.
  struct stat st {};
  // The name is looked up without following links, so a dangling link at `to_name` also counts as
  // Taken.
  if (::fstatat(to_fd, to_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return move_error(EEXIST);
  if (::renameat(from_fd, from_name.c_str(), to_fd, to_name.c_str()) != 0) return move_error(errno);
  return Unit{};
}

Status remove_tree(const Folder& folder, const std::string& name) {
  const int dir = fd_of(folder.handle());
  // O_NOFOLLOW makes a link named `name` fail with ELOOP, and a plain file fails with ENOTDIR;
  // both are then unlinked as entries. A missing name counts as already removed.
  OsHandle opened(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.valid()) {
    if (errno == ENOENT) return ok_status();
    if (errno != ENOTDIR && errno != ELOOP) return last_os_error();
    // A file or a link of that name is removed as it is.
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return last_os_error();
    return ok_status();
  }
  const Folder inside(std::move(opened));
  auto entries = list_folder(inside);
  if (!entries) return std::move(entries).take_error();
  // Subfolders are removed by recursion and every other entry is unlinked. ENOENT is tolerated
  // because an entry may vanish while the walk runs.
  for (const auto& entry : *entries) {
    if (entry.kind == EntryKind::Folder) {
      if (auto removed = remove_tree(inside, entry.name); !removed) return removed;
    } else if (::unlinkat(fd_of(inside.handle()), entry.name.c_str(), 0) != 0 && errno != ENOENT) {
      return last_os_error();
    }
  }
  // The folder itself can only go after its contents are gone, because AT_REMOVEDIR needs it to be
  // empty.
  if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return last_os_error();
  return ok_status();
}

void remove_folder_if_empty(const Folder& folder, const std::string& name) {
  (void)::unlinkat(fd_of(folder.handle()), name.c_str(), AT_REMOVEDIR);
}

bool may_write(const Folder& folder, const std::string& name) {
  // AT_EACCESS checks the effective user. Errors other than a refusal, such as ENOENT, still
  // return true.
  if (::faccessat(fd_of(folder.handle()), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) return true;
  return errno != EACCES && errno != EPERM && errno != EROFS;
}

bool may_write(const std::filesystem::path& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) return true;
  return errno != EACCES && errno != EPERM && errno != EROFS;
}

std::uint64_t name_count(const Folder& folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(fd_of(folder.handle()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_nlink);
}

Status set_modified_time(const Folder& folder, const std::string& name, std::int64_t ms) {
  // UTIME_OMIT leaves the access time unchanged. For example, ms = 1500 sets the modification time
  // to 1 s and 500000000 ns.
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(ms / 1000);
  times[1].tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
  if (::utimensat(fd_of(folder.handle()), name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return last_os_error();
  return ok_status();
}

Status flush_to_disk(const WritableFile& file) {
  if (::fsync(fd_of(file.handle())) != 0) return last_os_error();
  return ok_status();
}

Status flush_to_disk(const Folder& folder) {
  if (::fsync(fd_of(folder.handle())) != 0) return last_os_error();
  return ok_status();
}

Status set_permissions(const WritableFile& file, std::uint32_t permissions) {
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits. fchmod does not apply the
  // creation mask.
  if (::fchmod(fd_of(file.handle()), static_cast<mode_t>(permissions & 07777)) != 0) return last_os_error();
  return ok_status();
}

}  // namespace vellora::platform
