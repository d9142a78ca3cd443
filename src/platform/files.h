#pragma once
// Files and folders: the handful of operations the commands and modules need, each written once.
//
// Assumptions: paths are the system's own (bytes on Linux). Every call the system may interrupt
// is retried here and nowhere else. Nothing here waits on a pipe, a device or a socket: reading
// opens without waiting and refuses anything but a regular file. Writes never go through a
// symbolic link: a whole file is written by atomic replacement (a temporary file beside it,
// flushed, then renamed over it), by exclusive creation, or, for a file with several hard links,
// in place. Errors carry the system's own text ("No such file or directory (os error 2)"); callers
// put their message around it.
//
// Threads: every function may be called from any thread; one handle is used by one thread at a
// time. Tests can make these operations fail on purpose through platform/file_faults.h.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/handle.h"

namespace vellora::platform {

// ---- entries --------------------------------------------------------------------------------

enum class EntryKind { File, Folder, Link, Other };  // Other: a pipe, a socket or a device
enum class Links { Follow, DoNotFollow };            // for the last name of a path

struct FileTime {
  std::int64_t seconds = 0;       // since 1970
  std::uint32_t nanoseconds = 0;  // within the second
  auto operator<=>(const FileTime&) const = default;
};

struct EntryInfo {
  EntryKind kind = EntryKind::Other;
  std::uint64_t size = 0;
  FileTime modified;
  std::uint32_t permissions = 0;  // read, write and execute bits of owner, group and others
};

// An open folder. Operations given a folder and a name work inside it, whatever happens to the
// path that led there.
class Folder {
 public:
  Folder() = default;
  explicit Folder(OsHandle handle) : handle_(std::move(handle)) {}
  bool valid() const { return handle_.valid(); }
  const OsHandle& handle() const { return handle_; }

 private:
  OsHandle handle_;
};

Result<EntryInfo> entry_info(const std::filesystem::path& path, Links links);
Result<EntryInfo> entry_info(const Folder& folder, const std::string& name, Links links);
// Whether `path`, its links followed, is a regular file / a folder (false when it cannot be read).
bool is_regular_file_followed(const std::filesystem::path& path);
bool is_directory_followed(const std::filesystem::path& path);

// ---- folders --------------------------------------------------------------------------------

// Opens the folder `path` (links followed).
Result<Folder> open_folder_at(const std::filesystem::path& path);

// Opens the folder `dir`, which lies at or below `root`, walking down from `root` one name at a
// time without following any symbolic link, so a link swapped in on the way cannot lead the
// caller out of the tree. With `create_missing`, missing folders on the way are made.
// Errors are the system's text: "Too many levels of symbolic links (os error 40)".
Result<Folder> open_folder_beneath(const std::filesystem::path& root, const std::filesystem::path& dir,
                                   bool create_missing);

// Opens (with `create_missing`, first makes) the folder `name` inside `folder`, never through a link.
Result<Folder> open_subfolder(const Folder& folder, const std::string& name, bool create_missing);

// Makes `path` and every missing folder above it (links followed); an existing folder is fine,
// anything else standing in the way is "Not a directory (os error 20)".
Status make_folders(const std::filesystem::path& path);

struct FolderEntry {
  std::string name;  // raw bytes
  EntryKind kind;    // the entry's own kind: a link is a link
};

// The entries of an open folder in the system's order, without "." and "..". The error is the
// system's text for a folder that cannot be read.
Result<std::vector<FolderEntry>> list_folder(const Folder& folder);

// Removes the file or link `name` of the folder (never a folder).
Status remove_entry(const Folder& folder, const std::string& name);

// The absolute path of `path` with every link, "." and ".." resolved; the entry must exist.
Result<std::filesystem::path> real_path(const std::filesystem::path& path);

// ---- reading --------------------------------------------------------------------------------

// Why a read failed; the message is the system's text, except for `NotAFile` and `TooLarge`,
// which callers word themselves.
enum class ReadFault { Missing, Open, NotAFile, TooLarge, Read };  // Missing: nothing has that name
struct ReadError : Error {
  ReadFault fault = ReadFault::Open;
  std::uint64_t size = 0;  // TooLarge: the size found
};

inline constexpr std::uint64_t kNoSizeLimit = std::numeric_limits<std::uint64_t>::max();

struct ReadOptions {
  std::uint64_t max_bytes = kNoSizeLimit;  // a larger file fails with TooLarge, by its size
  Links links = Links::Follow;
};

// A regular file open for reading. A folder opened for reading fails as a read does ("Is a
// directory (os error 21)"); pipes, sockets and devices fail with NotAFile.
class ReadableFile {
 public:
  ReadableFile() = default;
  ReadableFile(OsHandle handle, std::string name, std::uint64_t size)
      : handle_(std::move(handle)), name_(std::move(name)), size_(size) {}
  const OsHandle& handle() const { return handle_; }
  const std::string& name() const { return name_; }  // as opened, for the fault seam
  std::uint64_t size() const { return size_; }        // when it was opened
  std::uint64_t offset = 0;                           // bytes read so far

