#pragma once
// A ZIP archive written in memory with libzip: deflate at level 6, every entry stamped with its
// file's modification time and the attributes of a plain rw-r--r-- file, so that archives of the
// same files are byte for byte the same. The time goes in twice, as readers expect it: in the DOS
// fields, in this machine's local time and to the even second (1980 to 2107, a time outside is
// held at the nearer end), and in the extended timestamp field, in seconds since 1970 (left out
// for a time that field cannot hold). An entry's bytes are read from its file only while the
// archive is written, one file at a time, so memory holds the archive and one file.
// One writer belongs to one thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace vellora {

class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Whether the archive could be started; the error is libzip's text.
  Status ready() const;

  // Adds the file `path` (never read through a link, refused unless it is a regular file) as
  // `entry_name`; `size` is the size listed for it, `modified` its modification time in seconds
  // since 1970. Read access is tried now, so an unreadable
  // file is reported here: "Cannot read {entry}: {system text}". Other failures:
  // "Cannot add {entry} to the ZIP: {libzip text}".
  Status add_file(const std::string& entry_name, const std::filesystem::path& path, std::uint64_t size,
                  std::int64_t modified);

  // The archive's bytes. A file that fails while it is read gives "Cannot read {entry}: {text}";
  // anything else "Cannot finish the ZIP: {libzip text}".
  Result<std::string> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vellora
