/*
 * Decompresses and compresses gzip data with zlib and accepts only the gzip wrapper. gunzip_pieces
 * feeds the input to inflate in chunks of at most uInt size and passes each filled output buffer
 * to a sink. It enforces an output cap and resets the inflater whenever another member's marks
 * follow a finished member. gunzip gathers those pieces into one string. gzip runs deflate,
 * switching to Z_FINISH once all input is handed over, and doubles its output buffer when it
 * fills.
 */
#include "modules/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vellora {
namespace {

// zlib counts in `uInt`; larger buffers are fed in pieces.
constexpr std::size_t kMaxStep = std::numeric_limits<uInt>::max();
constexpr int kGzipOnly = 16 + MAX_WBITS;  // 16: gzip wrapper required, no zlib/raw detection

// A message set by zlib takes precedence. Only when zlib left none does the return code pick a
// fixed text.
std::string zlib_message(const z_stream& zs, int code) {
  if (zs.msg) return zs.msg;
  switch (code) {
    case Z_MEM_ERROR: return "out of memory";
    case Z_BUF_ERROR: return "unexpected end of stream";
    case Z_DATA_ERROR: return "invalid compressed data";
    case Z_STREAM_ERROR: return "invalid stream state";
    default: return "zlib error " + std::to_string(code);
  }
}

}  // namespace

std::string output_limit_error(std::size_t max_output) {
  return "decompressed data exceeds " + std::to_string(max_output) + " bytes";
}

bool member_follows(std::string_view compressed, std::size_t at) {
  return at + 1 < compressed.size() && static_cast<unsigned char>(compressed[at]) == 0x1f &&
         static_cast<unsigned char>(compressed[at + 1]) == 0x8b;
}

Status gunzip_pieces(std::string_view compressed, std::size_t max_output, std::size_t piece_size,
                     const std::function<void(std::string_view piece)>& sink) {
  if (compressed.empty()) return err("empty input, expected a gzip stream");
  // A size of zero would give inflate no output room. Anything above kMaxStep would not fit the
  // uInt avail_out.
  piece_size = std::clamp<std::size_t>(piece_size, 1, kMaxStep);
  z_stream zs{};
  if (int code = inflateInit2(&zs, kGzipOnly); code != Z_OK) return err(zlib_message(zs, code));

  std::string buffer(piece_size, '\0');
  std::size_t total = 0;
  std::size_t consumed = 0;
  std::string failure;
  while (true) {
    // New input is handed over only after zlib has taken the whole previous chunk. `consumed`
    // counts bytes given to zlib, so zlib's read position is `consumed - avail_in`.
    if (zs.avail_in == 0 && consumed < compressed.size()) {
      const std::size_t step = std::min(kMaxStep, compressed.size() - consumed);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + consumed));
      zs.avail_in = static_cast<uInt>(step);
      consumed += step;
    }
    zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
    zs.avail_out = static_cast<uInt>(buffer.size());
    const int code = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - zs.avail_out;
    total += produced;
    // The limit is checked before the sink runs, so the piece that crosses it is never delivered.
    // With max_output 100, a total going from 90 to 120 fails, and the sink has seen 90 bytes.
    if (total > max_output) {
      failure = output_limit_error(max_output);
      break;
    }
    if (produced > 0) sink(std::string_view(buffer.data(), produced));

    const bool input_done = zs.avail_in == 0 && consumed == compressed.size();
    if (code == Z_STREAM_END) {
      // `consumed - avail_in` is the byte just past the finished member's trailer.
      if (input_done || !member_follows(compressed, consumed - zs.avail_in)) break;
      // Another member follows (as `cat a.gz b.gz` makes).
      if (int reset = inflateReset(&zs); reset != Z_OK) {
        failure = zlib_message(zs, reset);
        break;
      }
      continue;
    }
    // Z_BUF_ERROR means no progress was possible. Once every input byte has been given, that can
    // only be a truncated stream.
    if (code == Z_BUF_ERROR && input_done) {
      failure = "unexpected end of stream";
      break;
    }
    if (code != Z_OK && code != Z_BUF_ERROR) {
      failure = zlib_message(zs, code);
      break;
    }
  }
  // Reached on every exit after a successful init, so the inflater's memory is always released.
  inflateEnd(&zs);
  if (!failure.empty()) return err(failure);
  return ok_status();
}

Result<std::string> gunzip(std::string_view compressed, std::size_t max_output) {
  // The output grows with what actually comes out: the size a trailer announces is not to be
  // trusted (a 40-byte stream may announce a gigabyte).
  std::string out;
  auto status = gunzip_pieces(compressed, max_output, std::size_t{1} << 18, [&](std::string_view piece) {
    const std::size_t needed = out.size() + piece.size();  // never above max_output
    // Capacity at least doubles but is capped at max_output. From 256 KiB with 300 KiB needed, it
    // reserves 512 KiB unless the cap is lower.
    if (needed > out.capacity()) out.reserve(std::min(std::max(needed, out.capacity() * 2), max_output));
    out.append(piece);
  });
  if (!status) return std::move(status).take_error();
  return out;
}

Result<std::string> gzip(std::string_view data, int level) {
  z_stream zs{};
  if (int code = deflateInit2(&zs, level, Z_DEFLATED, kGzipOnly, 8, Z_DEFAULT_STRATEGY); code != Z_OK)
    return err(zlib_message(zs, code));
  std::string out;
  out.resize(deflateBound(&zs, static_cast<uLong>(data.size())) + 64);
  std::size_t consumed = 0, produced = 0;
  int code = Z_OK;
  while (code != Z_STREAM_END) {
    if (zs.avail_in == 0 && consumed < data.size()) {
      const std::size_t step = std::min(kMaxStep, data.size() - consumed);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
      zs.avail_in = static_cast<uInt>(step);
      consumed += step;
    }
    if (produced == out.size()) out.resize(out.size() * 2);
    const std::size_t room = std::min(kMaxStep, out.size() - produced);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(room);
    // Z_FINISH is requested only once every byte has been handed over and taken.
    code = deflate(&zs, consumed == data.size() && zs.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    produced += room - zs.avail_out;
    // Z_BUF_ERROR is tolerated because the next pass supplies input or a larger buffer.
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      std::string message = zlib_message(zs, code);
      deflateEnd(&zs);
      return err(message);
    }
  }
  deflateEnd(&zs);
  out.resize(produced);
  return out;
}

}  // namespace vellora
