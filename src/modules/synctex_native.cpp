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

// Thrown by the feeder at the first line past the budget of records, or past a large mark when
// reading was to stop there: it stops the inflating at once (the inflater passes on what its sink
// throws). Caught where the reading began.
struct PastRecordBudget {};
struct PastLargeMark {};

// Splits text that arrives in pieces into lines and hands them to the reader; a line cut by a
// piece boundary is kept until its end arrives. With `check_utf8` the whole text (including what
// follows "Postamble:") is checked, whole lines at a time, and reading reports text that is not
// UTF-8. Past the budget of records it throws PastRecordBudget; with `stop_when_large`, past a
// large mark PastLargeMark.
class LineFeeder {
 public:
  LineFeeder(const SyncTexNeeds& needs, std::uint64_t max_records, bool check_utf8, bool stop_when_large = false)
      : reader_(needs, max_records), check_utf8_(check_utf8), stop_when_large_(stop_when_large) {}

  void feed(std::string_view piece) {
    const char* p = piece.data();
    const char* end = p + piece.size();
    if (!valid_) return;
    size_.bytes += piece.size();
    if (stop_when_large_ && is_large(size())) throw PastLargeMark{};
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

  SyncTexSize size() const {
    SyncTexSize size = size_;
    size.inputs = reader_.inputs();
    return size;
  }

 private:
  synctex_detail::SyncTexReader reader_;
  std::string partial_;
  bool check_utf8_;
  bool stop_when_large_;
  bool valid_ = true;
  bool reading_ = true;  // false after "Postamble:"
  SyncTexSize size_;     // bytes and lines

  bool checked(std::string_view text) {
    if (check_utf8_ && !is_utf8_text(text)) valid_ = false;
    return valid_;
  }

  void line(std::string_view text) {
    ++size_.lines;
    if (!reading_) return;
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    reading_ = reader_.line(text);
    if (reader_.over_budget()) throw PastRecordBudget{};
    if (stop_when_large_ && is_large(size())) throw PastLargeMark{};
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

fs::path synctex_file_of(const fs::path& pdf) {
  fs::path gz = fs::path(pdf).replace_extension("synctex.gz");
  return names_regular_file(gz) ? gz : fs::path(pdf).replace_extension("synctex");
}

namespace {

bool is_compressed(const fs::path& file) { return file.extension() == ".gz"; }

// Reads `file` once with `needs`; `incomplete` tells that reading again in full is needed.
SyncTexReading read_once(const fs::path& file, const SyncTexNeeds& needs, bool stop_when_large, bool& incomplete) {
  auto fail = [](const FileProblem& problem) { return err(problem.corrupt ? corrupt(problem.text) : cannot_read(problem.text)); };
  LineFeeder feeder(needs, kMaxSyncTexRecords, true, stop_when_large);
  const auto feed = [&](std::string_view piece) { feeder.feed(piece); };
  SyncTexReading reading;
  std::optional<SyncTexData> data;
  try {
    if (is_compressed(file)) {
      auto raw = read_regular_file(file);
      if (auto* problem = std::get_if<FileProblem>(&raw)) {
        reading.data = fail(*problem);
        return reading;
      }
      const std::string& compressed = std::get<std::string>(raw);
      // Decompressed piece by piece straight into the reader, which reads each piece while the
      // next is inflated: the text is never held whole. No size is taken from the file's last
      // four bytes (they are a member's trailer only where nothing follows it): more text than the
      // limit is refused when it comes.
      auto status = gunzip_large(compressed, kMaxSyncTexBytes, kPieceSize, feed);
      reading.size = feeder.size();
      if (!status) reading.data = err(corrupt(status.error()));
      else if ((data = feeder.finish())) reading.data = std::move(*data);
      else reading.data = err(corrupt(kNotUtf8));
    } else {
      auto problem = read_regular_file_in_pieces(file, feed);
      reading.size = feeder.size();
      if (problem) reading.data = fail(*problem);
      else if ((data = feeder.finish())) reading.data = std::move(*data);
      else reading.data = err(cannot_read(kNotUtf8));
    }
  } catch (const PastRecordBudget&) {
    reading.size = feeder.size();
    reading.data = err(corrupt(too_many_records()));
  } catch (const PastLargeMark&) {
    reading.size = feeder.size();
    reading.stopped_large = true;
  }
  incomplete = !reading.stopped_large && reading.data && feeder.incomplete();
  return reading;
}

}  // namespace

SyncTexReading read_synctex_file(const fs::path& file, const SyncTexNeeds& needs, bool stop_when_large) {
  bool incomplete = false;
  auto reading = read_once(file, needs, stop_when_large, incomplete);
  if (incomplete) reading = read_once(file, SyncTexNeeds{}, stop_when_large, incomplete);
  return reading;
}

Result<SyncTexData> parse_synctex_file(const fs::path& pdf, const SyncTexNeeds& needs) {
  return std::move(read_synctex_file(synctex_file_of(pdf), needs, false).data);
}

bool is_size_refusal(const std::string& error) {
  return error == corrupt(too_large()) || error == corrupt(output_limit_error(kMaxSyncTexBytes)) ||
         error == corrupt(too_many_records());
}

}  // namespace vellora
