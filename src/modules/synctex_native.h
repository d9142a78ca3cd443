#pragma once
// Our own reader of the SyncTeX files that the TeX engines write beside a PDF
// (`{stem}.synctex.gz`, or plain `{stem}.synctex`): the input table, the pages and the box and
// node records that the searches need. Positions are converted to PDF big points, origin at the
// page's top-left corner, `v` growing downward.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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
// hold, while it reads and once it has read, to about half a gigabyte (a page of millions of
// records keeps the buffer it was read into, never a copy): 512 MB of text can hold 57 million of
// the shortest records, which would take 3 GB kept and 6 GB while read. A file past it is refused
// while it is read, as soon as the budget is passed.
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
  // No page keeps its records, nor is an input kept: the reading only judges the file (its
  // bounds, its form).
  bool no_records = false;
};

// How much a SyncTeX text holds, as far as it was read.
struct SyncTexSize {
  std::uint64_t bytes = 0;   // of text (decompressed)
  std::uint64_t lines = 0;
  std::uint64_t inputs = 0;  // input declarations
};

// Past any of these marks a SyncTeX file is large: reading it costs more than a search may spend
// each time (about half a second of processor time for our reader, and as much for the `synctex`
// program, which reads the whole file again in every search and holds about 100 to 190 bytes a
// line). The LuaLaTeX book of 1,352 pages writes 2.3 million lines, 61 MB and 571 inputs; the
// 968-page book 1.3 million lines and 37 MB. A large file is read once for each version and kept
// (SyncTexReadings); the program is never handed one.
inline constexpr std::uint64_t kLargeSyncTexLines = 3'000'000;
inline constexpr std::uint64_t kLargeSyncTexBytes = std::uint64_t{128} << 20;
// Forward search compares every input's path with the source, and the program keeps every one.
inline constexpr std::uint64_t kLargeSyncTexInputs = 100'000;

inline bool is_large(const SyncTexSize& size) {
  return size.lines > kLargeSyncTexLines || size.bytes > kLargeSyncTexBytes || size.inputs > kLargeSyncTexInputs;
}

// What one reading of a SyncTeX file found.
struct SyncTexReading {
  Result<SyncTexData> data = SyncTexData{};
  SyncTexSize size;            // of the text read, up to where reading stopped
  bool stopped_large = false;  // stopped as soon as the file proved large, as asked: no data
};

// The file our reader reads for the PDF at `pdf`: `{stem}.synctex.gz` when it is a regular file,
// else `{stem}.synctex`.
std::filesystem::path synctex_file_of(const std::filesystem::path& pdf);

// Reads the SyncTeX file `file` (as synctex_file_of names it) piece by piece, the text never held
// whole. Errors: "Cannot read SyncTeX data: {}" and "Corrupt SyncTeX data: {}" (among them a
// file of more text than kMaxSyncTexBytes or more records than kMaxSyncTexRecords). With
// `stop_when_large`, reading stops at the first line or piece past a large mark.
SyncTexReading read_synctex_file(const std::filesystem::path& file, const SyncTexNeeds& needs, bool stop_when_large);

// Reads the SyncTeX data of the PDF at `pdf` (an absolute path) with read_synctex_file, to its end.
Result<SyncTexData> parse_synctex_file(const std::filesystem::path& pdf, const SyncTexNeeds& needs = {});

// Whether `error`, a reading's error, says that the file holds more than we read (more text than
// kMaxSyncTexBytes or more records than kMaxSyncTexRecords).
bool is_size_refusal(const std::string& error);

// Parses SyncTeX text. Never fails: malformed lines are skipped or fall back to defaults. Holds
// no budget of records: for text at hand.
SyncTexData parse_synctex_text(std::string_view text, const SyncTexNeeds& needs = {});

// The same within a budget: nothing when the text holds more than `max_records` records (counted
// as parse_synctex_file counts them against kMaxSyncTexRecords, whatever the needs).
std::optional<SyncTexData> parse_synctex_text_within(std::string_view text, std::uint64_t max_records,
                                                     const SyncTexNeeds& needs = {});

}  // namespace vellora
