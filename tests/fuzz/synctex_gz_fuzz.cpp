// Fuzz target: reading a compressed SyncTeX file (`{stem}.synctex.gz`) from the disk, as forward
// and inverse search do: the gzip reader, its size limit and the SyncTeX reader behind it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "modules/synctex_native.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto folder = vellora::fuzz::sandbox() / "synctex";
  vellora::fuzz::write_bytes(folder / "main.synctex.gz", std::string_view(reinterpret_cast<const char*>(data), size));
  auto read = vellora::parse_synctex_file(folder / "main.pdf");
  if (read) (void)read->pages.size();
  return 0;
}
