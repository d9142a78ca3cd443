#pragma once
// The interface's built files, compiled into the executable as brotli streams, and the lookup
// that serves them to the page origin.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::shell {

struct AssetEntry {
  std::string_view key;         // "/index.html", "/assets/index-xyz.js"
  std::string_view compressed;  // one brotli stream
};

struct PageHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;  // inline scripts of that page
};

// Read-only views of the generated data; entries are sorted by key (byte order).
struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> script_hashes;  // "'sha256-...'", ascending
  std::span<const PageHashes> page_hashes;
};

// The decompressed bytes of `key`, or nothing for an unknown key or a damaged stream.
std::optional<std::string> get_asset(const AssetTable& table, std::string_view key);

// The further hashes of an HTML page, or nothing when `key` is not a page of the table.
std::optional<std::span<const std::string_view>> page_hashes(const AssetTable& table, std::string_view key);

// What the page origin answers for one request path.
struct AssetAnswer {
  std::string key;  // the file that was found
  std::string bytes;
  std::string content_type;
  bool is_html = false;
};

// Resolves a request path: the path itself, then with ".html", then with "/index.html", then
// "index.html". Nothing when even "index.html" is missing.
std::optional<AssetAnswer> answer_asset_request(const AssetTable& table, std::string_view url_path);

// The content type for a key by its extension.
std::string content_type_for(std::string_view key);

// The table generated from the interface's built files (or the build's own placeholder page).
AssetTable embedded_asset_table();

}  // namespace vellora::shell
