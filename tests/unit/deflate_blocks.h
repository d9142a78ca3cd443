#pragma once
// Deflate blocks written bit by bit, with codes that no compressor would choose: the gzip
// readers' tests need streams whose code sets zlib refuses.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/test_app.h"

namespace vellora::test {

// One gzip member holding `text` in a single final block with codes of our choosing, as no
// compressor writes them: `code_lengths` gives the code-length code by symbol; `literals` (at
// least 257) and `distances` are the lengths it sends (zero runs of 11 or more as symbol 18, any
// other length as itself); the text follows as literals, then the end of the block.
inline std::string dynamic_member(const std::map<unsigned, unsigned>& code_lengths, std::vector<unsigned> literals,
                           const std::vector<unsigned>& distances, const std::string& text) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  unsigned byte = 0, filled = 0;
  const auto bit = [&](unsigned b) {
    byte |= (b & 1) << filled;
    if (++filled == 8) out += static_cast<char>(byte), byte = 0, filled = 0;
  };
  const auto bits = [&](unsigned value, unsigned n) {  // numbers: least significant bit first
    for (unsigned i = 0; i < n; ++i) bit(value >> i);
  };
  // Canonical codes of `lengths`, each sent most significant bit first.
  const auto codes_of = [](const std::vector<unsigned>& lengths) {
    std::vector<unsigned> codes(lengths.size());
    unsigned code = 0;
    for (unsigned len = 1; len <= 15; ++len, code <<= 1)
      for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] == len) codes[s] = code++;
    return codes;
  };
  const auto send = [&](const std::vector<unsigned>& lengths, const std::vector<unsigned>& codes, unsigned symbol) {
    EXPECT_GT(lengths.at(symbol), 0u) << "symbol " << symbol << " has no code";
    for (unsigned i = lengths[symbol]; i-- > 0;) bit(codes[symbol] >> i);
  };

  const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::vector<unsigned> cl(19, 0);
  for (auto [symbol, len] : code_lengths) cl[symbol] = len;
  unsigned ncode = 4;
  for (unsigned i = 0; i < 19; ++i)
    if (cl[order[i]] != 0) ncode = std::max(ncode, i + 1);
  const unsigned nlen = static_cast<unsigned>(literals.size());
  bits(1, 1);  // the final block
  bits(2, 2);  // dynamic codes
  bits(nlen - 257, 5);
  bits(static_cast<unsigned>(distances.size()) - 1, 5);
  bits(ncode - 4, 4);
  for (unsigned i = 0; i < ncode; ++i) bits(cl[order[i]], 3);
  const auto cl_codes = codes_of(cl);
  std::vector<unsigned> all = literals;
  all.insert(all.end(), distances.begin(), distances.end());
  for (std::size_t i = 0; i < all.size();) {
    std::size_t run = 0;
    while (i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
    if (run >= 11) {
      send(cl, cl_codes, 18);
      bits(static_cast<unsigned>(run - 11), 7);
      i += run;
    } else {
      send(cl, cl_codes, all[i++]);
    }
  }
  const auto literal_codes = codes_of(literals);
  for (unsigned char c : text) send(literals, literal_codes, c);
  if (literals[256] != 0) send(literals, literal_codes, 256);
  if (filled > 0) out += static_cast<char>(byte);
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  for (std::uint32_t value : {crc, static_cast<std::uint32_t>(text.size())})
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

// Literal/length code lengths: `a` for "a", `b` for "b", `end` for the end of the block.
inline std::vector<unsigned> literal_lengths(unsigned a, unsigned b, unsigned end) {
  std::vector<unsigned> lengths(257, 0);
  lengths['a'] = a;
  lengths['b'] = b;
  lengths[256] = end;
  return lengths;
}

}  // namespace vellora::test
