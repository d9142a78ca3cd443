#pragma once
// The case-insensitive order of names and paths: the full Unicode lower-case forms compared as
// UTF-8 bytes, ties broken by the raw bytes so that listings come out the same every time.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

// The full (default, locale-independent) lower-case mapping of UTF-8 text: one code point may
// become several (U+0130 becomes "i" U+0307) and a word-final capital sigma becomes final sigma.
// Ill-formed input is first made well-formed with U+FFFD.
std::string unicode_lower(std::string_view text);

struct CaseInsensitiveKey {
  std::string folded;  // unicode_lower of the shown text
  std::string raw;     // the raw bytes, deciding between equal folded forms
  bool operator<(const CaseInsensitiveKey& other) const {
    if (int c = folded.compare(other.folded); c != 0) return c < 0;
    return raw < other.raw;
  }
};

// Sorts `items` case-insensitively; `text_of(item)` is the text shown, `raw_of(item)` its bytes.
template <class T, class TextOf, class RawOf>
void sort_case_insensitive(std::vector<T>& items, TextOf text_of, RawOf raw_of) {
  std::vector<std::pair<CaseInsensitiveKey, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    keys.push_back({{unicode_lower(text_of(items[i])), std::string(raw_of(items[i]))}, i});
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (auto& key : keys) sorted.push_back(std::move(items[key.second]));
  items = std::move(sorted);
}

// Case-insensitive sort of plain UTF-8 texts.
inline void sort_case_insensitive(std::vector<std::string>& texts) {
  sort_case_insensitive(texts, [](const std::string& s) -> const std::string& { return s; },
                        [](const std::string& s) -> const std::string& { return s; });
}

}  // namespace vellora
