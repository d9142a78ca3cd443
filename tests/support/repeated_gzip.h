// Large gzip members made quickly, for the tests and benchmarks of the gzip readers: many copies
// of one text, compressed once.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellora::test {

struct RepeatedMember {
  std::size_t copies = 1;
  // Copies from this one on are replaced by bytes of a block of the reserved type.
  std::size_t damaged_from = std::numeric_limits<std::size_t>::max();
  // The size the trailer announces, when not the true one (modulo 2^32).
  std::optional<std::uint32_t> announced = std::nullopt;
};

// One gzip member holding `shape.copies` copies of `chunk`, built without compressing them all:
// after a full flush the compressor starts afresh, so every copy after the first compresses to the
// same bytes. Throws std::runtime_error when zlib fails.
inline std::string repeated_member(const std::string& chunk, const RepeatedMember& shape) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  auto run = [&](std::string_view in, int flush) {
    std::string out(deflateBound(&zs, static_cast<uLong>(in.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    out.resize(out.size() - zs.avail_out);
    return out;
  };
  std::string member = run(chunk, Z_FULL_FLUSH);
  const std::string again = run(chunk, Z_FULL_FLUSH);
  if (run(chunk, Z_FULL_FLUSH) != again) throw std::runtime_error("the copies compress differently");
  std::string end = run("", Z_FINISH);
  deflateEnd(&zs);
  end.resize(end.size() - 8);  // the trailer of what the compressor saw
  const uLong chunk_crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  uLong crc = chunk_crc;
  for (std::size_t i = 1; i < shape.copies; ++i) {
    member += i >= shape.damaged_from ? std::string(again.size(), '\x07') : again;
    crc = crc32_combine(crc, chunk_crc, static_cast<z_off_t>(chunk.size()));
  }
  member += end;
  const auto size = shape.announced.value_or(static_cast<std::uint32_t>(chunk.size() * shape.copies));
  for (std::uint32_t value : {static_cast<std::uint32_t>(crc), size})
    for (int shift = 0; shift < 32; shift += 8) member += static_cast<char>((value >> shift) & 0xFF);
  return member;
}

}  // namespace vellora::test
