// Text that may not be UTF-8 (file names, program output) made showable: with U+FFFD for each
// ill-formed piece, or with its bytes written out so that two names differing only there differ
// when shown.
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace vellora {
namespace {

TEST(Utf8, IllFormedPiecesAreReplacedOrWrittenOut) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string sanitized;
    std::string escaped;
  };
  const Case cases[] = {
      {"plain.tex", "plain.tex", "plain.tex"},
      {"r\xC3\xA9sum\xC3\xA9", "r\xC3\xA9sum\xC3\xA9", "r\xC3\xA9sum\xC3\xA9"},
      {"a\xFF.tex", "a" + replacement + ".tex", "a\\xFF.tex"},
      {"a\xfe.tex", "a" + replacement + ".tex", "a\\xFE.tex"},
      // A sequence cut short is one piece (its maximal subpart), written out byte by byte.
      {"x\xE2\x82", "x" + replacement, "x\\xE2\\x82"},
      {"\xE2\x82\xAC\xE2\x82", "\xE2\x82\xAC" + replacement, "\xE2\x82\xAC\\xE2\\x82"},
      // An encoded surrogate is three pieces.
      {"\xED\xA0\x80", replacement + replacement + replacement, "\\xED\\xA0\\x80"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(sanitize_utf8(c.text), c.sanitized);
    EXPECT_EQ(escape_ill_formed_utf8(c.text), c.escaped);
    EXPECT_TRUE(is_valid_utf8(c.escaped));
  }
}

}  // namespace
}  // namespace vellora
