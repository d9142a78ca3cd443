#include "modules/synctex_search.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>

#include "base/utf8.h"
#include "modules/synctex_lines.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

std::string lower_case(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  const std::string valid = sanitize_utf8(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Every "/./" becomes "/", repeated until none is left ("/././" needs two rounds).
std::string collapse_dot_segments(std::string key) {
  while (key.find("/./") != std::string::npos) {
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size();) {
      if (key.compare(i, 3, "/./") == 0) {
        out += '/';
        i += 3;
      } else {
        out += key[i++];
      }
    }
    key = std::move(out);
  }
  return key;
}

using synctex_detail::is_empty_line_box;
using synctex_detail::is_sized;

ForwardBox box_of(std::uint32_t page, const SyncTexRecord& r) {
  return ForwardBox{page, r.h, r.v + r.depth, r.width, r.height + r.depth};
}

// The marks of empty line boxes (indices into `records`, any order, repeats allowed): each at its
// own baseline and across its own width, as tall and deep as the text line beside it, which is
// where the line stands on the page; with no text line in its list it keeps its empty height.
std::vector<ForwardBox> empty_line_marks(std::uint32_t page, const std::vector<SyncTexRecord>& records,
                                         std::vector<std::uint32_t> empties) {
  std::sort(empties.begin(), empties.end());
  empties.erase(std::unique(empties.begin(), empties.end()), empties.end());
  const auto beside = synctex_detail::text_lines_beside(records, empties);
  std::vector<ForwardBox> marks;
  for (std::size_t k = 0; k < empties.size(); ++k) {
    const auto& r = records[empties[k]];
    const double height = beside[k] != kNoParent ? records[beside[k]].height : 0.0;
    const double depth = beside[k] != kNoParent ? records[beside[k]].depth : 0.0;
    marks.push_back(ForwardBox{page, r.h, r.v + depth, r.width, height + depth});
  }
  return marks;
}

bool less(double a, double b) { return std::strong_order(a, b) < 0; }

// Among records added one by one, the nearest to `x` on each side: on the left the records with
// the largest `h` not beyond `x`, on the right those with the smallest `h` beyond it. Of those,
// the one with the earliest source line is kept (the earlier record on equal lines).
class Neighbours {
 public:
  explicit Neighbours(double x) : x_(x) {}

  void add(const std::vector<SyncTexRecord>& records, std::size_t index) {
    const double h = records[index].h;
    if (h <= x_) keep(records, index, left_, left_h_, !left_ || h > left_h_, h == left_h_);
    else if (h > x_) keep(records, index, right_, right_h_, !right_ || h < right_h_, h == right_h_);
  }

  // The neighbour whose source line comes first, or nothing when no record was added.
  std::optional<std::size_t> earliest_line(const std::vector<SyncTexRecord>& records) const {
    if (!left_ || !right_) return left_ ? left_ : right_;
    const auto a = records[*left_].line, b = records[*right_].line;
    if (a != b) return a < b ? left_ : right_;
    return std::min(*left_, *right_);
  }

 private:
  double x_;
  std::optional<std::size_t> left_, right_;
  double left_h_ = 0, right_h_ = 0;

  static void keep(const std::vector<SyncTexRecord>& records, std::size_t index, std::optional<std::size_t>& slot,
                   double& slot_h, bool nearer, bool as_near) {
    if (nearer) {
      slot = index;
      slot_h = records[index].h;
    } else if (as_near && records[index].line < records[*slot].line) {
      slot = index;
    }
  }
};

// Whether `r` names a line of a declared input (one that the input has, when that is checked).
bool names_a_line(const SyncTexData& data, const SyncTexRecord& r, const SyncTexLineCheck& line_exists) {
  if (r.line == 0) return false;
  const auto input = data.inputs.find(r.tag);
  return input != data.inputs.end() && (!line_exists || line_exists(input->second, r.line));
}

// The child of the box at `chosen` that tells where the material at `x` comes from: of its
// nearest children on either side, the one with the earlier source line. A point lies in the
// word or space that those two records bound, and a record whose line is later is a trace of
// where the engine was when it wrote it (the end of the paragraph, or further on), not of where
// the word was typed. For the same reason the records of the current position that open a
// line box (its first word, written when the paragraph was broken into lines) are passed over
// while the box has other children.
std::optional<std::size_t> refined_child(const SyncTexData& data, const std::vector<SyncTexRecord>& records,
                                         std::size_t chosen, double x, const SyncTexLineCheck& line_exists) {
  Neighbours others(x), opening(x);
  bool opening_run = true;
  for (std::size_t i = chosen + 1; i < records.size(); ++i) {
    const auto& r = records[i];
    if (r.parent != chosen) continue;
    opening_run = opening_run && r.kind == SyncTexKind::Current;
    if (r.kind < SyncTexKind::VoidHbox || !names_a_line(data, r, line_exists)) continue;
    (opening_run ? opening : others).add(records, i);
  }
  if (auto child = others.earliest_line(records)) return child;
  return opening.earliest_line(records);
}

}  // namespace

