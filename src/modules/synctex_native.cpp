#include "modules/synctex_native.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <variant>

#include "base/utf8.h"
#include "modules/gzip.h"
#include "modules/gzip_large.h"
#include "modules/synctex_reader.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Reading the file, bounded: only regular files, never more than kMaxSyncTexBytes of text nor
// more than kMaxSyncTexRecords records.

struct FileProblem {
  bool corrupt;  // "Corrupt SyncTeX data" rather than "Cannot read SyncTeX data"
  std::string text;
};

std::string too_large() { return "data exceeds " + std::to_string(kMaxSyncTexBytes) + " bytes"; }

static_assert(kMaxSyncTexRecords % 1'000'000 == 0, "the refusal names the budget in millions");
std::string too_many_records() {
  return "the file holds more than " + std::to_string(kMaxSyncTexRecords / 1'000'000) + " million records, too many to read";
}

// Text and files are read in pieces of this size.
constexpr std::size_t kPieceSize = std::size_t{1} << 18;

FileProblem problem_of(const platform::ReadError& error) {
  switch (error.fault) {
    case platform::ReadFault::NotAFile: return FileProblem{true, "not a regular file"};
    case platform::ReadFault::TooLarge: return FileProblem{true, too_large()};
    default: return FileProblem{false, error.message};
  }
}

// The whole content of a regular file. Opening never blocks (a FIFO or device named like the
// file is refused after the open instead of being read).
std::variant<std::string, FileProblem> read_regular_file(const fs::path& path) {
  auto content = platform::read_whole_file(path, {kMaxSyncTexBytes});
  if (content) return std::move(content).value();
  return problem_of(content.failure());
}

// Hands a regular file to `use` piece by piece, as read_regular_file would read it.
template <typename Use>
std::optional<FileProblem> read_regular_file_in_pieces(const fs::path& path, Use&& use) {
  auto file = platform::open_for_reading(path, platform::Links::Follow);
  if (!file) return problem_of(file.failure());
  if (file->size() > kMaxSyncTexBytes) return FileProblem{true, too_large()};
  std::string piece(kPieceSize, '\0');
  while (true) {
    auto read = platform::read_some(*file, piece.data(), piece.size());
    if (!read) return FileProblem{false, read.error()};
    if (*read == 0) return std::nullopt;
    if (file->offset > kMaxSyncTexBytes) return FileProblem{true, too_large()};  // it grew meanwhile
    use(std::string_view(piece.data(), *read));
  }
}

// UTF-8 check with a fast path for the ASCII runs that make up nearly all SyncTeX text. A run of
// non-ASCII bytes always holds whole sequences, so each run is checked on its own.
bool is_utf8_text(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    if (p == end) break;
    const char* run = p;
    while (p < end && static_cast<unsigned char>(*p) >= 0x80) ++p;
    if (!is_valid_utf8(std::string_view(run, static_cast<std::size_t>(p - run)))) return false;
  }
  return true;
}

bool names_regular_file(const fs::path& path) {
  auto info = platform::entry_info(path, platform::Links::Follow);
  return info && info->kind == platform::EntryKind::File;
}

// Thrown by the feeder at the first line past the budget of records: it stops the inflating at
// once (the inflater passes on what its sink throws). Caught where the reading began.
struct PastRecordBudget {};

// Splits text that arrives in pieces into lines and hands them to the reader; a line cut by a
// piece boundary is kept until its end arrives. With `check_utf8` the whole text (including what
// follows "Postamble:") is checked, whole lines at a time, and reading reports text that is not
// UTF-8. Past the budget of records it throws PastRecordBudget.
class LineFeeder {
 public:
  LineFeeder(const SyncTexNeeds& needs, std::uint64_t max_records, bool check_utf8)
      : reader_(needs, max_records), check_utf8_(check_utf8) {}

