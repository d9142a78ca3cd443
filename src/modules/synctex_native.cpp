#include "modules/synctex_native.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include "base/utf8.h"
#include "modules/gzip.h"
#include "modules/number_text.h"
#include "platform/files.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

// Scaled points per PDF big point: 65536 * 72.27 / 72.
constexpr double kScaledPerBig = 65781.76;

// ---------------------------------------------------------------------------------------------
// Reading the file, bounded: only regular files, never more than kMaxSyncTexBytes.

struct FileProblem {
  bool corrupt;  // "Corrupt SyncTeX data" rather than "Cannot read SyncTeX data"
  std::string text;
};

std::string too_large() { return "data exceeds " + std::to_string(kMaxSyncTexBytes) + " bytes"; }

// The whole content of a regular file. Opening never blocks (a FIFO or device named like the
// file is refused after the open instead of being read).
std::variant<std::string, FileProblem> read_regular_file(const fs::path& path) {
  auto content = platform::read_whole_file(path, {kMaxSyncTexBytes});
  if (content) return std::move(content).value();
  switch (content.failure().fault) {
    case platform::ReadFault::NotAFile: return FileProblem{true, "not a regular file"};
    case platform::ReadFault::TooLarge: return FileProblem{true, too_large()};
    default: return FileProblem{false, content.error()};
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

// ---------------------------------------------------------------------------------------------
// Parsing.

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The next piece of `rest` up to `sep` (or all of it); `rest` moves past the separator.
// Answers false when nothing is left.
bool next_piece(std::string_view& rest, bool& exhausted, char sep, std::string_view& piece) {
  if (exhausted) return false;
  const auto at = rest.find(sep);
  if (at == std::string_view::npos) {
    piece = rest;
    exhausted = true;
  } else {
    piece = rest.substr(0, at);
    rest.remove_prefix(at + 1);
  }
  return true;
}

// Most numbers in SyncTeX text are plain integers: read those directly (exactly as a float
// reader would), everything else through the general reader.
std::optional<double> parse_number(std::string_view s) {
  s = number_text::trim(s);
  if (!s.empty() && s.size() <= 15) {
    std::size_t i = 0;
    const bool negative = s[0] == '-';
    if (negative || s[0] == '+') i = 1;
    if (i < s.size()) {
      std::int64_t value = 0;
      std::size_t k = i;
      for (; k < s.size() && s[k] >= '0' && s[k] <= '9'; ++k) value = value * 10 + (s[k] - '0');
      if (k == s.size()) return negative ? -static_cast<double>(value) : static_cast<double>(value);
    }
  }
  return number_text::parse_f64(s);
}

class Reader {
 public:
  explicit Reader(const SyncTexNeeds& needs) : needs_(needs) {}

  SyncTexData take() {
    finish_page();
    return std::move(data_);
  }

  // True when a record was left out for an input that was declared wanted only later: the
  // data is then incomplete and must be read again in full. (TeX declares every input before
  // its first record, so this does not happen with engine output.)
  bool incomplete() const { return incomplete_; }

  // Answers false at "Postamble:" (reading ends).
  bool line(std::string_view line) {
    if (!line.empty() && line[0] == 'I' && starts_with(line, "Input:")) {
      input(line.substr(6));
      return true;
    }
    if (!in_content_) {
      preamble(line);
      return true;
    }
    if (line.empty()) return true;
    switch (line[0]) {
      case '{': start_page(line.substr(1)); return true;
      case '}':
        finish_page();
        return true;
      case ')':
      case ']':
        if (!parents_.empty()) parents_.pop_back();
        return true;
      case '(': record(SyncTexKind::Hbox, line); return true;
      case '[': record(SyncTexKind::Vbox, line); return true;
      case 'h': record(SyncTexKind::VoidHbox, line); return true;
      case 'v': record(SyncTexKind::VoidVbox, line); return true;
      case 'r': record(SyncTexKind::Rule, line); return true;
      case 'k': record(SyncTexKind::Kern, line); return true;
      case 'g': record(SyncTexKind::Glue, line); return true;
      case '$': record(SyncTexKind::Math, line); return true;
      case 'x': record(SyncTexKind::Current, line); return true;
      case 'P': return !starts_with(line, "Postamble:");
      default: return true;
    }
  }

 private:
  const SyncTexNeeds& needs_;
  bool keep_page_ = true;        // the open page's records are kept
  bool wanted_page_seen_ = false;  // the first page with the wanted number is stored
  std::vector<std::uint32_t> wanted_tags_;  // inputs whose records are kept
  std::vector<std::uint32_t> left_out_tags_;  // inputs of which a record was left out
  bool incomplete_ = false;
  SyncTexData data_;
  double unit_ = 1.0, magnification_ = 1000.0, x_offset_ = 0.0, y_offset_ = 0.0;
  double factor_ = 0, h_shift_ = 0, v_shift_ = 0;
  bool in_content_ = false;
  // The open page: its number, and its records gathered in a buffer that keeps its capacity
  // from page to page; a finished page gets an exactly sized copy.
  std::optional<std::uint32_t> page_;
  std::vector<SyncTexRecord> records_;
  std::vector<std::uint32_t> parents_;

  void input(std::string_view rest) {
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return;
    const auto tag = number_text::parse_u32(rest.substr(0, colon));
    if (!tag) return;
    const std::string_view name = rest.substr(colon + 1);
    data_.inputs[*tag] = std::string(name);
    if (!needs_.wanted_input) return;
    const auto known = std::find(wanted_tags_.begin(), wanted_tags_.end(), *tag);
    if (needs_.wanted_input(name)) {
      if (known == wanted_tags_.end()) wanted_tags_.push_back(*tag);
      if (std::find(left_out_tags_.begin(), left_out_tags_.end(), *tag) != left_out_tags_.end()) incomplete_ = true;
    } else if (known != wanted_tags_.end()) {
      wanted_tags_.erase(known);
    }
  }

  // Whether a record of `kind` and `tag` is needed; remembers the inputs of those left out.
  bool wanted_record(SyncTexKind kind, std::uint32_t tag) {
    if (!needs_.wanted_input || kind == SyncTexKind::Hbox || kind == SyncTexKind::Vbox) return true;
    if (std::find(wanted_tags_.begin(), wanted_tags_.end(), tag) != wanted_tags_.end()) return true;
    if (left_out_tags_.empty() || left_out_tags_.back() != tag) {
      if (std::find(left_out_tags_.begin(), left_out_tags_.end(), tag) == left_out_tags_.end()) left_out_tags_.push_back(tag);
    }
    return false;
  }

  void preamble(std::string_view line) {
    auto setting = [&](std::string_view prefix, double& target) {
      if (!starts_with(line, prefix)) return false;
      if (auto value = number_text::parse_f64(number_text::trim(line.substr(prefix.size())))) target = *value;
      return true;
    };
    if (setting("Unit:", unit_) || setting("X Offset:", x_offset_) || setting("Y Offset:", y_offset_) ||
        setting("Magnification:", magnification_))
      return;
    if (starts_with(line, "Content:")) {
      in_content_ = true;
      factor_ = unit_ * magnification_ / 1000 / kScaledPerBig;
      h_shift_ = x_offset_ / kScaledPerBig;
      v_shift_ = y_offset_ / kScaledPerBig;
    }
  }

  void start_page(std::string_view rest) {
    auto number = number_text::parse_u32(number_text::trim(rest));
    // An unfinished page is dropped with its records.
    page_ = number ? *number : static_cast<std::uint32_t>(data_.pages.size() + 1);
    keep_page_ = !needs_.page || (*page_ == *needs_.page && !wanted_page_seen_);
    records_.clear();
    parents_.clear();
  }

  void finish_page() {
    if (page_) {
      data_.pages.push_back(SyncTexPage{*page_, std::vector<SyncTexRecord>(records_.begin(), records_.end())});
      if (needs_.page && *page_ == *needs_.page) wanted_page_seen_ = true;
    }
    page_.reset();
    records_.clear();
    parents_.clear();
  }

  void record(SyncTexKind kind, std::string_view line) {
    if (!page_ || !keep_page_) return;
    std::string_view rest = line.substr(1), field;
    bool fields_done = false;

    // Field 1: tag, line (further parts, a column, are ignored).
    next_piece(rest, fields_done, ':', field);
    std::string_view parts = field, part;
    bool parts_done = false;
    next_piece(parts, parts_done, ',', part);
    const auto tag = number_text::parse_u32(number_text::trim(part));
    if (!tag || !wanted_record(kind, *tag)) return;
    if (!next_piece(parts, parts_done, ',', part)) return;
    const auto source_line = number_text::parse_i64(number_text::trim(part));
    if (!source_line) return;

    // Field 2: h, v.
    if (!next_piece(rest, fields_done, ':', field)) return;
    parts = field;
    parts_done = false;
    std::optional<double> raw_h, raw_v;
    if (next_piece(parts, parts_done, ',', part)) raw_h = parse_number(part);
    if (!raw_h || !next_piece(parts, parts_done, ',', part)) return;
    raw_v = parse_number(part);
    if (!raw_v) return;

    // Field 3, optional: width, height, depth.
    double size[3] = {0, 0, 0};
    if (next_piece(rest, fields_done, ':', field)) {
      parts = field;
      parts_done = false;
      for (double& value : size) {
        if (!next_piece(parts, parts_done, ',', part)) break;
        value = parse_number(part).value_or(0.0);
      }
    }

    SyncTexRecord r;
    if (!parents_.empty()) r.parent = parents_.back();
    r.h = *raw_h * factor_ + h_shift_;
    r.v = *raw_v * factor_ + v_shift_;
    r.width = size[0] * factor_;
    r.height = size[1] * factor_;
    r.depth = size[2] * factor_;
    r.tag = *tag;
    r.line = *source_line < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(*source_line));
    r.kind = kind;
    const auto index = static_cast<std::uint32_t>(records_.size());
    records_.push_back(r);
    if (kind == SyncTexKind::Hbox || kind == SyncTexKind::Vbox) parents_.push_back(index);
  }
};

// Splits text that arrives in pieces into lines and hands them to the reader; a line cut by a
// piece boundary is kept until its end arrives. With `check_utf8` every line (including those
// after "Postamble:") is checked, and reading reports the first line that is not UTF-8.
class LineFeeder {
 public:
  LineFeeder(const SyncTexNeeds& needs, bool check_utf8) : reader_(needs), check_utf8_(check_utf8) {}

  // False once a line was not UTF-8.
  bool feed(std::string_view piece) {
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (p < end && valid_) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!nl) {
        partial_.append(p, end);
        break;
      }
      if (partial_.empty()) {
        line(std::string_view(p, static_cast<std::size_t>(nl - p)));
      } else {
        partial_.append(p, nl);
        line(partial_);
        partial_.clear();
      }
      p = nl + 1;
    }
    return valid_;
  }

  // The data read, or nothing when a line was not UTF-8.
  std::optional<SyncTexData> finish() {
    if (valid_ && !partial_.empty()) line(partial_);  // a last line without a line end counts
    if (!valid_) return std::nullopt;
    return reader_.take();
  }

  bool incomplete() const { return reader_.incomplete(); }

 private:
  Reader reader_;
  std::string partial_;
  bool check_utf8_;
  bool valid_ = true;
  bool reading_ = true;  // false after "Postamble:"

  void line(std::string_view text) {
    if (check_utf8_ && !is_utf8_text(text)) {
      valid_ = false;
      return;
    }
    if (!reading_) return;
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    reading_ = reader_.line(text);
  }
};

