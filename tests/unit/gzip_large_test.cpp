// The fast reader of large gzip streams: the same contract as the zlib reader, output handed over
// from a helper thread in order.
#include <zlib.h>

#include <functional>
#include <stdexcept>

#include "modules/gzip.h"
#include "modules/gzip_large.h"
#include "support/test_app.h"
#include "deflate_blocks.h"

namespace vellora::test {
namespace {

// The whole output of gunzip_large, or its error.
Result<std::string> inflate_large(std::string_view input, std::size_t max_output, std::size_t piece_size = 1 << 16) {
  std::string out;
  auto status = gunzip_large(input, max_output, piece_size, [&](std::string_view piece) {
    EXPECT_LE(piece.size(), piece_size);
    EXPECT_FALSE(piece.empty());
    out.append(piece);
  });
  if (!status) return std::move(status).take_error();
  return out;
}

std::string zlib_wrapped(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                     static_cast<uLong>(data.size())),
            Z_OK);
  out.resize(size);
  return out;
}

TEST(GzipLarge, ReadsEveryMemberInOrder) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "x1," + std::to_string(i) + ":100,200\n";
  const std::string packed = *gzip(text), tail = *gzip("Postamble:\n"), empty = *gzip("");
  for (std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
    if (piece == 1) {
      EXPECT_EQ(*inflate_large(*gzip("tiny"), 10, piece), "tiny");
      continue;
    }
    auto back = inflate_large(packed + empty + tail, std::size_t{1} << 30, piece);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, text + "Postamble:\n") << piece;
  }
  EXPECT_EQ(*inflate_large(empty, 0), "");
}

// `packed` with its header's flag byte set to `flags` and the fields those flags announce put in
// after the fixed header: an extra field, a name, a comment and the header's checksum (the low
// 16 bits of the CRC-32 of the header before it; `checksum_change` spoils it).
std::string with_header_fields(const std::string& packed, unsigned char flags, unsigned checksum_change = 0) {
  std::string header = packed.substr(0, 10);
  header[3] = static_cast<char>(flags);
  if (flags & 0x04) header += std::string("\x04\x00" "abcd", 6);
  if (flags & 0x08) header += std::string("main.synctex\0", 13);
  if (flags & 0x10) header += std::string("a comment\0", 10);
  if (flags & 0x02) {
    const unsigned crc = (crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size())) & 0xffff) ^
                         checksum_change;
    header += static_cast<char>(crc & 0xff);
    header += static_cast<char>(crc >> 8);
  }
  return header + packed.substr(10);
}