  void feed(std::string_view piece) {
    const char* p = piece.data();
    const char* end = p + piece.size();
    if (!valid_) return;
    if (!partial_.empty()) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!nl) {
        partial_.append(p, end);
        return;
      }
      partial_.append(p, nl);
      if (!checked(partial_)) return;
      line(partial_);
      partial_.clear();
      p = nl + 1;
    }
    const char* last = static_cast<const char*>(::memrchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (last) {
      if (!checked(std::string_view(p, static_cast<std::size_t>(last - p)))) return;
      while (p <= last) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last + 1 - p)));
        line(std::string_view(p, static_cast<std::size_t>(nl - p)));
        p = nl + 1;
      }
    }
    partial_.append(p, end);
  }

  // The data read, or nothing when the text was not UTF-8.
  std::optional<SyncTexData> finish() {
    if (valid_ && !partial_.empty() && checked(partial_)) line(partial_);  // a last line without a line end counts
    if (!valid_) return std::nullopt;
    return reader_.take();
  }

  bool incomplete() const { return reader_.incomplete(); }

 private:
  synctex_detail::SyncTexReader reader_;
  std::string partial_;
  bool check_utf8_;
  bool valid_ = true;
  bool reading_ = true;  // false after "Postamble:"

  bool checked(std::string_view text) {
    if (check_utf8_ && !is_utf8_text(text)) valid_ = false;
    return valid_;
  }

  void line(std::string_view text) {
    if (!reading_) return;
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    reading_ = reader_.line(text);
    if (reader_.over_budget()) throw PastRecordBudget{};
  }
};

std::string cannot_read(const std::string& why) { return "Cannot read SyncTeX data: " + why; }
std::string corrupt(const std::string& why) { return "Corrupt SyncTeX data: " + why; }
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

}  // namespace

std::optional<SyncTexData> parse_synctex_text_within(std::string_view text, std::uint64_t max_records,
                                                     const SyncTexNeeds& needs) {
  LineFeeder feeder(needs, max_records, false);
  try {
    feeder.feed(text);
    auto data = feeder.finish();
    if (feeder.incomplete()) return parse_synctex_text_within(text, max_records);
    return data;
  } catch (const PastRecordBudget&) {
    return std::nullopt;
  }
}

SyncTexData parse_synctex_text(std::string_view text, const SyncTexNeeds& needs) {
  return *parse_synctex_text_within(text, std::numeric_limits<std::uint64_t>::max(), needs);
}

namespace {

// The file our reader reads for `pdf`: `{stem}.synctex.gz` when it is a regular file, else
// `{stem}.synctex`.
fs::path synctex_file_of(const fs::path& pdf) {
  fs::path gz = fs::path(pdf).replace_extension("synctex.gz");
  return names_regular_file(gz) ? gz : fs::path(pdf).replace_extension("synctex");
}

bool is_compressed(const fs::path& file) { return file.extension() == ".gz"; }

// Reads `file` once with `needs`; `incomplete` tells that reading again in full is needed.
Result<SyncTexData> read_synctex_file(const fs::path& file, const SyncTexNeeds& needs, bool& incomplete) {
  auto fail = [](const FileProblem& problem) { return err(problem.corrupt ? corrupt(problem.text) : cannot_read(problem.text)); };
  LineFeeder feeder(needs, kMaxSyncTexRecords, true);
  const auto feed = [&](std::string_view piece) { feeder.feed(piece); };
  std::optional<SyncTexData> data;
  try {
    if (is_compressed(file)) {
      auto raw = read_regular_file(file);
      if (auto* problem = std::get_if<FileProblem>(&raw)) return fail(*problem);
      const std::string& compressed = std::get<std::string>(raw);
      // Decompressed piece by piece straight into the reader, which reads each piece while the
      // next is inflated: the text is never held whole. No size is taken from the file's last
      // four bytes (they are a member's trailer only where nothing follows it): more text than the
      // limit is refused when it comes.
      auto status = gunzip_large(compressed, kMaxSyncTexBytes, kPieceSize, feed);
      if (!status) return err(corrupt(status.error()));
      data = feeder.finish();
      if (!data) return err(corrupt(kNotUtf8));
    } else {
      if (auto problem = read_regular_file_in_pieces(file, feed)) return fail(*problem);
      data = feeder.finish();
      if (!data) return err(cannot_read(kNotUtf8));
    }
  } catch (const PastRecordBudget&) {
    return err(corrupt(too_many_records()));
  }
  incomplete = feeder.incomplete();
  return std::move(*data);
}

}  // namespace