std::string cannot_read(const std::string& why) { return "Cannot read SyncTeX data: " + why; }
std::string corrupt(const std::string& why) { return "Corrupt SyncTeX data: " + why; }
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

}  // namespace

SyncTexData parse_synctex_text(std::string_view text, const SyncTexNeeds& needs) {
  LineFeeder feeder(needs, false);
  feeder.feed(text);
  auto data = feeder.finish();
  if (feeder.incomplete()) return parse_synctex_text(text);
  return std::move(*data);
}

namespace {

// Reads the file once with `needs`; `incomplete` tells that reading again in full is needed.
Result<SyncTexData> read_synctex_file(const fs::path& pdf, const SyncTexNeeds& needs, bool& incomplete) {
  auto fail = [](const FileProblem& problem) { return err(problem.corrupt ? corrupt(problem.text) : cannot_read(problem.text)); };
  const fs::path gz = fs::path(pdf).replace_extension("synctex.gz");
  LineFeeder feeder(needs, true);
  std::optional<SyncTexData> data;
  if (names_regular_file(gz)) {
    auto raw = read_regular_file(gz);
    if (auto* problem = std::get_if<FileProblem>(&raw)) return fail(*problem);
    // Decompressed piece by piece straight into the reader: the text is never held whole.
    auto status = gunzip_pieces(std::get<std::string>(raw), kMaxSyncTexBytes, std::size_t{1} << 18,
                                [&](std::string_view piece) { feeder.feed(piece); });
    if (!status) return err(corrupt(status.error()));
    data = feeder.finish();
    if (!data) return err(corrupt(kNotUtf8));
  } else {
    auto raw = read_regular_file(fs::path(pdf).replace_extension("synctex"));
    if (auto* problem = std::get_if<FileProblem>(&raw)) return fail(*problem);
    feeder.feed(std::get<std::string>(raw));
    data = feeder.finish();
    if (!data) return err(cannot_read(kNotUtf8));
  }
  incomplete = feeder.incomplete();
  return std::move(*data);
}

}  // namespace

Result<SyncTexData> parse_synctex_file(const fs::path& pdf, const SyncTexNeeds& needs) {
  bool incomplete = false;
  auto data = read_synctex_file(pdf, needs, incomplete);
  if (data && incomplete) return read_synctex_file(pdf, SyncTexNeeds{}, incomplete);
  return data;
}

}  // namespace vellora
