/*
 * Serves the embedded interface files. A request path is cut at its query or fragment,
 * percent-decoded, and then looked up by binary search in the key-sorted table. The entry found
 * has its brotli stream decompressed anew on every call, since nothing is cached. The content type
 * comes from the key's extension, and HTML answers are flagged in the answer.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "modules/url.h"

namespace vellora::shell {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// lower_bound relies on the entries being sorted by key in byte order. In an unsorted table, keys
// that are present could be missed. A key that sorts between two entries stops on the larger one
// and is then rejected by the equality check.
const AssetEntry* find_entry(const AssetTable& table, std::string_view key) {
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == table.entries.end() || it->key != key) return nullptr;
  return &*it;
}

// Decodes in 64 KiB chunks, appending whatever each round produced. The loop repeats only while
// the decoder reports its output buffer full. A decoder instance that cannot be made yields
// nothing.
std::optional<std::string> decompress(std::string_view compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  std::array<uint8_t, 65536> chunk;
  size_t available_in = compressed.size();
  auto next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  BrotliDecoderResult result;
  do {
    size_t available_out = chunk.size();
    uint8_t* next_out = chunk.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // The bytes written this round are the chunk size minus the space left, e.g. 65536 − 1000 =
    // 64536.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  // The decoder is freed before the result is judged, so the failing path frees it as well.
  BrotliDecoderDestroyInstance(state);
  // A stream that ends early asks for more input: damaged like any other.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> get_asset(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = find_entry(table, key);
  if (!entry) return std::nullopt;
  return decompress(entry->compressed);
}

std::optional<std::span<const std::string_view>> page_hashes(const AssetTable& table, std::string_view key) {
  for (const auto& page : table.page_hashes)
    if (page.key == key) return page.hashes;
  return std::nullopt;
}

std::string content_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},          {".svg", "image/svg+xml"},    {".png", "image/png"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},      {".gif", "image/gif"},
      {".webp", "image/webp"},       {".ico", "image/x-icon"},     {".json", "application/json"},
      {".woff", "font/woff"},        {".woff2", "font/woff2"},     {".ttf", "font/ttf"},
      {".otf", "font/otf"},          {".wasm", "application/wasm"}, {".txt", "text/plain"},
      {".map", "application/json"},  {".bcmap", "application/octet-stream"},
  };
  // The first matching suffix in table order wins, and the match is case-sensitive, so "LOGO.PNG"
  // falls through to octet-stream. "app.js.map" matches only ".map", because ".js" must end the
  // key.
  for (const auto& [extension, type] : kTypes)
    if (ends_with(key, extension)) return std::string(type);
  return "application/octet-stream";
}

std::optional<AssetAnswer> answer_asset_request(const AssetTable& table, std::string_view url_path) {
  std::string_view path = url_path.substr(0, url_path.find_first_of("?#"));
  // One trailing slash is dropped, so "/docs/?tab=1" becomes "/docs" and then the name "docs".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = sanitize_utf8(percent_decode(path));
  // A single leading slash is removed. An empty path or "/" alone becomes "index.html".
  std::string name = decoded.empty() ? std::string("index.html") : decoded.substr(decoded.front() == '/' ? 1 : 0);

  // For "/settings" the keys tried are "/settings", "/settings.html", "/settings/index.html" and
  // then "/index.html". This means an unknown route still gets the index page when it exists.
  const std::string tries[] = {name, name + ".html", name + "/index.html", "index.html"};
  for (const auto& attempt : tries) {
    std::string key = "/" + attempt;
    auto bytes = get_asset(table, key);
    if (!bytes) continue;
    // The key reported is the one that was found, not the requested path.
    AssetAnswer answer{key, std::move(*bytes), content_type_for(key), ends_with(key, ".html")};
    return answer;
  }
  return std::nullopt;
}

}  // namespace vellora::shell