 private:
  OsHandle handle_;
  std::string name_;
  std::uint64_t size_ = 0;
};

Result<ReadableFile, ReadError> open_for_reading(const std::filesystem::path& path, Links links);
Result<ReadableFile, ReadError> open_for_reading(const Folder& folder, const std::string& name, Links links);

// The file `path`, which lies below `root`, opened as read_file_beneath opens it.
Result<ReadableFile, ReadError> open_beneath(const std::filesystem::path& root, const std::filesystem::path& path);
// Back to the first byte.
Status rewind(ReadableFile& file);
// To byte `offset`, where the next read starts.
Status seek_to(ReadableFile& file, std::uint64_t offset);

// Up to `size` bytes; 0 at the end of the file.
Result<std::size_t> read_some(ReadableFile& file, char* buffer, std::size_t size);
// The rest of the file; more than `max_bytes` fails with TooLarge.
Result<std::string, ReadError> read_rest(ReadableFile& file, std::uint64_t max_bytes = kNoSizeLimit);

// The whole file.
Result<std::string, ReadError> read_whole_file(const std::filesystem::path& path, const ReadOptions& options = {});
Result<std::string, ReadError> read_whole_file(const Folder& folder, const std::string& name,
                                               const ReadOptions& options = {});
// The whole file `path`, which lies below `root`, opened from `root` one name at a time without
// following any link on the way or at the end: a link swapped in after the path was checked is
// refused ("Too many levels of symbolic links (os error 40)"), never read through.
Result<std::string, ReadError> read_file_beneath(const std::filesystem::path& root, const std::filesystem::path& path,
                                                 const ReadOptions& options = {});

// ---- writing --------------------------------------------------------------------------------

// The name prefix of the temporary files of atomic replacement. They are ours: never listed,
// never uploaded or archived, and removed when found stale.
inline constexpr std::string_view kWriteTemporaryPrefix = ".vellora-write-";
// Whether `name` is one of those temporaries: the prefix and sixteen hexadecimal digits.
bool is_write_temporary(std::string_view name);

// Whether a write failed to make its file (a folder that cannot be written, a name that cannot be
// used), to write it (a full disk, a failing one), was refused by the file's own permissions
// (ReadOnly: the message is "'{name}' is read-only", callers may word it themselves), could not
// keep the copy that a write in place needs and so wrote nothing (NoCopyKept: the error number
// is why the copy failed), or was turned down by the caller's own final check (Declined: the
// message is the check's).
enum class WriteFault { Create, Write, ReadOnly, NoCopyKept, Declined };
struct WriteError : Error {
  WriteFault fault = WriteFault::Create;
};
using WriteStatus = Result<Unit, WriteError>;

// Replaces the file `name` in the open folder with `content`: the bytes go to a temporary file
// beside it, are flushed to disk, and the temporary file is renamed over `name`, so readers see the
// old content or the new one, never a cut one. An existing file keeps its permissions; a link of
// that name is replaced, not written through; a folder of that name is "Is a directory".
// The file's own rules come first: a file this process's user may not write is refused
// (WriteFault::ReadOnly) and left as it is; a file with other hard links is written in place, so
// the links keep sharing it, and so is a file in a folder that refuses the temporary file (one
// this process's user may not write). That write is not atomic: readers may see it half done. So
// both texts are kept whole in the program's own folder until it is synced (unfinished_writes.h):
// a disk that fails half-way gets the old content back, a crash half-way is finished later, and a
// full disk fails first (room is reserved beforehand). A file this process's user may write but
// not read is written in place without that copy.
WriteStatus replace_file_atomically(const Folder& folder, const std::string& name, std::string_view content);
// Asked right before the new content takes the file's place: before the rename, or before the
// first byte of a write in place. An error turns the write down: the file stays as it is, and the
// write fails with WriteFault::Declined and that error's message.
using FinalCheck = std::function<Status()>;
// The same, with the caller's final check.
WriteStatus replace_file_atomically(const Folder& folder, const std::string& name, std::string_view content,
                                    const FinalCheck& final_check);
// The same for a path whose folder is opened following links.
WriteStatus replace_file_atomically(const std::filesystem::path& path, std::string_view content);
// The same with the rest of `from` as the content, copied piece by piece: a file of any size costs
// one piece of memory. A read failure leaves the file as it was, as a failed write does.
WriteStatus replace_file_atomically(const std::filesystem::path& path, ReadableFile& from);

// A file created by this program, open for writing.
class WritableFile {
 public:
  WritableFile() = default;
  WritableFile(OsHandle handle, std::string name) : handle_(std::move(handle)), name_(std::move(name)) {}
  const OsHandle& handle() const { return handle_; }
  const std::string& name() const { return name_; }
  std::uint64_t offset = 0;  // bytes written so far

 private:
  OsHandle handle_;
  std::string name_;
};

// Creates `name` in the open folder only if nothing (not even a dangling link) has that name.
// `name_taken`, when given, tells whether the failure was that the name is taken.
Result<WritableFile> create_new_file(const Folder& folder, const std::string& name, std::uint32_t permissions = 0666,
                                     bool* name_taken = nullptr);
Status write_all(WritableFile& file, std::string_view bytes);
// Copies the rest of `from` into `to`. `reading_failed`, when given, tells whether a failure was
// the read of `from` (else the write to `to`).
Status copy_rest(ReadableFile& from, WritableFile& to, bool* reading_failed = nullptr);

}  // namespace vellora::platform