// Both readers refuse exactly what zlib refuses, in zlib's words, and read the rest alike.
TEST(GzipLarge, RefusesWhatZlibRefusesWithItsWords) {
  const std::string text = "SyncTeX Version:1\nInput:1:main.tex\n";
  const std::string packed = *gzip(text);
  std::string bad_crc = packed, bad_size = packed, bad_block = packed;
  bad_crc[bad_crc.size() - 6] ^= 0x55;
  bad_size[bad_size.size() - 2] ^= 0x01;
  bad_block[10] = static_cast<char>(0x07);  // a final block of the reserved type 3
  std::string far_back = packed.substr(0, 10);
  far_back += std::string("\x4b\x04\x42\x00", 4);  // a fixed block: "a", then a match two bytes back
  struct Case {
    const char* what;
    std::string input, error;  // no error: read as `text` (or more of it), or as `read`
    std::optional<std::string> read = std::nullopt;
  };
  const Case cases[] = {
      {"plain text", text, "incorrect header check"},
      {"zlib wrapper", zlib_wrapped(text), "incorrect header check"},
      {"empty", "", "empty input, expected a gzip stream"},
      {"one byte", "A", "unexpected end of stream"},
      {"marks then another method, cut short", "\x1f\x8b\x07", "unexpected end of stream"},
      {"another method", "\x1f\x8b\x07\x00" + packed.substr(4), "unknown compression method"},
      {"truncated", packed.substr(0, packed.size() / 2), "unexpected end of stream"},
      {"header only", packed.substr(0, 10), "unexpected end of stream"},
      {"bad checksum", bad_crc, "incorrect data check"},
      {"bad length", bad_size, "incorrect length check"},
      {"reserved block type", bad_block, "invalid block type"},
      {"distance too far back", far_back, "invalid distance too far back"},
      // After a member, bytes that start no other member are not part of the stream (gzip
      // reads past them, and so does the SyncTeX program); a member cut short is an error.
      {"trailing garbage", packed + "garbage!", ""},
      {"trailing zero bytes", packed + std::string(1024, '\0'), ""},
      {"one byte after a member", packed + "\x1f", ""},
      {"a second member's marks only", packed + "\x1f\x8b", "unexpected end of stream"},
      {"a second member cut short", packed + packed.substr(0, 14), "unexpected end of stream"},
      {"garbage after a second member", packed + packed + std::string("\0\0\x1f", 3), ""},
      // Code sets zlib refuses although the data uses only codes that exist.
      {"complete codes", dynamic_member({{0, 2}, {1, 2}, {2, 2}, {18, 2}}, literal_lengths(1, 0, 1), {0}, "aaa"), "", "aaa"},
      {"one end-of-block code of one bit", dynamic_member({{0, 2}, {1, 2}, {18, 2}, {2, 2}}, literal_lengths(0, 0, 1), {0}, ""), "", ""},
      {"one distance code of one bit", dynamic_member({{0, 2}, {1, 2}, {18, 2}, {2, 2}}, literal_lengths(1, 0, 1), {1}, "aa"), "", "aa"},
      {"incomplete code lengths set", dynamic_member({{0, 2}, {1, 2}, {18, 2}}, literal_lengths(1, 0, 1), {0}, "aa"),
       "invalid code lengths set"},
      {"over-subscribed code lengths set", dynamic_member({{0, 1}, {1, 2}, {18, 2}, {2, 2}}, literal_lengths(1, 0, 1), {0}, "aa"),
       "invalid code lengths set"},
      {"incomplete literal/lengths set", dynamic_member({{0, 2}, {1, 2}, {2, 2}, {18, 2}}, literal_lengths(1, 0, 2), {0}, "aa"),
       "invalid literal/lengths set"},
      {"over-subscribed literal/lengths set",
       dynamic_member({{0, 2}, {1, 2}, {2, 2}, {18, 2}}, literal_lengths(1, 1, 1), {0}, "ab"), "invalid literal/lengths set"},
      {"incomplete distances set", dynamic_member({{0, 2}, {1, 2}, {2, 2}, {18, 2}}, literal_lengths(1, 0, 1), {2, 2}, "aa"),
       "invalid distances set"},
      {"no end-of-block code", dynamic_member({{0, 2}, {1, 2}, {2, 2}, {18, 2}}, literal_lengths(1, 1, 0), {0}, ""),
       "invalid code -- missing end-of-block"},
      {"reserved flag 0x20", with_header_fields(packed, 0x20), "unknown header flags set"},
      {"reserved flag 0x40", with_header_fields(packed, 0x40), "unknown header flags set"},
      {"reserved flag 0x80", with_header_fields(packed, 0x80), "unknown header flags set"},
      {"reserved flag on a second member", packed + with_header_fields(packed, 0x88), "unknown header flags set"},
      {"header checksum spoilt", with_header_fields(packed, 0x1e, 0x0101), "header crc mismatch"},
      {"header checksum right", with_header_fields(packed, 0x1e), ""},
      {"extra field, name and comment", with_header_fields(packed, 0x1c), ""},
      {"two members", packed + with_header_fields(packed, 0x08), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto large = inflate_large(c.input, 1 << 20);
    auto small = gunzip(c.input, 1 << 20);
    if (c.error.empty()) {
      ASSERT_TRUE(large.ok()) << large.error();
      ASSERT_TRUE(small.ok()) << small.error();
      EXPECT_EQ(*large, *small);
      EXPECT_EQ(c.read ? *large : large->substr(0, text.size()), c.read.value_or(text));
      continue;
    }
    ASSERT_FALSE(large.ok());
    ASSERT_FALSE(small.ok());
    EXPECT_EQ(large.error(), c.error);
    EXPECT_EQ(small.error(), c.error);
  }
}

// Every block of a member is read by zlib's rules, wherever it starts (the blocks below start
// inside bytes), and may refer back to what the blocks before it wrote, but not past the member.
TEST(GzipLarge, ReadsEveryBlockByZlibsRules) {
  const auto complete = std::map<unsigned, unsigned>{{0, 2}, {1, 2}, {2, 2}, {18, 2}};
  using Blocks = std::function<void(DeflateBits&)>;
  struct Case {
    const char* what;
    Blocks blocks;
    std::string text;        // what the member's trailer describes
    std::string error = {};  // none: read as `text`
  };
  const Case cases[] = {
      {"a block of its own codes after one of the fixed codes",
       [&](DeflateBits& out) {
         fixed_block(out, false, {{'b'}, {256}});
         dynamic_block(out, true, complete, literal_lengths(1, 0, 1), {0}, "aa");
       },
       "baa"},
      {"an incomplete literal/lengths set in a later block",
       [&](DeflateBits& out) {
         fixed_block(out, false, {{'b'}, {256}});
         dynamic_block(out, true, complete, literal_lengths(1, 0, 2), {0}, "aa");
       },
       "", "invalid literal/lengths set"},
      {"an incomplete distances set in a later block",
       [&](DeflateBits& out) {
         dynamic_block(out, false, complete, literal_lengths(1, 0, 1), {0}, "a");
         dynamic_block(out, true, complete, literal_lengths(1, 0, 1), {2, 2}, "a");
       },
       "", "invalid distances set"},
      {"an incomplete code lengths set in a later block",
       [&](DeflateBits& out) {
         fixed_block(out, false, {{'a'}, {256}});
         dynamic_block(out, true, {{0, 2}, {1, 2}, {18, 2}}, literal_lengths(1, 0, 1), {0}, "a");
       },
       "", "invalid code lengths set"},
      {"a stored block between two others",
       [&](DeflateBits& out) {
         fixed_block(out, false, {{'a'}, {256}});
         stored_block(out, false, "stored");
         fixed_block(out, true, {{'b'}, {256}});
       },
       "astoredb"},
      {"a stored block whose length is not its complement's",
       [&](DeflateBits& out) {
         fixed_block(out, false, {{'a'}, {256}});
         stored_block(out, true, "stored", 1);
       },
       "", "invalid stored block lengths"},
      {"a match into the block before",
       [&](DeflateBits& out) {
         fixed_block(out, false, {{'a'}, {'b'}, {256}});
         fixed_block(out, true, {{257, 1}, {256}});  // three bytes from two back
       },
       "ababa"},
      // Its trailer describes what reading into the member before would give ("x" before it).
      {"a match past the member's start, right after a block",
       [&](DeflateBits& out) {
         fixed_block(out, false, {{'a'}, {256}});
         fixed_block(out, true, {{257, 1}, {256}});
       },
       "axax", "invalid distance too far back"},
      {"thousands of blocks of a letter each",
       [&](DeflateBits& out) {
         for (int i = 0; i < 5000; ++i) fixed_block(out, i == 4999, {{'a'}, {256}});
       },
       std::string(5000, 'a')},
      {"a reserved literal/length symbol",
       [&](DeflateBits& out) { fixed_block(out, true, {{'a'}, {286}, {256}}); }, "", "invalid literal/length code"},
      {"a reserved distance symbol",
       [&](DeflateBits& out) { fixed_block(out, true, {{'a'}, {'b'}, {257, 30}, {256}}); }, "", "invalid distance code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeflateBits out;
    c.blocks(out);
    const std::string member = gzip_member(out.written(), c.text);
    // Alone, and after members whose output the reader may still hold, less or more than a
    // deflate window of it, in pieces of a few bytes and in one piece.
    for (const std::string& input : {member, *gzip("first") + member, *gzip(std::string(40000, 'x')) + member})
    for (std::size_t piece_size : {std::size_t{3}, std::size_t{1} << 20}) {
      auto large = inflate_large(input, 1 << 20, piece_size);
      auto small = gunzip(input, 1 << 20);
      if (c.error.empty()) {
        ASSERT_TRUE(small.ok()) << small.error();
        ASSERT_TRUE(large.ok()) << large.error();
        EXPECT_EQ(*large, *small);
        EXPECT_EQ(large->substr(large->size() - c.text.size()), c.text);
        continue;
      }
      ASSERT_FALSE(small.ok());
      ASSERT_FALSE(large.ok());
      EXPECT_EQ(small.error(), c.error);
      EXPECT_EQ(large.error(), c.error);
    }
  }
}

TEST(GzipLarge, StopsAtTheOutputLimit) {
  const std::string zeros(std::size_t{16} << 20, '\0');
  const std::string bomb = *gzip(zeros, 1);
  std::size_t seen = 0;
  auto status = gunzip_large(bomb, std::size_t{1} << 20, 4096, [&](std::string_view piece) { seen += piece.size(); });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "decompressed data exceeds 1048576 bytes");
  EXPECT_LE(seen, std::size_t{1} << 20);

  const std::string small = *gzip("0123456789");
  EXPECT_TRUE(inflate_large(small, 10).ok());
  EXPECT_FALSE(inflate_large(small, 9).ok());
}

TEST(GzipLarge, AFailingReaderStopsTheInflating) {
  const std::string packed = *gzip(std::string(std::size_t{8} << 20, 'a'));
  int pieces = 0;
  EXPECT_THROW(static_cast<void>(gunzip_large(packed, std::size_t{1} << 30, 4096,
                                              [&](std::string_view) {
                                                if (++pieces == 3) throw std::runtime_error("enough");
                                              })),
               std::runtime_error);
  EXPECT_EQ(pieces, 3);
}

}  // namespace
}  // namespace vellora::test
