#include "modules/document_head.h"

namespace vellora {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool is_whole_document(std::string_view head) {
  const size_t n = head.size();
  size_t i = 0;
  while (i < n) {
    const char c = head[i];
    if (c == '%') {
      const size_t end = head.find('\n', i);
      if (end == std::string_view::npos) return false;
      i = end + 1;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    const size_t start = ++i;
    // A control symbol (\% \\ \{ ...) is one character: \% starts no comment, \\% does.
    if (i < n && !is_letter(head[i])) {
      ++i;
      continue;
    }
    while (i < n && is_letter(head[i])) ++i;
    const std::string_view name = head.substr(start, i - start);
    if (name == "documentclass") return true;
    if (name == "begin") {
      size_t j = i;
      while (j < n && is_space(head[j])) ++j;
      if (head.substr(j, 10) == "{document}") return false;
    }
  }
  return false;
}

}  // namespace vellora
