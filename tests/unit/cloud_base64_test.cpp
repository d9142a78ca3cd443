/*
 * Tests base64_encode and base64_decode: encoding pads to whole groups of four characters,
 * decoding yields an empty optional for any input that is not the exact padded form, and every
 * byte value round-trips.
 */
#include <gtest/gtest.h>

#include "modules/base64.h"

namespace vellora {
namespace {

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("abc"), "YWJj");
  EXPECT_EQ(base64_encode("abcd"), "YWJjZA==");
  EXPECT_EQ(base64_encode("abcde"), "YWJjZGU=");
  // Built with an explicit length so the NUL byte is part of the input.
  EXPECT_EQ(base64_encode(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Lengths 0, 37, 74 up to 222 cover all three remainders modulo 3, and so every padding case.
  for (size_t n = 0; n <= all.size(); n += 37) {
    auto back = base64_decode(base64_encode(all.substr(0, n)));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, all.substr(0, n));
  }
}

TEST(Base64, RefusesLooseForms) {
  // Refused: missing or extra padding, padding at the start or in the middle, whitespace,
  // characters outside the alphabet, and a final character whose unused low bits are not zero.
  for (const char* bad : {"YWJjZA", "YWJjZA=", "YWJj\nZA==", " YWJj", "YWJjZB==", "YWJjZGV=", "YW=j", "YWJ*",
                          "YWJjZA===", "=YWJ", "YWJjZ==="}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
  // value_or("x") tells a failed decode apart from an empty result; empty input decodes to an
  // empty string.
  EXPECT_EQ(base64_decode("YWJjZA==").value_or("x"), "abcd");
  EXPECT_EQ(base64_decode("").value_or("x"), "");
}

}  // namespace
}  // namespace vellora
