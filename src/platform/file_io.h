#pragma once
// The descriptor-level steps of the file operations, shared by files.cpp and the keeping of
// unfinished writes in place (unfinished_writes.cpp); nothing outside src/platform/ uses them.
// Every step that the test seam of file_faults.h can make fail asks it here.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/descriptor.h"
#include "platform/file_faults.h"
#include "platform/files.h"

namespace vellora::platform::file_io {

// Repeats a call that a signal interrupted.
template <class Call>
auto retrying(Call call) {
  decltype(call()) result;
  do result = call();
  while (result == -1 && errno == EINTR);
  return result;
}

// The error number of a fault the test hook asks for at this call, or 0.
int injected_fault(FileCall call, std::string_view name, std::uint64_t offset);
// Fails like the system with `code` when it is not 0.
bool fail_with(int code);

Error system_error_now();
Error system_error(int code);

// Writes every byte, in pieces, asking the test seam before each.
Status write_pieces(int fd, std::string_view name, std::uint64_t& offset, std::string_view bytes);
// Copies the rest of `from` to `fd` one piece at a time. `reading_failed`, when given, tells
// whether a failure was the read of `from` (else the write).
Status copy_pieces(ReadableFile& from, int fd, std::string_view name, std::uint64_t& offset,
                   bool* reading_failed = nullptr);
Status sync_file(int fd, std::string_view name);

// A fresh name for a temporary of ours: kWriteTemporaryPrefix and sixteen hexadecimal digits.
std::string temporary_name();

// Writes a replacement's bytes to `fd` from offset 0, counting them in `offset`; `name` is the
// name the test seam is told.
using ContentWriter = std::function<Status(int fd, const std::string& name, std::uint64_t& offset)>;

// A write in place whose old and new texts are kept whole, with a record naming the file, in the
// folder of unfinished writes (unfinished_writes.h), until it is over. Dropped without forget(),
// the record stays, for the file to be finished later.
class UnfinishedWrite {
 public:
  UnfinishedWrite() = default;  // nothing kept
  UnfinishedWrite(OsHandle records, std::string id) : records_(std::move(records)), id_(std::move(id)) {}
  bool kept() const { return records_.valid(); }
  const std::string& id() const { return id_; }
  int records() const { return fd_of(records_); }

  // Writes the kept new text over the open file `fd` (`name` for the test seam) from its first
  // byte, counting the bytes in `offset`.
  Status put_new(int fd, const std::string& name, std::uint64_t& offset) const;
  // Puts the kept old text back over `fd` whole, cut to its size and synced; false when that failed.
  bool put_old_back(int fd, const std::string& name) const;
  // The write is over, done or given up: the record and its texts go.
  void forget();

 private:
  OsHandle records_;  // the records folder, locked shared while the write runs
  std::string id_;
};

// Keeps the old text of `target` (the regular file `name` of the folder `dir`, open for reading
// and writing) and the new one that `write_content` makes, both synced, then the record that names
// the file. Nothing is kept (kept() is false) while no folder of unfinished writes is set, or when
// `target` cannot be read. The error says that no copy could be kept, and why.
Result<UnfinishedWrite> keep_unfinished_write(int dir, const std::string& name, int target, bool readable,
                                              const ContentWriter& write_content);

}  // namespace vellora::platform::file_io
