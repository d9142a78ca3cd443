// zlib's rules for gzip member headers and deflate block headers (see gzip_headers.h). Only the
// headers are read: a block's data is left to the inflater.
#include "modules/gzip_headers.h"

#include <array>
#include <cstring>

namespace vellora {
namespace {

// Bits of the input from a bit position on, least significant first. Bits past the end read as
// zero, and `exhausted` tells that some were taken: the header was cut short.
class Bits {
 public:
  Bits(std::string_view data, std::uint64_t bit)
      : data_(reinterpret_cast<const unsigned char*>(data.data())), size_(data.size()), bit_(bit) {}

  // The next `n` bits (at most 16) without taking them.
  unsigned peek(unsigned n) const {
    const std::uint64_t byte = bit_ >> 3;
    std::uint32_t word = 0;
    if (byte + 4 <= size_) {
      std::memcpy(&word, data_ + byte, 4);
    } else {
      for (std::uint64_t k = 0; byte + k < size_ && k < 4; ++k) word |= static_cast<std::uint32_t>(data_[byte + k]) << (8 * k);
    }
    return (word >> (bit_ & 7)) & ((1u << n) - 1);
  }
  void drop(unsigned n) { bit_ += n; }
  unsigned take(unsigned n) {
    const unsigned value = peek(n);
    drop(n);
    return value;
  }
  // Moves on to the next byte boundary, and answers its byte position.
  std::uint64_t align() {
    bit_ = (bit_ + 7) & ~std::uint64_t{7};
    return bit_ >> 3;
  }
  bool exhausted() const { return bit_ > std::uint64_t{size_} * 8; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::uint64_t bit_;
};

enum class CodeKind { CodeLengths, LiteralLengths, Distances };

// Whether zlib builds the code of these lengths: not over-subscribed, and complete unless it is a
// literal/length or distance code of one symbol of one bit. A distance code without any symbol
// passes too (any use of it is an error). zlib also lets a code-length code without any symbol
// pass, and refuses the block a step later: that is left to zlib.
bool zlib_builds_code(const std::uint8_t* lengths, unsigned n, CodeKind kind) {
  std::array<unsigned, 16> count{};
  for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
  unsigned max = 15;
  while (max > 0 && count[max] == 0) --max;
  if (max == 0) return kind == CodeKind::Distances;
  int left = 1;
  for (unsigned len = 1; len <= 15; ++len) {
    left = (left << 1) - static_cast<int>(count[len]);
    if (left < 0) return false;  // over-subscribed
  }
  return left == 0 || (kind != CodeKind::CodeLengths && max == 1);
}

// The code-length code of a block, complete (zlib_builds_code): a table indexed by the next
// seven input bits, each entry symbol << 4 | code length.
class CodeLengthCode {
 public:
  explicit CodeLengthCode(const std::array<std::uint8_t, 19>& lengths) {
    std::array<unsigned, 8> count{}, next{};
    for (auto len : lengths) ++count[len];
    count[0] = 0;
    for (unsigned len = 1, code = 0; len <= 7; ++len) {
      code = (code + count[len - 1]) << 1;
      next[len] = code;
    }
    for (unsigned s = 0; s < 19; ++s) {
      const unsigned len = lengths[s];
      if (len == 0) continue;
      const unsigned code = next[len]++;
      unsigned reversed = 0;
      for (unsigned i = 0; i < len; ++i) reversed |= ((code >> i) & 1u) << (len - 1 - i);
      for (unsigned i = reversed; i < table_.size(); i += 1u << len) table_[i] = static_cast<std::uint16_t>(s << 4 | len);
    }
  }
  unsigned decode(Bits& in) const {
    const unsigned entry = table_[in.peek(7)];
    in.drop(entry & 15u);
    return entry >> 4;
  }

 private:
  // Symbols go up to 18: an entry needs nine bits.
  std::array<std::uint16_t, 128> table_{};
};

// The code lengths a dynamic block's header sends, in the order it sends them.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The header of a block of its own codes, after the three bits of every block.
bool zlib_accepts_dynamic_codes(Bits& in) {
  const unsigned nlen = in.take(5) + 257, ndist = in.take(5) + 1, ncode = in.take(4) + 4;
  if (nlen > 286 || ndist > 30) return false;  // "too many length or distance symbols"
  std::array<std::uint8_t, 19> code_lengths{};
  for (unsigned i = 0; i < ncode; ++i) code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.take(3));
  if (!zlib_builds_code(code_lengths.data(), 19, CodeKind::CodeLengths)) return false;
  const CodeLengthCode code(code_lengths);

  std::array<std::uint8_t, 286 + 30> lengths{};
  for (unsigned have = 0; have < nlen + ndist;) {
    const unsigned symbol = code.decode(in);
    if (in.exhausted()) return false;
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
    if (have + copy > nlen + ndist) return false;  // "invalid bit length repeat"
    while (copy-- > 0) lengths[have++] = value;
  }
  if (lengths[256] == 0) return false;  // "invalid code -- missing end-of-block"
  return !in.exhausted() && zlib_builds_code(lengths.data(), nlen, CodeKind::LiteralLengths) &&
         zlib_builds_code(lengths.data() + nlen, ndist, CodeKind::Distances);
}

}  // namespace

std::optional<std::size_t> plain_member_data(std::string_view compressed, std::size_t at) {
  constexpr std::size_t kFixedSize = 10;
  constexpr unsigned kReservedFlags = 0xe0, kHeaderChecksum = 0x02, kExtra = 0x04, kName = 0x08, kComment = 0x10;
  if (at > compressed.size() || compressed.size() - at < kFixedSize) return std::nullopt;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(compressed[k]); };
  if (byte(at) != 0x1f || byte(at + 1) != 0x8b || byte(at + 2) != 8) return std::nullopt;
  const unsigned flags = byte(at + 3);
  if (flags & (kReservedFlags | kHeaderChecksum)) return std::nullopt;
  at += kFixedSize;
  if (flags & kExtra) {
    if (compressed.size() - at < 2) return std::nullopt;
    const std::size_t extra = byte(at) | static_cast<std::size_t>(byte(at + 1)) << 8;
    at += 2;
    if (compressed.size() - at < extra) return std::nullopt;
    at += extra;
  }
  for (unsigned field : {kName, kComment}) {
    if (!(flags & field)) continue;
    const auto* end = static_cast<const char*>(std::memchr(compressed.data() + at, 0, compressed.size() - at));
    if (!end) return std::nullopt;
    at = static_cast<std::size_t>(end - compressed.data()) + 1;
  }
  return at;
}

std::optional<BlockHeader> zlib_accepts_block_header(std::string_view compressed, std::uint64_t bit) {
  Bits in(compressed, bit);
  BlockHeader header;
  header.final = in.take(1) != 0;
  switch (in.take(2)) {
    case 0: {  // stored: its length, then the length's complement, from the next byte on
      const std::uint64_t at = in.align();
      if (at > compressed.size() || compressed.size() - at < 4) return std::nullopt;
      const auto byte = [&](std::uint64_t k) { return static_cast<unsigned>(static_cast<unsigned char>(compressed[at + k])); };
      if ((byte(0) | byte(1) << 8) != (~(byte(2) | byte(3) << 8) & 0xffffu)) return std::nullopt;  // "invalid stored block lengths"
      break;
    }
    case 1: break;  // the fixed codes
    case 2:
      if (!zlib_accepts_dynamic_codes(in)) return std::nullopt;
      break;
    default: return std::nullopt;  // "invalid block type"
  }
  if (in.exhausted()) return std::nullopt;
  return header;
}

}  // namespace vellora
