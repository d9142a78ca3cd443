#include "modules/synctex_search.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "base/utf8.h"

namespace vellora {
namespace fs = std::filesystem;

namespace {

constexpr double kTolerance = 0.01;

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

bool has_tag(const std::vector<std::uint32_t>& tags, std::uint32_t tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

const SyncTexRecord* parent_of(const std::vector<SyncTexRecord>& records, const SyncTexRecord& r) {
  return r.has_parent() ? &records[r.parent] : nullptr;
}

bool is_sized(const SyncTexRecord& r) { return r.width > 0 && r.height + r.depth > 0; }

ForwardBox box_of(std::uint32_t page, const SyncTexRecord& r) {
  return ForwardBox{page, r.h, r.v + r.depth, r.width, r.height + r.depth};
}

bool lies_inside(const ForwardBox& inner, const ForwardBox& outer) {
  return inner.h >= outer.h - kTolerance && inner.h + inner.width <= outer.h + outer.width + kTolerance &&
         inner.v - inner.height >= outer.v - outer.height - kTolerance && inner.v <= outer.v + kTolerance;
}

bool less(double a, double b) { return std::strong_order(a, b) < 0; }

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

std::vector<std::uint32_t> input_tags_for_source(const SyncTexData& data, const fs::path& pdf_dir,
                                                 std::string_view source_key) {
  std::vector<std::uint32_t> tags;
  for (const auto& [tag, name] : data.inputs)
    if (synctex_path_key(synctex_name_path(pdf_dir, name).native()) == source_key) tags.push_back(tag);
  return tags;
}

std::vector<std::uint32_t> lines_for_tags(const std::vector<SyncTexPage>& pages, const std::vector<std::uint32_t>& tags) {
  std::vector<std::uint32_t> lines;
  for (const auto& page : pages)
    for (const auto& r : page.records)
      if (r.line != 0 && has_tag(tags, r.tag)) lines.push_back(r.line);
  return lines;
}

static std::string source_key_of(const fs::path& source) { return synctex_path_key(sanitize_utf8(source.native())); }

SyncTexNeeds forward_search_needs(const fs::path& pdf_dir, const fs::path& source) {
  SyncTexNeeds needs;
  needs.wanted_input = [pdf_dir, key = source_key_of(source)](std::string_view name) {
    return synctex_path_key(synctex_name_path(pdf_dir, name).native()) == key;
  };
  return needs;
}

SyncTexNeeds inverse_search_needs(std::uint32_t page) {
  SyncTexNeeds needs;
  needs.page = page;
  return needs;
}

std::vector<ForwardBox> innermost_boxes(const std::vector<ForwardBox>& boxes) {
  std::vector<ForwardBox> kept;
  for (const auto& a : boxes) {
    const bool holds_another = std::any_of(boxes.begin(), boxes.end(), [&](const ForwardBox& b) {
      return !(b == a) && lies_inside(b, a);
    });
    if (!holds_another) kept.push_back(a);
  }
  return kept.empty() ? boxes : kept;
}

std::vector<ForwardBox> native_forward_search(const SyncTexData& data, const fs::path& pdf_dir, const fs::path& source,
                                              std::uint32_t line) {
  const auto tags = input_tags_for_source(data, pdf_dir, source_key_of(source));
  if (tags.empty()) return {};
  auto lines = lines_for_tags(data.pages, tags);
  if (lines.empty()) return {};
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  const auto at = std::lower_bound(lines.begin(), lines.end(), line);
  const std::uint32_t chosen = at != lines.end() ? *at : lines.back();

  std::optional<ForwardBox> fallback;
  for (const auto& page : data.pages) {
    const auto& records = page.records;
    std::vector<ForwardBox> found;
    auto add = [&](const ForwardBox& box) {
      if (std::find(found.begin(), found.end(), box) == found.end()) found.push_back(box);
    };
    for (const auto& record : records) {
      if (record.line != chosen || !has_tag(tags, record.tag)) continue;
      const SyncTexRecord* r = &record;
      if (r->kind >= SyncTexKind::Kern) {
        // Nodes inside a line stand for the line's box.
        while (r && r->kind != SyncTexKind::Hbox) r = parent_of(records, *r);
        if (!r) continue;
      }
      if (is_sized(*r)) {
        add(box_of(page.number, *r));
        continue;
      }
      if (!fallback) fallback = box_of(page.number, *r);
      const SyncTexRecord* ancestor = parent_of(records, *r);
      while (ancestor && !is_sized(*ancestor)) ancestor = parent_of(records, *ancestor);
      if (ancestor) add(box_of(page.number, *ancestor));
    }
    if (!found.empty()) return innermost_boxes(found);
  }
  if (fallback) return {*fallback};
  return {};
}

std::optional<SyncTexHit> native_inverse_search(const SyncTexData& data, std::uint32_t page_number, double x, double y) {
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

  std::optional<std::size_t> child;
  double child_gap = 0;
  for (std::size_t i = chosen + 1; i < records.size(); ++i) {
    const auto& r = records[i];
    if (r.parent != chosen || r.kind < SyncTexKind::VoidHbox || r.line == 0 || !data.inputs.contains(r.tag)) continue;
    const double gap = std::abs(r.h - x);
    if (!child || less(gap, child_gap)) child = i, child_gap = gap;
  }
  const auto& hit = records[child ? *child : chosen];
  const auto input = data.inputs.find(hit.tag);
  if (input == data.inputs.end() || hit.line == 0) return std::nullopt;
  return SyncTexHit{input->second, hit.line};
}

}  // namespace vellora
