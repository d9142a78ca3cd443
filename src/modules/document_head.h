#pragma once
// Whether a TeX source opens a document of its own, judged from the start of its text: a
// \documentclass comes before any \begin{document}. A chapter brought in with \input has
// neither, or only text. Comments (from an unescaped % to the end of the line) do not count.
//
// A pure function of the bytes it is given (any bytes, not only UTF-8); callers read a bounded
// head of the file, since a preamble's \documentclass sits near its top.
#include <cstddef>
#include <string_view>

namespace vellora {

// How much of a file's start is read to judge it.
inline constexpr std::size_t kDocumentHeadBytes = 64 * 1024;

bool is_whole_document(std::string_view head);

}  // namespace vellora
