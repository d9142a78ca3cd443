// A walk over the deflate blocks of a gzip stream that checks their codes by zlib's rules (see
// gzip_codes.h). Symbols are decoded to find where each block ends, nothing is written out.
#include "modules/gzip_codes.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "modules/gzip.h"

namespace vellora {
namespace {

// Bits of the input, least significant first. Reading past the end gives zero bits, and
// `exhausted` tells once more than a few bytes of them were taken: the stream was cut short.
class Bits {
 public:
  explicit Bits(std::string_view data) : data_(reinterpret_cast<const unsigned char*>(data.data())), size_(data.size()) {}

  // At least 56 bits in the buffer.
  void refill() {
    if (count_ > 56) return;
    if (size_ - std::min(pos_, size_) >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data_ + pos_, 8);
      buffer_ |= word << count_;  // bits above the new count are the next bytes' own
      pos_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      if (pos_ < size_) buffer_ |= static_cast<std::uint64_t>(data_[pos_]) << count_;
      ++pos_;
      count_ += 8;
    }
  }
  std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1)); }
  void drop(unsigned n) {
    buffer_ >>= n;
    count_ -= n;
  }
  std::uint32_t take(unsigned n) {
    refill();
    const auto value = peek(n);
    drop(n);
    return value;
  }
  void align() { drop(count_ % 8); }
  // The next unread byte once aligned.
  std::size_t byte_position() const { return pos_ - count_ / 8; }
  void seek(std::size_t at) {
    pos_ = at;
    buffer_ = 0;
    count_ = 0;
  }
  bool exhausted() const { return pos_ > size_ + 16; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

enum class CodeKind { CodeLengths, LiteralLengths, Distances };

// A code as a table indexed by the next `bits` input bits: entry symbol << 4 | code length, 0
// where no code starts with those bits.
struct Code {
  std::vector<std::uint16_t> table;
  unsigned bits = 0;

  // Builds the code of `lengths`, or answers false where zlib refuses the set: over-subscribed,
  // or incomplete unless it is a code of one symbol of one bit (or none, for distances).
  bool build(const std::uint8_t* lengths, unsigned n, CodeKind kind) {
    std::array<unsigned, 16> count{};
    for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
    unsigned max = 15;
    while (max > 0 && count[max] == 0) --max;
    if (max == 0) {
      // No symbol at all: zlib lets a block without distances pass; any use is an error.
      if (kind != CodeKind::Distances) return false;
      bits = 1;
      table.assign(2, 0);
      return true;
    }
    int left = 1;
    for (unsigned len = 1; len <= 15; ++len) {
      left <<= 1;
      left -= static_cast<int>(count[len]);
      if (left < 0) return false;
    }
    if (left > 0 && (kind == CodeKind::CodeLengths || max != 1)) return false;

    bits = max;
    table.assign(std::size_t{1} << max, 0);
    std::array<unsigned, 16> next{};
    unsigned code = 0;
    count[0] = 0;
    for (unsigned len = 1; len <= 15; ++len) {
      code = (code + count[len - 1]) << 1;
      next[len] = code;
    }
    for (unsigned s = 0; s < n; ++s) {
      const unsigned len = lengths[s];
      if (len == 0) continue;
      const unsigned c = next[len]++;
      unsigned reversed = 0;
      for (unsigned i = 0; i < len; ++i) reversed |= ((c >> i) & 1u) << (len - 1 - i);
      const auto entry = static_cast<std::uint16_t>(s << 4 | len);
      for (std::size_t i = reversed; i < table.size(); i += std::size_t{1} << len) table[i] = entry;
    }
    return true;
  }

  // The next symbol, or -1 for bits that start no code. The buffer must hold `bits` bits.
  int decode(Bits& in) const {
    const auto entry = table[in.peek(bits)];
    if (entry == 0) return -1;
    in.drop(entry & 15u);
    return entry >> 4;
  }
};

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                                         33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                                         1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed codes, with all 288 literal/length and 32 distance symbols as zlib builds them:
// symbols 286, 287, 30 and 31 decode, and are refused where they are used.
struct FixedCodes {
  Code literals, distances;
  FixedCodes() {
    std::array<std::uint8_t, 288> lengths{};
    for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    literals.build(lengths.data(), 288, CodeKind::LiteralLengths);
    std::array<std::uint8_t, 32> five{};
    five.fill(5);
    distances.build(five.data(), 32, CodeKind::Distances);
  }
};

// The code lengths a dynamic block's header sends, in the order it sends them.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Reads a dynamic block's header into `literals` and `distances`, false where zlib refuses it.
bool read_dynamic_codes(Bits& in, Code& literals, Code& distances) {
  const unsigned nlen = in.take(5) + 257, ndist = in.take(5) + 1, ncode = in.take(4) + 4;
  if (nlen > 286 || ndist > 30) return false;
  std::array<std::uint8_t, 19> code_lengths{};
  for (unsigned i = 0; i < ncode; ++i) code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.take(3));
  Code lengths_code;
  if (!lengths_code.build(code_lengths.data(), 19, CodeKind::CodeLengths)) return false;

  std::array<std::uint8_t, 286 + 30> lengths{};
  for (unsigned have = 0; have < nlen + ndist;) {
    in.refill();
    const int symbol = lengths_code.decode(in);
    if (symbol < 0 || in.exhausted()) return false;
    if (symbol < 16) {
      lengths[have++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    unsigned copy = 0;
    if (symbol == 16) {
      if (have == 0) return false;  // "invalid bit length repeat"
      value = lengths[have - 1];
      copy = 3 + in.take(2);
    } else if (symbol == 17) {
      copy = 3 + in.take(3);
    } else {
      copy = 11 + in.take(7);
    }
    if (have + copy > nlen + ndist) return false;
    while (copy-- > 0) lengths[have++] = value;
  }
  if (lengths[256] == 0) return false;  // "invalid code -- missing end-of-block"
  return literals.build(lengths.data(), nlen, CodeKind::LiteralLengths) &&
         distances.build(lengths.data() + nlen, ndist, CodeKind::Distances);
}

// Decodes a block's symbols up to its end, counting the member's output in `out` (a distance
// may reach back no further than the member's output so far).
bool walk_symbols(Bits& in, const Code& literals, const Code& distances, std::uint64_t& out) {
  while (true) {
    in.refill();  // 56 bits: a length, a distance and their extra bits take at most 48
    const int symbol = literals.decode(in);
    if (symbol < 0 || in.exhausted()) return false;
    if (symbol < 256) {
      ++out;
      continue;
    }
    if (symbol == 256) return true;
    if (symbol > 285) return false;  // "invalid literal/length code"
    const unsigned l = static_cast<unsigned>(symbol - 257);
    const unsigned length = kLengthBase[l] + in.peek(kLengthExtra[l]);
    in.drop(kLengthExtra[l]);
    const int d = distances.decode(in);
    if (d < 0 || d >= 30) return false;  // "invalid distance code"
    const std::uint64_t distance = kDistanceBase[static_cast<unsigned>(d)] + in.peek(kDistanceExtra[static_cast<unsigned>(d)]);
    in.drop(kDistanceExtra[static_cast<unsigned>(d)]);
    if (distance > out) return false;  // "invalid distance too far back"
    out += length;
  }
}

// Skips a gzip header at the reader's (byte-aligned) position; false for anything zlib would
// refuse or check in words of its own (a header checksum).
bool skip_header(std::string_view compressed, Bits& in) {
  std::size_t at = in.byte_position();
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(compressed[k]); };
  if (compressed.size() - at < 10 || byte(at) != 0x1f || byte(at + 1) != 0x8b || byte(at + 2) != 8) return false;
  const unsigned flags = byte(at + 3);
  if (flags & 0xe2) return false;
  at += 10;
  if (flags & 0x04) {
    if (compressed.size() - at < 2) return false;
    const std::size_t extra = byte(at) | static_cast<std::size_t>(byte(at + 1)) << 8;
    at += 2;
    if (compressed.size() - at < extra) return false;
    at += extra;
  }
  for (unsigned field : {0x08u, 0x10u}) {
    if (!(flags & field)) continue;
    const auto* end = static_cast<const char*>(std::memchr(compressed.data() + at, 0, compressed.size() - at));
    if (!end) return false;
    at = static_cast<std::size_t>(end - compressed.data()) + 1;
  }
  in.seek(at);
  return true;
}

}  // namespace

