#pragma once
// gzip streams (RFC 1952) only: zlib-wrapped or raw deflate data is refused, so a damaged or
// foreign file is reported instead of being read by guesswork.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vellora {

// Whether another gzip member starts at byte `at` (its two marks are there). Whatever follows a
// member without them (the zero bytes a tape or a download pads with, or any other trailing
// bytes) is not part of the stream: it is ignored, as gzip and zlib's file reader ignore it.
bool member_follows(std::string_view compressed, std::size_t at);

// The error of a stream that holds more than `max_output` bytes.
std::string output_limit_error(std::size_t max_output);

// Decompresses every member of a gzip stream piece by piece: `sink` receives the output in
// order, in pieces of at most `piece_size` bytes (each piece is valid only during the call).
// The total output may hold at most `max_output` bytes; more is an error.
Status gunzip_pieces(std::string_view compressed, std::size_t max_output, std::size_t piece_size,
                     const std::function<void(std::string_view piece)>& sink);

// Decompresses every member of a gzip stream. The output may hold at most `max_output` bytes;
// more is an error, so a small input cannot expand without bound. Errors are the decoder's
// text ("incorrect header check", "unexpected end of stream", ...).
Result<std::string> gunzip(std::string_view compressed, std::size_t max_output);

// One gzip member holding `data` (level 0 to 9, -1 for zlib's default).
Result<std::string> gzip(std::string_view data, int level = -1);

}  // namespace vellora