std::optional<SyncTexVerdicts::Entry> SyncTexVerdicts::find(const fs::path& file, const Stamp& stamp) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_)
    if (entry.file == file && entry.stamp == stamp) return entry;
  return std::nullopt;
}

void SyncTexVerdicts::remember(Entry entry) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& kept) { return kept.file == entry.file; });
  if (entries_.size() == kKept) entries_.pop_front();
  entries_.push_back(std::move(entry));
}

std::optional<std::string> SyncTexVerdicts::refusal(const fs::path& file, const Stamp& stamp) const {
  auto entry = find(file, stamp);
  return entry ? entry->error : std::nullopt;
}

void SyncTexVerdicts::remember_refusal(const fs::path& file, const Stamp& stamp, std::string error) {
  remember(Entry{file, stamp, std::move(error)});
}

bool SyncTexVerdicts::within_bounds(const fs::path& file, const Stamp& stamp) const {
  auto entry = find(file, stamp);
  return entry && !entry->error;
}

void SyncTexVerdicts::remember_within_bounds(const fs::path& file, const Stamp& stamp) {
  remember(Entry{file, stamp, std::nullopt});
}

namespace {

// The size and modification time of the regular file at `path`, or nothing.
std::optional<SyncTexVerdicts::Stamp> stamp_of(const fs::path& path) {
  auto info = platform::entry_info(path, platform::Links::Follow);
  if (!info || info->kind != platform::EntryKind::File) return std::nullopt;
  return SyncTexVerdicts::Stamp{info->size, info->modified.seconds, info->modified.nanoseconds};
}

Result<SyncTexData> read_with_needs(const fs::path& file, const SyncTexNeeds& needs) {
  bool incomplete = false;
  auto data = read_synctex_file(file, needs, incomplete);
  if (data && incomplete) return read_synctex_file(file, SyncTexNeeds{}, incomplete);
  return data;
}

}  // namespace

Result<SyncTexData> parse_synctex_file(const fs::path& pdf, const SyncTexNeeds& needs, SyncTexVerdicts* verdicts) {
  const fs::path file = synctex_file_of(pdf);
  if (!verdicts) return read_with_needs(file, needs);
  const auto before = stamp_of(file);
  if (before)
    if (auto error = verdicts->refusal(file, *before)) return err(*error);
  auto data = read_with_needs(file, needs);
  // Remembered only when the file stayed as it was while it was read.
  if (!data && before && data.error().starts_with("Corrupt SyncTeX data: ") && stamp_of(file) == before)
    verdicts->remember_refusal(file, *before, data.error());
  return data;
}

void judge_synctex_file(const fs::path& pdf, SyncTexVerdicts& verdicts) {
  const fs::path file = synctex_file_of(pdf);
  const auto before = stamp_of(file);
  if (before && verdicts.within_bounds(file, *before)) return;
  SyncTexNeeds none;
  none.no_records = true;
  if (parse_synctex_file(pdf, none, &verdicts) && before && stamp_of(file) == before)
    verdicts.remember_within_bounds(file, *before);
}

bool refused_for_size(const fs::path& pdf, const SyncTexVerdicts& verdicts) {
  const fs::path file = synctex_file_of(pdf);
  const auto stamp = stamp_of(file);
  const auto error = stamp ? verdicts.refusal(file, *stamp) : std::nullopt;
  return error && (*error == corrupt(too_large()) || *error == corrupt(output_limit_error(kMaxSyncTexBytes)) ||
                   *error == corrupt(too_many_records()));
}

}  // namespace vellora
