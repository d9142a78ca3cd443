/*
 * Encodes and decodes standard base64 with one 64-character alphabet and a reverse table built
 * from it at compile time. Encoding packs each three bytes into a 24-bit number and emits four
 * 6-bit indexes, padding a trailing one or two bytes. Decoding undoes this four characters at a
 * time and accepts '=' only in the final group.
 */
#include "modules/base64.h"

#include <array>
#include <cstdint>

namespace vellora {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte maps to -1 except the 64 alphabet characters, which map to their index. '=' also
// stays -1, so padding anywhere but the last group is refused as a bad character.
constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}
constexpr auto kValues = make_values();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes reserve (5+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto at = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  // One byte left: its 8 bits fill two characters (6 bits, then 2 bits followed by zeros), and two
  // '=' follow. "M" (0x4D) gives indexes 19 and 16, that is "TQ==".
  if (rest == 1) {
    std::uint32_t n = at(i) << 16;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t n = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Empty text passes this check and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    // Padding is recognised only when the fourth character is '='. A '=' in third place before a
    // normal character stays pad 0 and is then refused by the table lookup.
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t n = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      std::int8_t v = kValues[static_cast<unsigned char>(text[i + k])];
      if (v < 0) return std::nullopt;
      n = n << 6 | static_cast<std::uint32_t>(v);
    }
    if (pad == 0) {
      out += static_cast<char>(n >> 16 & 0xFF);
      out += static_cast<char>(n >> 8 & 0xFF);
      out += static_cast<char>(n & 0xFF);
    } else if (pad == 1) {
      if (n & 0x3) return std::nullopt;  // leftover bits must be zero
      out += static_cast<char>(n >> 10 & 0xFF);
      out += static_cast<char>(n >> 2 & 0xFF);
    } else {
      // Two characters hold 12 bits: 8 for the byte, and the low 4 must be zero. "TQ==" is
      // accepted ('Q' is 16) and "TR==" refused ('R' is 17).
      if (n & 0xF) return std::nullopt;
      out += static_cast<char>(n >> 4 & 0xFF);
    }
  }
  return out;
}

}  // namespace vellora
