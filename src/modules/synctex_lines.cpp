// The text lines beside empty line boxes (see synctex_lines.h).
#include "modules/synctex_lines.h"

#include <algorithm>

namespace vellora::synctex_detail {

std::vector<std::uint32_t> text_lines_beside(const std::vector<SyncTexRecord>& records,
                                             const std::vector<std::uint32_t>& boxes) {
  // The list a record belongs to: its parent's index, or records.size() for the page itself.
  const auto list_of = [&](const SyncTexRecord& r) { return r.has_parent() ? r.parent : records.size(); };
  std::vector<std::uint32_t> beside(boxes.size(), kNoParent);
  std::vector<std::uint32_t> last_line(records.size() + 1, kNoParent);  // per list, the latest text line seen

  for (std::size_t i = 0, k = 0; i < records.size() && k < boxes.size(); ++i) {
    if (i == boxes[k]) beside[k++] = last_line[list_of(records[i])];
    if (is_text_line(records[i])) last_line[list_of(records[i])] = static_cast<std::uint32_t>(i);
  }
  std::fill(last_line.begin(), last_line.end(), kNoParent);
  for (std::size_t i = records.size(), k = boxes.size(); i-- > 0 && k > 0;) {
    if (i == boxes[k - 1]) {
      --k;
      if (beside[k] == kNoParent) beside[k] = last_line[list_of(records[i])];
    }
    if (is_text_line(records[i])) last_line[list_of(records[i])] = static_cast<std::uint32_t>(i);
  }
  return beside;
}

}  // namespace vellora::synctex_detail
