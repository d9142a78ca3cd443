// Build-time tool: compresses every file of the interface's built folder into one blob and writes
// the C++ table that serves it (keys, offsets, SHA-256 hashes of the scripts for the policy).
// Usage: gen_assets <built folder> <out.cpp> <out.bin>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string compress(const std::string& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

// "'sha256-<base64>'", as the content security policy names a script.
std::string csp_hash(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string b64(4 * ((length + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(length));
  b64.resize(static_cast<size_t>(n));
  return "'sha256-" + b64 + "'";
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Hashes of the inline scripts of a page (script elements without a src attribute).
std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> hashes;
  const std::string low = lower(html);
  size_t at = 0;
  while ((at = low.find("<script", at)) != std::string::npos) {
    size_t tag_end = low.find('>', at);
    if (tag_end == std::string::npos) break;
    size_t close = low.find("</script", tag_end);
    if (close == std::string::npos) break;
    std::string tag = low.substr(at, tag_end - at);
    if (tag.find("src=") == std::string::npos) hashes.push_back(csp_hash(html.substr(tag_end + 1, close - tag_end - 1)));
    at = close;
  }
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

std::string cxx_string(const std::string& text) {
  std::ostringstream out;
  out << '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out << '\\' << c;
    else if (c >= 32 && c < 127 && c != '?') out << c;
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out << buf;
    }
  }
  out << '"';
  return out.str();
}

void write_if_changed(const fs::path& path, const std::string& text) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    if (read_file(path) == text) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: gen_assets <built folder> <out.cpp> <out.bin>\n";
    return 2;
  }
  try {
    const fs::path root = fs::canonical(argv[1]);
    std::vector<std::pair<std::string, fs::path>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      files.emplace_back("/" + fs::relative(entry.path(), root).generic_string(), entry.path());
    }
    std::sort(files.begin(), files.end());

    struct Done {
      std::string compressed;
      std::string script_hash;
      std::vector<std::string> page_hashes;
    };
    std::vector<std::future<Done>> jobs;
    for (const auto& [key, path] : files) {
      jobs.push_back(std::async(std::launch::async, [key, path] {
        std::string data = read_file(path);
        Done done{compress(data), {}, {}};
        if (ends_with(key, ".js") || ends_with(key, ".mjs")) done.script_hash = csp_hash(data);
        if (ends_with(key, ".html")) done.page_hashes = inline_script_hashes(data);
        return done;
      }));
    }

    std::string blob;
    std::ostringstream entries, hashes, pages, page_lists;
    std::vector<std::string> script_hashes;
    size_t page_count = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      Done done = jobs[i].get();
      entries << "  {" << cxx_string(files[i].first) << ", " << blob.size() << ", " << done.compressed.size() << "},\n";
      blob += done.compressed;
      if (!done.script_hash.empty()) script_hashes.push_back(done.script_hash);
      if (ends_with(files[i].first, ".html")) {
        page_lists << "constexpr std::string_view kPage" << page_count << "[] = {";
        for (const auto& h : done.page_hashes) page_lists << cxx_string(h) << ", ";
        page_lists << "\"\"};\n";
        pages << "  {" << cxx_string(files[i].first) << ", std::span<const std::string_view>(kPage" << page_count
              << ", " << done.page_hashes.size() << ")},\n";
        ++page_count;
      }
    }
    std::sort(script_hashes.begin(), script_hashes.end());
    for (const auto& h : script_hashes) hashes << "  " << cxx_string(h) << ",\n";

    const fs::path bin_path = fs::absolute(argv[3]);
    write_if_changed(bin_path, blob);

    std::ostringstream out;
    out << "// Generated from the interface's built files. Do not edit.\n"
        << "#include \"shell/assets.h\"\n\n"
        << "asm(\".section .rodata\\n.balign 16\\n.global vellora_assets_blob\\n.hidden vellora_assets_blob\\n"
        << "vellora_assets_blob:\\n.incbin \\\"" << bin_path.string() << "\\\"\\n.byte 0\\n.previous\\n\");\n"
        << "extern \"C\" const char vellora_assets_blob[];\n\n"
        << "namespace vellora::shell {\nnamespace {\n\n"
        << "struct Slice {\n  std::string_view key;\n  size_t offset;\n  size_t size;\n};\n\n"
        << "constexpr Slice kSlices[] = {\n" << entries.str() << "};\n\n"
        << "constexpr std::string_view kScriptHashes[] = {\n" << hashes.str() << "  \"\"};\n\n"
        << page_lists.str() << "\n"
        << "const PageHashes kPages[] = {\n" << pages.str() << "};\n\n"
        << "}  // namespace\n\n"
        << "AssetTable embedded_asset_table() {\n"
        << "  static const std::vector<AssetEntry> entries = [] {\n"
        << "    std::vector<AssetEntry> list;\n"
        << "    list.reserve(std::size(kSlices));\n"
        << "    for (const auto& s : kSlices) list.push_back({s.key, std::string_view(vellora_assets_blob + s.offset, s.size)});\n"
        << "    return list;\n"
        << "  }();\n"
        << "  return AssetTable{entries, std::span<const std::string_view>(kScriptHashes, " << script_hashes.size()
        << "), kPages};\n"
        << "}\n\n}  // namespace vellora::shell\n";
    write_if_changed(argv[2], out.str());
  } catch (const std::exception& e) {
    std::cerr << "gen_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
