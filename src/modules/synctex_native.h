#pragma once
// Our own reader of the SyncTeX files that the TeX engines write beside a PDF
// (`{stem}.synctex.gz`, or plain `{stem}.synctex`): the input table, the pages and the box and
// node records that the searches need. Positions are converted to PDF big points, origin at the
// page's top-left corner, `v` growing downward.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace vellora {

// The searches rely on this order: forward search lifts the kinds from `Kern` on to their
// enclosing box, inverse search takes children from `VoidHbox` on.
enum class SyncTexKind : std::uint8_t { Hbox, Vbox, VoidHbox, VoidVbox, Rule, Kern, Glue, Math, Current };

inline constexpr std::uint32_t kNoParent = 0xFFFFFFFF;

struct SyncTexRecord {
  double h = 0;  // left edge
  double v = 0;                         // baseline, measured downward from the top edge
  double width = 0;
  double height = 0;  // above the baseline
  double depth = 0;   // below the baseline
  // Index of the innermost enclosing box in the same page's records, or kNoParent. (An index
  // rather than an optional keeps the record at 56 bytes: large documents hold millions.)
  std::uint32_t parent = kNoParent;
  std::uint32_t tag = 0;
  std::uint32_t line = 0;  // 0 when the engine wrote a negative line
  SyncTexKind kind = SyncTexKind::Hbox;

  bool has_parent() const { return parent != kNoParent; }
};

struct SyncTexPage {
  std::uint32_t number = 0;
  std::vector<SyncTexRecord> records;  // parents always come before their children
};

struct SyncTexData {
  std::unordered_map<std::uint32_t, std::string> inputs;  // tag -> file name as written
  std::vector<SyncTexPage> pages;                         // in file order
};

// The largest SyncTeX text we read (decompressed): far beyond what a book of several thousand
// pages produces.
inline constexpr std::size_t kMaxSyncTexBytes = std::size_t{512} << 20;

// The most records a SyncTeX file may hold: box and node records and sheets, which the reader
// keeps at up to about 64 bytes each, and input declarations, which count as records of their
// cost. A book of 1,352 pages writes 2.2 million (one of 968 pages, 1.2 million), so this leaves
// documents of several thousand pages room, and it bounds what a crafted file makes the reader
// hold to about half a gigabyte: 512 MB of text can hold 57 million of the shortest records,
// which would take 3 GB kept and 6 GB while read. A file past it is refused while it is read, as
// soon as the budget is passed.
inline constexpr std::uint64_t kMaxSyncTexRecords = 8'000'000;

// What one search needs of the data. Reading leaves out records that cannot matter to it, which
// makes a search over a large document several times cheaper; the search answers exactly as it
// would over the whole data. By default everything is kept.
struct SyncTexNeeds {
  // Only the first stored page with this number keeps its records (other pages stay, empty).
  std::optional<std::uint32_t> page;
  // Only records of inputs whose name passes this test (or that are not declared yet when the
  // record is read) are kept, with the boxes that enclose them.
  std::function<bool(std::string_view name)> wanted_input;
  // No page keeps its records: the reading only judges the file (its bounds, its form).
  bool no_records = false;
};

// What reading SyncTeX files found, each file with the size and modification time it had then,
// until it changes: the files refused as corrupt (finding that may take seconds: one that holds
// more text than the limit is inflated up to the limit before it fails), refused again at once,
// and the files judged within our bounds (judge_synctex_file), not judged again. Holds the last
// few files; shared by searches running side by side.
class SyncTexVerdicts {
 public:
  struct Stamp {
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  // The error that `file` with `stamp` was refused with, or nothing.
  std::optional<std::string> refusal(const std::filesystem::path& file, const Stamp& stamp) const;
  void remember_refusal(const std::filesystem::path& file, const Stamp& stamp, std::string error);
  // Whether `file` with `stamp` was judged within our bounds.
  bool within_bounds(const std::filesystem::path& file, const Stamp& stamp) const;
  void remember_within_bounds(const std::filesystem::path& file, const Stamp& stamp);

 private:
  struct Entry {
    std::filesystem::path file;
    Stamp stamp;
    std::optional<std::string> error;  // none: judged within our bounds
  };
  static constexpr std::size_t kKept = 16;
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;  // newest last, one for each file

  std::optional<Entry> find(const std::filesystem::path& file, const Stamp& stamp) const;
  void remember(Entry entry);
};

// Reads the SyncTeX data of the PDF at `pdf` (an absolute path): `{stem}.synctex.gz` when it is
// a regular file, else `{stem}.synctex`, piece by piece (the text is never held whole). Errors:
// "Cannot read SyncTeX data: {}" and "Corrupt SyncTeX data: {}" (among them a file of more text
// than kMaxSyncTexBytes or more records than kMaxSyncTexRecords). With `verdicts`, a file found
// corrupt is remembered there and refused again without reading while it stays as it was.
Result<SyncTexData> parse_synctex_file(const std::filesystem::path& pdf, const SyncTexNeeds& needs = {},
                                       SyncTexVerdicts* verdicts = nullptr);

// Reads the SyncTeX data of `pdf` keeping no record, only to judge it, once for each version of
// the file: a file past our bounds (or corrupt) is remembered in `verdicts` as parse_synctex_file
// remembers it, a file within them as judged. Costs a small part of reading the file (a book of
// 1,000 pages: 50 ms, where reading it whole takes 350 ms).
void judge_synctex_file(const std::filesystem::path& pdf, SyncTexVerdicts& verdicts);

// Whether the SyncTeX data of `pdf`, as it is now, was refused for holding more than we read (more
// text than kMaxSyncTexBytes or more records than kMaxSyncTexRecords), as remembered in `verdicts`.
bool refused_for_size(const std::filesystem::path& pdf, const SyncTexVerdicts& verdicts);

// Parses SyncTeX text. Never fails: malformed lines are skipped or fall back to defaults. Holds
// no budget of records: for text at hand.
SyncTexData parse_synctex_text(std::string_view text, const SyncTexNeeds& needs = {});

// The same within a budget: nothing when the text holds more than `max_records` records (counted
// as parse_synctex_file counts them against kMaxSyncTexRecords, whatever the needs).
std::optional<SyncTexData> parse_synctex_text_within(std::string_view text, std::uint64_t max_records,
                                                     const SyncTexNeeds& needs = {});

}  // namespace vellora
