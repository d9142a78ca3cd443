#pragma once
// Large gzip streams read fast: the SyncTeX file of a long document inflates to tens of
// megabytes, and inflating it costs more than reading it. ISA-L's inflater (about three times
// zlib's speed) runs on a helper thread while the calling thread consumes what it produced, so
// the whole takes little more than the slower of the two halves. The contract is gunzip_pieces's
// (gzip.h), and so is every verdict: a stream is refused exactly when zlib refuses it, with
// zlib's words. The fast inflater is lax about headers and code sets: each member's and each
// block's header is judged by zlib's rules before the block is read (gzip_headers.h), and on any
// failure, or a header zlib might judge otherwise, zlib reads the stream and decides.
#include <cstddef>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace vellora {

// Decompresses every member of a gzip stream: `sink` receives the output in order, in pieces of
// at most `piece_size` bytes, on the calling thread, while the next pieces are being inflated
// (each piece is valid only during the call). More than `max_output` bytes in all is an error.
// An exception thrown by `sink` stops the inflating and travels on to the caller.
Status gunzip_large(std::string_view compressed, std::size_t max_output, std::size_t piece_size,
                    const std::function<void(std::string_view piece)>& sink);

}  // namespace vellora
