// Serving the embedded files: exact keys, the page fallbacks, content types, damaged streams.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shell/assets.h"

namespace vellora::shell {
namespace {

// Brotli at quality 5 with the default window. The buffer takes the encoder's upper bound plus
// slack, size is passed in as the capacity and comes back as the bytes written, and the string is
// cut to that.
std::string compress(const std::string& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Builds an asset table from plain files, compressing each one unless its key marks it as
// deliberately damaged.
struct Fixture {
  std::vector<std::pair<std::string, std::string>> files;  // key, compressed
  std::vector<AssetEntry> entries;
  std::vector<std::string_view> hashes{"'sha256-x'"};
  std::vector<std::string_view> index_hashes;
  std::vector<PageHashes> pages;

  explicit Fixture(std::vector<std::pair<std::string, std::string>> plain) {
    // Files are stored in key order, so the position of an entry follows from its key.
    std::sort(plain.begin(), plain.end());
    // Keys starting with "/broken" keep their raw text, which is not a valid Brotli stream.
    for (auto& [key, data] : plain) files.emplace_back(key, key.starts_with("/broken") ? data : compress(data));
    for (auto& [key, data] : files) entries.push_back({key, data});
    // Only /index.html gets page hashes, an empty list, so page_hashes finds nothing for
    // /docs.html.
    pages.push_back({"/index.html", index_hashes});
  }
  AssetTable table() const { return AssetTable{entries, hashes, pages}; }
};

TEST(ShellAssets, AnswersKeysAndFallsBackToTheIndexPage) {
  Fixture f({{"/index.html", "<html>index</html>"},
             {"/assets/main-1.js", "console.log(1)"},
             {"/docs.html", "docs"},
             {"/guide/index.html", "guide"},
             {"/fonts/a.woff2", "woff"},
             {"/broken.js", "not a brotli stream"}});
  const AssetTable table = f.table();
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  };
  // The query and fragment are dropped, %61 is decoded, "/docs" gains ".html" and a trailing slash
  // gains "index.html". Anything unmatched, or stored in a stream that cannot be decoded, falls
  // back to the index page.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/assets/main-1.js", "/assets/main-1.js", "text/javascript"},
      {"/assets/main-1.js?v=2#x", "/assets/main-1.js", "text/javascript"},
      {"/assets/MAIN-1.js", "/index.html", "text/html"},  // keys are exact
      {"/docs", "/docs.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/projects/42/edit", "/index.html", "text/html"},  // a route of the page
      {"/fonts/%61.woff2", "/fonts/a.woff2", "font/woff2"},
      {"/broken.js", "/index.html", "text/html"},  // a damaged stream is unreachable
  };
  for (const auto& c : cases) {
    auto answer = answer_asset_request(table, c.path);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->key, c.key) << c.path;
    EXPECT_EQ(answer->content_type, c.type) << c.path;
    EXPECT_EQ(answer->is_html, std::string_view(c.key).ends_with(".html")) << c.path;
  }
  EXPECT_EQ(get_asset(table, "/assets/main-1.js"), "console.log(1)");
  EXPECT_FALSE(get_asset(table, "/missing"));
  EXPECT_TRUE(page_hashes(table, "/index.html"));
  EXPECT_FALSE(page_hashes(table, "/docs.html"));
}

TEST(ShellAssets, NothingWithoutAnIndexPage) {
  Fixture f(std::vector<std::pair<std::string, std::string>>{{"/a.js", "x"}});
  // With no /index.html there is no fallback, so an unknown path gets no answer at all.
  EXPECT_FALSE(answer_asset_request(f.table(), "/b"));
}

TEST(ShellAssets, DecompressesLargeFilesWhole) {
  std::string big(3 * 1024 * 1024, '\0');
  // Three MiB of a repeating byte pattern, enough to need more than one pass of output from the
  // decoder.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
  Fixture f({{"/index.html", "i"}, {"/big.bin", big}});
  EXPECT_EQ(get_asset(f.table(), "/big.bin"), big);
  // A stream cut short is damaged.
  std::string cut = f.files[0].second.substr(0, f.files[0].second.size() / 2);
  AssetEntry entry{"/big.bin", cut};
  // A table holding only the cut entry, with no hashes or pages.
  EXPECT_FALSE(get_asset(AssetTable{std::span<const AssetEntry>(&entry, 1), {}, {}}, "/big.bin"));
}

}  // namespace
}  // namespace vellora::shell