std::string synctex_path_key(std::string_view path) {
  std::string key(path);
  if (key.rfind("\\\\?\\", 0) == 0) key.erase(0, 4);
  std::replace(key.begin(), key.end(), '\\', '/');
  key = collapse_dot_segments(std::move(key));
  if (key.rfind("./", 0) == 0) key.erase(0, 2);
  return lower_case(key);
}

fs::path synctex_name_path(const fs::path& pdf_dir, std::string_view name) {
  fs::path named{std::string(name)};
  return named.is_absolute() ? named : pdf_dir / named;
}

namespace {

std::string input_key(const fs::path& pdf_dir, std::string_view name) {
  return synctex_path_key(synctex_name_path(pdf_dir, name).native());
}

std::uint64_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

std::vector<std::uint32_t> input_tags_for_source(const SyncTexData& data, const fs::path& pdf_dir,
                                                 std::string_view source_key) {
  std::vector<std::uint32_t> tags;
  for (const auto& [tag, name] : data.inputs)
    if (input_key(pdf_dir, name) == source_key) tags.push_back(tag);
  return tags;
}

SyncTexInputIndex::SyncTexInputIndex(const SyncTexData& data, const fs::path& pdf_dir) : data_(&data), pdf_dir_(pdf_dir) {
  by_hash_.reserve(data.inputs.size());
  for (const auto& [tag, name] : data.inputs) by_hash_.emplace_back(key_hash(input_key(pdf_dir, name)), tag);
  std::sort(by_hash_.begin(), by_hash_.end());
}

std::vector<std::uint32_t> SyncTexInputIndex::tags_for(std::string_view source_key) const {
  std::vector<std::uint32_t> tags;
  if (!data_) return tags;
  const std::uint64_t hash = key_hash(source_key);
  auto at = std::lower_bound(by_hash_.begin(), by_hash_.end(), std::pair<std::uint64_t, std::uint32_t>{hash, 0});
  for (; at != by_hash_.end() && at->first == hash; ++at)  // a key of the same hash is told apart here
    if (input_key(pdf_dir_, data_->inputs.at(at->second)) == source_key) tags.push_back(at->second);
  return tags;
}

std::vector<std::uint32_t> lines_for_tags(const std::vector<SyncTexPage>& pages, const std::vector<std::uint32_t>& tags) {
  std::vector<std::uint32_t> sorted(tags);
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::uint32_t> lines;
  for (const auto& page : pages)
    for (const auto& r : page.records)
      if (r.line != 0 && std::binary_search(sorted.begin(), sorted.end(), r.tag)) lines.push_back(r.line);
  return lines;
}

std::optional<std::uint32_t> chosen_line(const std::vector<SyncTexPage>& pages, const std::vector<std::uint32_t>& sorted_tags,
                                         std::uint32_t line) {
  // One pass, nothing collected: a line of many records (a generated one) is met millions of times.
  bool any = false, exact = false;
  std::uint32_t above = 0, largest = 0;  // the smallest line above `line`, when `above_found`
  bool above_found = false;
  for (const auto& page : pages)
    for (const auto& r : page.records) {
      if (r.line == 0 || !std::binary_search(sorted_tags.begin(), sorted_tags.end(), r.tag)) continue;
      any = true;
      largest = std::max(largest, r.line);
      if (r.line == line) exact = true;
      else if (r.line > line && (!above_found || r.line < above)) above = r.line, above_found = true;
    }
  if (!any) return std::nullopt;
  return exact ? line : above_found ? above : largest;
}

std::string synctex_source_key(const fs::path& source) { return synctex_path_key(sanitize_utf8(source.native())); }

SyncTexNeeds forward_search_needs(const fs::path& pdf_dir, const fs::path& source) {
  SyncTexNeeds needs;
  needs.wanted_input = [pdf_dir, key = synctex_source_key(source)](std::string_view name) {
    return input_key(pdf_dir, name) == key;
  };
  return needs;
}

SyncTexNeeds inverse_search_needs(std::uint32_t page) {
  SyncTexNeeds needs;
  needs.page = page;
  return needs;
}

std::vector<ForwardBox> native_forward_search(const SyncTexData& data, const fs::path& pdf_dir, const fs::path& source,
                                              std::uint32_t line) {
  return native_forward_search(data, input_tags_for_source(data, pdf_dir, synctex_source_key(source)), line);
}

std::vector<ForwardBox> native_forward_search(const SyncTexData& data, std::vector<std::uint32_t> tags, std::uint32_t line) {
  if (tags.empty()) return {};
  std::sort(tags.begin(), tags.end());
  const auto found = chosen_line(data.pages, tags, line);
  if (!found) return {};
  const std::uint32_t chosen = *found;

  std::optional<ForwardBox> fallback;
  std::vector<std::uint32_t> matching;  // record indices (a page holds fewer than 2^32)
  for (const auto& page : data.pages) {
    const auto& records = page.records;
    matching.clear();
    for (std::size_t i = 0; i < records.size() && matching.size() < kMaxForwardRecords; ++i)
      if (records[i].line == chosen && std::binary_search(tags.begin(), tags.end(), records[i].tag))
        matching.push_back(static_cast<std::uint32_t>(i));
    if (matching.empty()) continue;

    // For every record, the nearest horizontal box at or above it, and the nearest record at or
    // above it that shows where its material is: a sized record, or an empty line box (parents
    // come first, so one pass fills both).
    std::vector<std::uint32_t> hbox_above(records.size(), kNoParent), place_above(records.size(), kNoParent);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto& r = records[i];
      const auto self = static_cast<std::uint32_t>(i);
      hbox_above[i] = r.kind == SyncTexKind::Hbox ? self : r.has_parent() ? hbox_above[r.parent] : kNoParent;
      place_above[i] = is_sized(r) || is_empty_line_box(records, r) ? self
                       : r.has_parent()                          ? place_above[r.parent]
                                                                 : kNoParent;
    }

    std::vector<ForwardBox> found;  // with repeats, left out below
    std::vector<std::uint32_t> empty_lines;
    for (const std::uint32_t i : matching) {
      std::uint32_t r = i;
      if (records[r].kind >= SyncTexKind::Kern) {
        // Nodes inside a line stand for the line's box.
        r = records[r].has_parent() ? hbox_above[records[r].parent] : kNoParent;
        if (r == kNoParent) continue;
      }
      if (is_sized(records[r])) {
        found.push_back(box_of(page.number, records[r]));
        continue;
      }
      if (!fallback) fallback = box_of(page.number, records[r]);
      // An unsized record stands for the sized box around it, unless it lies in an empty line:
      // then the line is marked where it stands, not the page's text block around it.
      const auto place = place_above[r];
      if (place == kNoParent) continue;
      if (is_sized(records[place])) found.push_back(box_of(page.number, records[place]));
      else empty_lines.push_back(place);
    }
    if (!empty_lines.empty()) {
      const auto marks = empty_line_marks(page.number, records, std::move(empty_lines));
      found.insert(found.end(), marks.begin(), marks.end());
    }
    if (found.empty()) continue;
    auto distinct = distinct_boxes(found);
    if (distinct.size() > kMaxForwardBoxes) distinct.resize(kMaxForwardBoxes);
    return innermost_boxes(distinct);
  }
  if (fallback) return {*fallback};
  return {};
}

