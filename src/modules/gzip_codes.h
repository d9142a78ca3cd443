#pragma once
// Whether zlib would accept the Huffman codes of a gzip stream. The fast inflater (gzip_large.h)
// decodes a block whose code set is incomplete or over-subscribed as long as the data uses only
// codes that exist, where zlib refuses the block outright ("invalid code lengths set", "invalid
// literal/lengths set", "invalid distances set", ...). This walk follows every block of every
// member, without writing any output, and checks each code set and symbol by zlib's rules.
#include <atomic>
#include <string_view>

namespace vellora {

// True when every member (up to where the stream ends, see member_follows in gzip.h) is whole
// and zlib accepts every code set and every symbol of its blocks. False for anything else,
// including a walk stopped through `stop`: zlib's own reading then gives the verdict. The
// checksums and lengths of the trailers are not checked here.
bool zlib_accepts_codes(std::string_view compressed, const std::atomic<bool>& stop);

}  // namespace vellora
