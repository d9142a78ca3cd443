// The bounded gzip reader: gzip data only, every member, and never more output than allowed.
#include <zlib.h>

#include "modules/gzip.h"
#include "support/memory_limit.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

// `data` compressed with another wrapper than gzip (windowBits 15: zlib, -15: raw deflate).
std::string deflate_with(std::string_view data, int window_bits) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(SyncTexGzip, RoundTripsAndReadsEveryMember) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "x1," + std::to_string(i) + ":100,200\n";
  auto packed = gzip(text);
  ASSERT_TRUE(packed.ok());
  EXPECT_LT(packed->size(), text.size());
  auto back = gunzip(*packed, text.size());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, text);

  // Two members one after the other, as concatenated .gz files are.
  auto second = gzip("Postamble:\n");
  auto both = gunzip(*packed + *second, 1 << 24);
  ASSERT_TRUE(both.ok()) << both.error();
  EXPECT_EQ(*both, text + "Postamble:\n");

  auto empty = gzip("");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*gunzip(*empty, 0), "");

  // What follows the last member without starting another one is not part of the stream.
  for (const std::string& tail : {std::string(512, '\0'), std::string("garbage!"), std::string("\x1f")}) {
    auto read = gunzip(*packed + *second + tail, 1 << 24);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, text + "Postamble:\n");
  }
}

TEST(SyncTexGzip, RefusesWhatIsNotGzip) {
  const std::string text = "SyncTeX Version:1\nInput:1:main.tex\n";
  auto packed = *gzip(text);
  std::string bad_crc = packed;
  bad_crc[bad_crc.size() - 6] ^= 0x55;  // a byte of the CRC-32 in the trailer

  struct Case {
    const char* what;
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {"plain text", text, "incorrect header check"},
      {"zlib wrapper", deflate_with(text, 15), "incorrect header check"},
      {"raw deflate", deflate_with(text, -15), "incorrect header check"},
      {"empty", "", "empty input, expected a gzip stream"},
      {"truncated", packed.substr(0, packed.size() / 2), "unexpected end of stream"},
      {"header only", packed.substr(0, 10), "unexpected end of stream"},
      {"bad checksum", bad_crc, "incorrect data check"},
      {"a second member cut short", packed + packed.substr(0, 12), "unexpected end of stream"},
  };
  for (const auto& c : cases) {
    auto result = gunzip(c.input, 1 << 20);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
  }
}

TEST(SyncTexGzip, StopsAtTheOutputLimit) {
  // 64 MiB of zeros packs into about 64 KiB: a small file that expands far beyond the limit.
  const std::string zeros(std::size_t{64} << 20, '\0');
  auto bomb = *gzip(zeros, 9);
  ASSERT_LT(bomb.size(), std::size_t{100} << 10);
  auto refused = gunzip(bomb, std::size_t{1} << 20);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "decompressed data exceeds 1048576 bytes");

  std::size_t seen = 0;
  auto status = gunzip_pieces(bomb, std::size_t{1} << 20, 4096, [&](std::string_view piece) {
    EXPECT_LE(piece.size(), 4096u);
    seen += piece.size();
  });
  EXPECT_FALSE(status.ok());
  EXPECT_LE(seen, std::size_t{1} << 20);

  // Exactly at the limit is fine; one byte more is not.
  auto small = *gzip("0123456789");
  EXPECT_TRUE(gunzip(small, 10).ok());
  EXPECT_FALSE(gunzip(small, 9).ok());
}

TEST(SyncTexGzip, ATrailerThatAnnouncesAGigabyteReservesNothing) {
  // A few dozen bytes whose trailer claims 1 GiB of output. Run in a child whose address space
  // may grow by only 256 MiB: reserving what the trailer announces would fail there.
  std::string packed = *gzip("SyncTeX Version:1\nInput:1:main.tex\n");
  ASSERT_LT(packed.size(), 64u);
  const unsigned char announced[4] = {0x00, 0x00, 0x00, 0x40};  // 2^30, little-endian
  packed.replace(packed.size() - 4, 4, reinterpret_cast<const char*>(announced), 4);

  const int outcome = run_with_memory_headroom(std::size_t{256} << 20, [&] {
    try {
      auto result = gunzip(packed, std::size_t{1} << 30);
      return !result.ok() && result.error() == "incorrect length check" ? 0 : 1;
    } catch (const std::bad_alloc&) {
      return 2;
    }
  });
  EXPECT_EQ(outcome, 0) << "1: a wrong answer, 2: std::bad_alloc, below 0: ended by a signal";
}

}  // namespace
}  // namespace vellora::test
