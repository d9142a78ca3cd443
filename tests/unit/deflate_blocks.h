#pragma once
// Deflate blocks written bit by bit, with codes and symbols that no compressor would choose: the
// gzip readers' tests need streams whose code sets or symbols zlib refuses, in any block.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/test_app.h"

namespace vellora::test {

// Bits in deflate's order: numbers least significant bit first, Huffman codes most significant
// bit first, from each byte's least significant bit on.
class DeflateBits {
 public:
  void bit(unsigned b) {
    byte_ |= (b & 1) << filled_;
    if (++filled_ == 8) flush();
  }
  void number(unsigned value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bit(value >> i);
  }
  void code(unsigned code, unsigned length) {
    for (unsigned i = length; i-- > 0;) bit(code >> i);
  }
  void align() {
    if (filled_ > 0) flush();
  }
  void bytes(const std::string& data) {
    align();
    out_ += data;
  }
  // Everything written, the last byte filled up with zero bits.
  std::string written() {
    align();
    return out_;
  }

 private:
  void flush() {
    out_ += static_cast<char>(byte_);
    byte_ = 0;
    filled_ = 0;
  }
  std::string out_;
  unsigned byte_ = 0, filled_ = 0;
};

// One gzip member: a header without fields, the deflate `blocks`, and the trailer of `text`.
inline std::string gzip_member(const std::string& blocks, const std::string& text) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  out += blocks;
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  for (std::uint32_t value : {crc, static_cast<std::uint32_t>(text.size())})
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
  return out;
}

// A block of codes of our choosing holding `text`: `code_lengths` gives the code-length code by
// symbol; `literals` (at least 257) and `distances` are the lengths it sends (zero runs of 11 or
// more as symbol 18, any other length as itself); the text follows as literals, then the end of
// the block.
inline void dynamic_block(DeflateBits& out, bool final, const std::map<unsigned, unsigned>& code_lengths,
                          const std::vector<unsigned>& literals, const std::vector<unsigned>& distances,
                          const std::string& text) {
  // Canonical codes of `lengths`.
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
    out.code(codes[symbol], lengths[symbol]);
  };

  const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::vector<unsigned> cl(19, 0);
  for (auto [symbol, len] : code_lengths) cl[symbol] = len;
  unsigned ncode = 4;
  for (unsigned i = 0; i < 19; ++i)
    if (cl[order[i]] != 0) ncode = std::max(ncode, i + 1);
  out.number(final ? 1 : 0, 1);
  out.number(2, 2);  // codes of its own
  out.number(static_cast<unsigned>(literals.size()) - 257, 5);
  out.number(static_cast<unsigned>(distances.size()) - 1, 5);
  out.number(ncode - 4, 4);
  for (unsigned i = 0; i < ncode; ++i) out.number(cl[order[i]], 3);
  const auto cl_codes = codes_of(cl);
  std::vector<unsigned> all = literals;
  all.insert(all.end(), distances.begin(), distances.end());
  for (std::size_t i = 0; i < all.size();) {
    std::size_t run = 0;
    while (i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
    if (run >= 11) {
      send(cl, cl_codes, 18);
      out.number(static_cast<unsigned>(run - 11), 7);
      i += run;
    } else {
      send(cl, cl_codes, all[i++]);
    }
  }
  const auto literal_codes = codes_of(literals);
  for (unsigned char c : text) send(literals, literal_codes, c);
  if (literals[256] != 0) send(literals, literal_codes, 256);
}

// One gzip member holding `text` in a single final block with codes of our choosing (see
// dynamic_block).
inline std::string dynamic_member(const std::map<unsigned, unsigned>& code_lengths, const std::vector<unsigned>& literals,
                                  const std::vector<unsigned>& distances, const std::string& text) {
  DeflateBits out;
  dynamic_block(out, true, code_lengths, literals, distances, text);
  return gzip_member(out.written(), text);
}

// Literal/length code lengths: `a` for "a", `b` for "b", `end` for the end of the block.
inline std::vector<unsigned> literal_lengths(unsigned a, unsigned b, unsigned end) {
  std::vector<unsigned> lengths(257, 0);
  lengths['a'] = a;
  lengths['b'] = b;
  lengths[256] = end;
  return lengths;
}

// A symbol of a block of the fixed codes: a literal or length symbol (0 to 287, 256 ends the
// block), with a distance symbol (0 to 31) after a length symbol. Only symbols without extra
// bits: lengths 3 to 10 (257 to 264), distances 1 to 4 (0 to 3), and those deflate has no use for.
struct FixedSymbol {
  unsigned symbol;
  unsigned distance = 0;
};

// A block of the fixed codes; the end of the block is not added.
inline void fixed_block(DeflateBits& out, bool final, const std::vector<FixedSymbol>& symbols) {
  out.number(final ? 1 : 0, 1);
  out.number(1, 2);
  for (const auto& s : symbols) {
    if (s.symbol < 144) out.code(0x30 + s.symbol, 8);
    else if (s.symbol < 256) out.code(0x190 + s.symbol - 144, 9);
    else if (s.symbol < 280) out.code(s.symbol - 256, 7);
    else out.code(0xc0 + s.symbol - 280, 8);
    if (s.symbol > 256) out.code(s.distance, 5);
  }
}

// A stored block holding `data`, with a length complement that is off by `spoil`.
inline void stored_block(DeflateBits& out, bool final, const std::string& data, unsigned spoil = 0) {
  out.number(final ? 1 : 0, 1);
  out.number(0, 2);
  out.align();
  const auto length = static_cast<unsigned>(data.size());
  out.number(length, 16);
  out.number((~length & 0xffffu) ^ spoil, 16);
  out.bytes(data);
}

}  // namespace vellora::test
