#pragma once
// Empty line boxes and the lines of text beside them, which both the reader (what it keeps for a
// forward search) and forward search (how it marks such a line) need.
//
// A source line that ends a paragraph before a display, or a paragraph of nothing but its indent,
// leaves only a line box with a width and no height. It has a place on the page but nothing to
// show there; the text lines next to it in the same list tell how tall the line stands.
#include <cstdint>
#include <vector>

#include "modules/synctex_native.h"

namespace vellora::synctex_detail {

inline bool is_sized(const SyncTexRecord& r) { return r.width > 0 && r.height + r.depth > 0; }

// A line of text: a horizontal box with a size.
inline bool is_text_line(const SyncTexRecord& r) { return r.kind == SyncTexKind::Hbox && is_sized(r); }

// A horizontal box in a vertical list (or on the page itself) with a width but no height.
inline bool is_empty_line_box(const std::vector<SyncTexRecord>& records, const SyncTexRecord& r) {
  return r.kind == SyncTexKind::Hbox && r.width > 0 && !is_sized(r) &&
         (!r.has_parent() || records[r.parent].kind == SyncTexKind::Vbox);
}

// For each of `boxes` (indices into `records`, ascending, no repeats): the nearest text line
// before it in the same list (children of the same parent, or of none), else the nearest after
// it; kNoParent when the list holds none. One pass each way over the records.
std::vector<std::uint32_t> text_lines_beside(const std::vector<SyncTexRecord>& records,
                                             const std::vector<std::uint32_t>& boxes);

}  // namespace vellora::synctex_detail
