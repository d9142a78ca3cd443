#pragma once
// What reading SyncTeX files found, kept for each version of a file (its path, size and
// modification time) until it changes, so that no search pays again for what an earlier one read:
//   - a file refused as corrupt (finding that may take seconds: one that holds more text than the
//     limit is inflated up to the limit before it fails) is refused again at once;
//   - a small file is known to be within our bounds, so the `synctex` program may read it, and
//     each search reads what it needs of it (a few tens of milliseconds for a book of 1,000 pages);
//   - a large file (is_large) is read whole once and its data kept, with its inputs by the path
//     each names, so that every later search costs only the search. Only the data of one large
//     file is kept at a time (at most about half a gigabyte, see kMaxSyncTexRecords): it goes when
//     that file changes or another large file is read.
// Searches run side by side: one file is read whole by one search at a time, and the others wait
// for it (a search may also choose not to wait, and is then told that the reading goes on).
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "modules/synctex_native.h"
#include "modules/synctex_search.h"

namespace vellora {

// The error of a search that found no data to search: `reading` when the search was asked not to
// wait for a large file's first reading (the message then says only that).
struct SyncTexError : Error {
  bool reading = false;
};

// A large file's data, read once for its version.
struct SyncTexWhole {
  SyncTexData data;
  SyncTexInputIndex inputs;
};

// What one search reads: the kept data of a large file, or its own reading of a small one.
struct SyncTexSearchData {
  std::shared_ptr<const SyncTexWhole> whole;
  SyncTexData own;
  const SyncTexData& data() const { return whole ? whole->data : own; }
};

class SyncTexReadings {
 public:
  enum class Size { Small, Large };
  struct Verdict {
    Size size = Size::Small;
    std::optional<std::string> refusal;  // the reading's error
  };

  // The verdict on the SyncTeX file of `pdf` as it is now: reading it keeping no record when its
  // version was not judged yet, and only as far as it takes to find it large (a large file may
  // still be refused once it is read whole).
  Verdict judge(const std::filesystem::path& pdf);

  // The data a search with `needs` reads for `pdf`: a small file read for those needs, or the
  // whole data of a large one, read now if it was not read yet (unless `wait_for_whole` is false:
  // then the error says that it is being read, and another search reads it).
  Result<SyncTexSearchData, SyncTexError> data_for(const std::filesystem::path& pdf, const SyncTexNeeds& needs,
                                                   bool wait_for_whole = true);

 private:
  struct Stamp {
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct Entry {
    std::filesystem::path file;
    Stamp stamp;
    std::optional<std::string> refusal;
    Size size = Size::Small;
    std::shared_ptr<const SyncTexWhole> whole;  // a large file's data once read
  };
  static constexpr std::size_t kKept = 16;

  std::mutex mutex_;               // guards entries_
  std::deque<Entry> entries_;      // newest last, one for each file
  std::mutex whole_reading_;       // one file is read whole at a time

  static std::optional<Stamp> stamp_of(const std::filesystem::path& file);
  std::optional<Entry> find(const std::filesystem::path& file, const Stamp& stamp);
  // Keeps what a reading of `file` found, when the file stayed as it was while it was read.
  void remember(Entry entry, const std::optional<Stamp>& before);
  // The verdict of a reading that stopped at the large mark, or ended (with data or an error); a
  // file read whole for being large stays large.
  void remember_reading(const std::filesystem::path& file, const std::optional<Stamp>& before,
                        const SyncTexReading& reading, Size size = Size::Small);
  Result<SyncTexSearchData, SyncTexError> whole_of(const std::filesystem::path& pdf, const std::filesystem::path& file,
                                                   bool wait);
};

}  // namespace vellora
