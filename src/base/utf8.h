#pragma once
#include <string>
#include <string_view>

namespace vellora {

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);
// `text` with every ill-formed sequence replaced by U+FFFD (maximal subparts, as the Unicode
// standard recommends), so outputs of child processes and file names become showable text.
std::string sanitize_utf8(std::string_view text);
// `text` with every byte of an ill-formed sequence written as \xHH (upper-case hex), so that two
// names that differ only in such bytes can be told apart when shown.
std::string escape_ill_formed_utf8(std::string_view text);

}  // namespace vellora
