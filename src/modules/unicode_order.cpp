/*
 * Lower-cases UTF-8 text for the case-insensitive order. Ill-formed input is repaired first,
 * ASCII-only text is mapped byte by byte, and any other text goes through ICU's root-locale full
 * lower-case mapping.
 */
#include "modules/unicode_order.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/utf8.h"

namespace vellora {

std::string unicode_lower(std::string_view text) {
  const std::string clean = is_valid_utf8(text) ? std::string(text) : sanitize_utf8(text);
  // ASCII needs no table look-up.
  bool ascii = true;
  // Any byte of 0x80 or above makes this false, and every byte of a multi-byte sequence is one.
  for (unsigned char c : clean) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string out = clean;
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(clean.data(), static_cast<int32_t>(clean.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace vellora
