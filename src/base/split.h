#pragma once
// Cutting a text at each occurrence of one character: the steps of a path, the folders of PATH.
#include <string_view>
#include <vector>

namespace vellora {

// The pieces of `text` between the occurrences of `separator`, in order, empty ones included:
// "a::b" gives "a", "", "b", and "" gives one empty piece. They point into `text`.
inline std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace vellora