std::optional<SyncTexHit> native_inverse_search(const SyncTexData& data, std::uint32_t page_number, double x, double y,
                                                const SyncTexLineCheck& line_exists) {
  const auto page = std::find_if(data.pages.begin(), data.pages.end(),
                                 [&](const SyncTexPage& p) { return p.number == page_number; });
  if (page == data.pages.end()) return std::nullopt;
  const auto& records = page->records;

  std::optional<std::size_t> inside, nearest;
  double inside_area = 0, nearest_distance = 0;
  std::size_t candidates = 0, only = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    if (r.kind != SyncTexKind::Hbox || !is_sized(r)) continue;
    ++candidates;
    only = i;
    const double top = r.v - r.height, bottom = r.v + r.depth, right = r.h + r.width;
    if (r.h <= x && x <= right && top <= y && y <= bottom) {
      const double area = r.width * (r.height + r.depth);
      if (!inside || less(area, inside_area)) inside = i, inside_area = area;
    }
    const double dx = x < r.h ? r.h - x : x > right ? x - right : 0.0;
    const double dy = y < top ? top - y : y > bottom ? y - bottom : 0.0;
    const double distance = dx * dx + dy * dy;
    if (!nearest || less(distance, nearest_distance)) nearest = i, nearest_distance = distance;
  }
  if (candidates == 0) return std::nullopt;
  const std::size_t chosen = inside ? *inside : candidates == 1 ? only : *nearest;

  const auto child = refined_child(data, records, chosen, x, line_exists);
  const auto& hit = records[child ? *child : chosen];
  if (!names_a_line(data, hit, line_exists)) return std::nullopt;
  return SyncTexHit{data.inputs.at(hit.tag), hit.line};
}

}  // namespace vellora
