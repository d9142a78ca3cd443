#include "modules/synctex_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "modules/number_text.h"
#include "modules/synctex_lines.h"

namespace vellora::synctex_detail {
namespace {

// Scaled points per PDF big point: 65536 * 72.27 / 72.
constexpr double kScaledPerBig = 65781.76;
// Tags below this are looked up in a flat table; engines number inputs from 1 upwards.
constexpr std::uint32_t kSmallTags = 1u << 16;
// From this many records on, a stored page takes its sheet's buffer rather than a copy of it.
constexpr std::size_t kPageTakesBuffer = std::size_t{1} << 16;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Cuts the next piece of `rest` up to `sep`, or all of it; false when nothing is left.
struct Pieces {
  std::string_view rest;
  char sep;
  bool done = false;

  bool next(std::string_view& piece) {
    if (done) return false;
    const auto at = rest.find(sep);
    if (at == std::string_view::npos) {
      piece = rest;
      done = true;
    } else {
      piece = rest.substr(0, at);
      rest.remove_prefix(at + 1);
    }
    return true;
  }
};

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

bool is_box(SyncTexKind kind) { return kind == SyncTexKind::Hbox || kind == SyncTexKind::Vbox; }

// The fields of a record line after its kind character.
struct RecordFields {
  std::uint32_t tag = 0;
  std::int64_t line = 0;
  double h = 0, v = 0;
  double size[3] = {0, 0, 0};  // width, height, depth
};

// The general reading: fields separated by ":", parts by ",", white space around numbers, any
// number form. Nothing when the record is to be skipped.
std::optional<RecordFields> record_fields(std::string_view rest) {
  RecordFields out;
  Pieces fields{rest, ':'};
  std::string_view field, part;

  // Field 1: tag, line (further parts, a column, are ignored).
  fields.next(field);
  Pieces parts{field, ','};
  parts.next(part);
  const auto tag = number_text::parse_u32(number_text::trim(part));
  if (!tag || !parts.next(part)) return std::nullopt;
  const auto line = number_text::parse_i64(number_text::trim(part));
  if (!line) return std::nullopt;
  out.tag = *tag;
  out.line = *line;

  // Field 2: h, v.
  if (!fields.next(field)) return std::nullopt;
  parts = Pieces{field, ','};
  std::optional<double> h, v;
  if (parts.next(part)) h = parse_number(part);
  if (!h || !parts.next(part)) return std::nullopt;
  v = parse_number(part);
  if (!v) return std::nullopt;
  out.h = *h;
  out.v = *v;

  // Field 3, optional: width, height, depth.
  if (fields.next(field)) {
    parts = Pieces{field, ','};
    for (double& value : out.size) {
      if (!parts.next(part)) break;
      value = parse_number(part).value_or(0.0);
    }
  }
  return out;
}

// Up to 15 digits, after a "-" when `negative_allowed`; false for anything else. The digits
// are read as the general reading reads them ("-0" is the float -0).
bool plain_number(const char*& p, const char* end, bool negative_allowed, double& value, std::int64_t& integer) {
  const bool negative = negative_allowed && p < end && *p == '-';
  if (negative) ++p;
  const char* digits = p;
  std::int64_t magnitude = 0;
  while (p < end && static_cast<unsigned>(*p - '0') < 10 && p - digits < 15) magnitude = magnitude * 10 + (*p++ - '0');
  if (p == digits || (p < end && static_cast<unsigned>(*p - '0') < 10)) return false;
  value = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
  integer = negative ? -magnitude : magnitude;
  return true;
}

// The form engines write, "tag,line:h,v[:width,height,depth]" with plain integers, read in one
// pass in two steps: the head (tag and line, after which `p` points at h), then the position and
// size. Nothing for any other form, which the general reading then takes.
bool plain_record_head(const char*& p, const char* end, RecordFields& out) {
  double value = 0;
  std::int64_t integer = 0;
  if (!plain_number(p, end, false, value, integer) || integer > 0xFFFFFFFF || p == end || *p++ != ',') return false;
  out.tag = static_cast<std::uint32_t>(integer);
  if (!plain_number(p, end, true, value, out.line) || p == end) return false;
  if (*p == ',') {  // a column, ignored
    p = static_cast<const char*>(std::memchr(p, ':', static_cast<std::size_t>(end - p)));
    if (!p) return false;
  }
  return *p++ == ':';
}

bool plain_record_tail(const char* p, const char* end, RecordFields& out) {
  std::int64_t integer = 0;
  if (!plain_number(p, end, true, out.h, integer) || p == end || *p++ != ',') return false;
  if (!plain_number(p, end, true, out.v, integer)) return false;
  if (p == end) return true;
  if (*p++ != ':') return false;
  for (int i = 0; i < 3; ++i) {
    if (!plain_number(p, end, true, out.size[i], integer)) return false;
    if (p == end || (*p == ':' && i == 2)) return true;  // further fields are ignored
    if (*p++ != ',') return false;
  }
  return false;
}

}  // namespace

SyncTexReader::SyncTexReader(const SyncTexNeeds& needs, std::uint64_t max_records)
    : needs_(needs), records_left_(max_records) {}

bool SyncTexReader::counted(std::uint64_t records) {
  if (records > records_left_) over_budget_ = true;
  else records_left_ -= records;
  return !over_budget_;
}

std::uint8_t& SyncTexReader::tag_state(std::uint32_t tag) {
  if (tag < kSmallTags) {
    if (tag >= small_tags_.size())
      small_tags_.resize(std::max<std::size_t>(tag + 1, small_tags_.size() * 2), std::uint8_t{kUndeclared});
    return small_tags_[tag];
  }
  return large_tags_.try_emplace(tag, std::uint8_t{kUndeclared}).first->second;
}

std::uint8_t SyncTexReader::tag_state_or_undeclared(std::uint32_t tag) const {
  if (tag < small_tags_.size()) return small_tags_[tag];
  if (tag < kSmallTags || large_tags_.empty()) return kUndeclared;
  const auto found = large_tags_.find(tag);
  return found == large_tags_.end() ? std::uint8_t{kUndeclared} : found->second;
}

bool SyncTexReader::line(std::string_view text) {
  if (!text.empty() && text[0] == 'I' && starts_with(text, "Input:")) return input(text.substr(6));
  if (!in_content_) {
    preamble(text);
    return true;
  }
  if (text.empty()) return true;
  switch (text[0]) {
    case '{': return open_sheet(text.substr(1));
    case '}': close_sheet(text.substr(1)); return true;
    case ')':
    case ']':
      if (Sheet* sheet = current(); sheet && !sheet->parents.empty()) sheet->parents.pop_back();
      return true;
    case '(': return record(SyncTexKind::Hbox, text);
    case '[': return record(SyncTexKind::Vbox, text);
    case 'h': return record(SyncTexKind::VoidHbox, text);
    case 'v': return record(SyncTexKind::VoidVbox, text);
    case 'r': return record(SyncTexKind::Rule, text);
    case 'k': return record(SyncTexKind::Kern, text);
    case 'g': return record(SyncTexKind::Glue, text);
    case '$': return record(SyncTexKind::Math, text);
    case 'x': return record(SyncTexKind::Current, text);
    case 'P': return !starts_with(text, "Postamble:");
    default: return true;
  }
}

bool SyncTexReader::input(std::string_view rest) {
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return true;
  const auto tag = number_text::parse_u32(rest.substr(0, colon));
  if (!tag) return true;
  ++inputs_;
  const std::string_view name = rest.substr(colon + 1);
  // An input costs the reader about two records (its entries in two tables), and its name.
  if (!counted(2 + name.size() / sizeof(SyncTexRecord))) return false;
  if (needs_.no_records) return true;  // judging: counted, not kept
  data_.inputs[*tag] = std::string(name);
  if (!needs_.wanted_input) return true;
  std::uint8_t& state = tag_state(*tag);
  const bool wanted = needs_.wanted_input(name);
  if (wanted && (state & kLeftOut)) incomplete_ = true;
  state = static_cast<std::uint8_t>((state & kLeftOut) | (wanted ? kWanted : kUnwanted));
  return true;
}

void SyncTexReader::preamble(std::string_view line) {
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

bool SyncTexReader::open_sheet(std::string_view rest) {
  if (!counted()) return false;
  const auto number = number_text::parse_u32(number_text::trim(rest));
  if (depth_ == sheets_.size()) sheets_.emplace_back();
  Sheet& sheet = sheets_[depth_++];
  sheet.number = number ? *number : static_cast<std::uint32_t>(data_.pages.size() + 1);
  sheet.keep = !needs_.no_records && (!needs_.page || (sheet.number == *needs_.page && !wanted_page_stored_));
  sheet.records.clear();
  sheet.parents.clear();
  return true;
}

void SyncTexReader::close_sheet(std::string_view rest) {
  if (depth_ == 0) return;
  const auto closing = number_text::parse_u32(number_text::trim(rest));
  if (closing && *closing < sheets_[depth_ - 1].number) {
    --depth_;  // a form, not a page: the sheet around it (if any) goes on
    return;
  }
  store_page();
}

void SyncTexReader::store_page() {
  if (depth_ == 0) return;
  Sheet& sheet = sheets_[depth_ - 1];
  if (!sheet.keep) sheet.records.clear();
  if (needs_.wanted_input) prune_for_inputs(sheet.records);
  // A page is stored at its size and the sheet's buffer read into again; a page of a few megabytes
  // or more takes the buffer itself, whose room beyond its records was never touched, so that the
  // page is never held twice.
  if (sheet.records.size() >= kPageTakesBuffer) data_.pages.push_back(SyncTexPage{sheet.number, std::move(sheet.records)});
  else data_.pages.push_back(SyncTexPage{sheet.number, std::vector<SyncTexRecord>(sheet.records.begin(), sheet.records.end())});
  if (needs_.page && sheet.number == *needs_.page) wanted_page_stored_ = true;
  depth_ = 0;
}

void SyncTexReader::prune_for_inputs(std::vector<SyncTexRecord>& records) {
  // Parents precede their children, so one backward pass marks every box that encloses a
  // needed record, and one forward pass moves the needed records down and renumbers parents.
  std::vector<std::uint32_t> index(records.size(), kNoParent);
  constexpr std::uint32_t kNeeded = 0;
  bool any = false;
  for (std::size_t i = records.size(); i-- > 0;) {
    const SyncTexRecord& r = records[i];
    bool needed = index[i] == kNeeded;
    if (!needed && r.line != 0) {
      const std::uint8_t state = tag_state_or_undeclared(r.tag);
      needed = (state & 3) != kUnwanted;
      if (!needed) tag_state(r.tag) |= kLeftOut;
    }
    if (needed) {
      index[i] = kNeeded;
      any = true;
      if (r.has_parent()) index[r.parent] = kNeeded;
    }
  }
  if (!any) {
    records.clear();
    return;
  }
  // Forward search marks an empty line box as tall as the text line beside it, whichever input
  // that line comes from: keep those lines (their boxes alone) beside every empty line box kept.
  std::vector<std::uint32_t> empty_lines;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (index[i] == kNeeded && is_empty_line_box(records, records[i])) empty_lines.push_back(static_cast<std::uint32_t>(i));
  for (const std::uint32_t line : text_lines_beside(records, empty_lines))
    if (line != kNoParent) index[line] = kNeeded;
  std::uint32_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (index[i] != kNeeded) continue;
    SyncTexRecord r = records[i];
    if (r.has_parent()) r.parent = index[r.parent];
    index[i] = kept;
    records[kept++] = r;
  }
  records.resize(kept);
}

bool SyncTexReader::record(SyncTexKind kind, std::string_view line) {
  Sheet* sheet = current();
  if (!sheet) return true;
  if (!counted()) return false;
  if (!sheet->keep) return true;
  const std::string_view rest = line.substr(1);
  const char* p = rest.data();
  const char* end = p + rest.size();
  std::optional<RecordFields> fields{RecordFields{}};
  const bool plain_head = plain_record_head(p, end, *fields);
  if (!plain_head) fields = record_fields(rest);
  if (!fields) return true;
  if (needs_.wanted_input && !is_box(kind)) {
    // A node record that no forward search can use is not kept, nor read further.
    if (fields->line <= 0 || (fields->line & 0xFFFFFFFF) == 0) return true;
    std::uint8_t state = tag_state_or_undeclared(fields->tag);
    if ((state & 3) == kUnwanted) {
      if (!(state & kLeftOut)) tag_state(fields->tag) |= kLeftOut;
      return true;
    }
  }
  if (plain_head && !plain_record_tail(p, end, *fields)) fields = record_fields(rest);
  if (!fields) return true;

  SyncTexRecord r;
  if (!sheet->parents.empty()) r.parent = sheet->parents.back();
  r.h = fields->h * factor_ + h_shift_;
  r.v = fields->v * factor_ + v_shift_;
  r.width = fields->size[0] * factor_;
  r.height = fields->size[1] * factor_;
  r.depth = fields->size[2] * factor_;
  r.tag = fields->tag;
  r.line = fields->line < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(fields->line));
  r.kind = kind;
  const auto index = static_cast<std::uint32_t>(sheet->records.size());
  sheet->records.push_back(r);
  if (is_box(kind)) sheet->parents.push_back(index);
  return true;
}

SyncTexData SyncTexReader::take() {
  store_page();
  return std::move(data_);
}

}  // namespace vellora::synctex_detail
