// Fuzz target: reading a compressed SyncTeX file (`{stem}.synctex.gz`) from the disk, as forward
// and inverse search do: the gzip reader, its size limit and the SyncTeX reader behind it. The
// fast gzip reader must give zlib's verdict on every input: the same output, or the same error
// in the same words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "modules/gzip.h"
#include "modules/gzip_large.h"
#include "modules/synctex_native.h"

namespace {

// Small enough to keep each input quick, large enough that a few bytes can exceed it.
constexpr std::size_t kOutputLimit = std::size_t{1} << 20;

void compare_with_zlib(std::string_view input) {
  auto reference = vellora::gunzip(input, kOutputLimit);
  std::string fast;
  // Pieces of a size the input chooses (256 bytes to 128 KiB), so that pieces end anywhere.
  const std::size_t piece_size = std::size_t{256} << (input.empty() ? 0 : static_cast<unsigned char>(input.back()) % 10);
  auto status = vellora::gunzip_large(input, kOutputLimit, piece_size, [&](std::string_view piece) {
    if (piece.empty() || piece.size() > piece_size) vellora::fuzz::finding("a piece of the wrong size");
    fast.append(piece);
  });
  if (reference.ok() != status.ok())
    vellora::fuzz::finding(std::string("zlib ") + (reference.ok() ? "accepts" : "refuses (" + reference.error() + ")") +
                           " what the fast reader " + (status.ok() ? "accepts" : "refuses (" + status.error() + ")"));
  if (!reference.ok() && reference.error() != status.error())
    vellora::fuzz::finding("zlib says \"" + reference.error() + "\", the fast reader \"" + status.error() + "\"");
  if (reference.ok() && *reference != fast) vellora::fuzz::finding("the readers' outputs differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto folder = vellora::fuzz::sandbox() / "synctex";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  compare_with_zlib(input);
  vellora::fuzz::write_bytes(folder / "main.synctex.gz", input);
  auto read = vellora::parse_synctex_file(folder / "main.pdf");
  if (read) (void)read->pages.size();
  return 0;
}
