#pragma once
// zlib's verdict on the headers of a gzip stream, for the fast inflater (gzip_large.h): the
// header of each member, and the header of each deflate block with its code sets. The fast
// inflater reads headers more leniently than zlib (it ignores reserved flags and decodes a block
// whose code set is incomplete as long as the data uses only codes that exist, where zlib refuses
// the block outright: "invalid code lengths set", "invalid literal/lengths set", ...). It reads a
// stream on its own only where these answer that zlib accepts the header; anywhere else zlib
// reads the stream and gives the verdict.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vellora {

// Where the data of the gzip member whose header starts at byte `at` begins, when zlib would read
// that header as the fast inflater does: the marks, the deflate method, no reserved flag, no
// header checksum (zlib checks it in words of its own), and every field it announces whole.
// Nothing otherwise.
std::optional<std::size_t> plain_member_data(std::string_view compressed, std::size_t at);

struct BlockHeader {
  bool final = false;  // the member's last block
};

// The header of the deflate block that starts at bit `bit` (counted from the first byte's least
// significant bit), when zlib accepts it: a stored block whose length matches its complement, a
// block of the fixed codes, or a block of its own codes whose code sets and lengths zlib would
// build. Nothing for anything zlib might refuse, or a header that runs past the input.
std::optional<BlockHeader> zlib_accepts_block_header(std::string_view compressed, std::uint64_t bit);

}  // namespace vellora