bool zlib_accepts_codes(std::string_view compressed, const std::atomic<bool>& stop) {
  static const FixedCodes fixed;
  Bits in(compressed);
  Code literals, distances;
  while (true) {
    if (!skip_header(compressed, in)) return false;
    std::uint64_t out = 0;
    for (bool last = false; !last;) {
      if (stop.load(std::memory_order_relaxed)) return false;
      last = in.take(1) != 0;
      const unsigned type = in.take(2);
      if (type == 0) {
        in.align();
        const std::size_t at = in.byte_position();
        if (compressed.size() - std::min(at, compressed.size()) < 4) return false;
        const auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(compressed[at + k])); };
        const unsigned length = byte(0) | byte(1) << 8, check = byte(2) | byte(3) << 8;
        if (length != (~check & 0xffffu) || compressed.size() - at - 4 < length) return false;
        in.seek(at + 4 + length);
        out += length;
      } else if (type == 1) {
        if (!walk_symbols(in, fixed.literals, fixed.distances, out)) return false;
      } else if (type == 2) {
        if (!read_dynamic_codes(in, literals, distances) || !walk_symbols(in, literals, distances, out)) return false;
      } else {
        return false;  // "invalid block type"
      }
      if (in.exhausted()) return false;
    }
    in.align();
    const std::size_t trailer = in.byte_position();
    if (trailer > compressed.size() || compressed.size() - trailer < 8) return false;
    if (!member_follows(compressed, trailer + 8)) return true;
    in.seek(trailer + 8);
  }
}

}  // namespace vellora
