// Times our reader on a compressed SyncTeX file that holds more text than it reads
// (kMaxSyncTexBytes) while its trailer announces far less: a compiled document's text repeated
// past the limit in one gzip member, whose trailer gives the size of one copy. The reader refuses
// it once the limit is reached; beside its time is that of inflating up to the limit once.
//   vellora_synctex_limit_bench <document.synctex.gz> <rounds>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "modules/gzip.h"
#include "modules/gzip_large.h"
#include "modules/synctex_native.h"
#include "modules/synctex_search.h"
#include "support/repeated_gzip.h"

using namespace vellora;
namespace fs = std::filesystem;

namespace {

void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

double cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Times {
  double wall_ms, cpu_ms;
};

// Median wall and processor times of `rounds` runs.
Times median_times(int rounds, const std::function<void()>& run) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_ms();
    run();
    cpu.push_back(cpu_ms() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: vellora_synctex_limit_bench <document.synctex.gz> <rounds>");
  const int rounds = std::max(1, std::atoi(argv[2]));
  std::ifstream in(argv[1], std::ios::binary);
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto text = gunzip(document, kMaxSyncTexBytes);
  if (!text) fail(text.error());

  const std::size_t copies = kMaxSyncTexBytes / text->size() + 2;
  const std::string member =
      test::repeated_member(*text, {.copies = copies, .announced = static_cast<std::uint32_t>(text->size())});
  const fs::path dir = fs::temp_directory_path() / ("vellora-limit-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path pdf = dir / "main.pdf";
  std::ofstream(fs::path(pdf).replace_extension("synctex.gz"), std::ios::binary) << member;
  std::printf("%zu copies of %.1f MB of text (%.1f MB in all, the trailer announces %.1f MB); %.1f MB compressed\n",
              copies, text->size() / 1e6, copies * text->size() / 1e6, text->size() / 1e6, member.size() / 1e6);

  std::string error;
  const Times reader = median_times(rounds, [&] {
    auto read = parse_synctex_file(pdf, inverse_search_needs(1));
    error = read ? "read" : read.error();
  });
  std::printf("%-44s %8.0f ms, %8.0f ms of processor time   (%s)\n", "our reader, a first search", reader.wall_ms,
              reader.cpu_ms, error.c_str());
  const auto inflating = [&](const char* label, const std::function<Status()>& run) {
    const Times times = median_times(rounds, [&] { (void)run(); });
    std::printf("%-44s %8.0f ms, %8.0f ms of processor time\n", label, times.wall_ms, times.cpu_ms);
  };
  const auto nothing = [](std::string_view) {};
  inflating("inflating up to the limit once (zlib)",
            [&] { return gunzip_pieces(member, kMaxSyncTexBytes, std::size_t{1} << 18, nothing); });
  inflating("inflating up to the limit once (fast)",
            [&] { return gunzip_large(member, kMaxSyncTexBytes, std::size_t{1} << 18, nothing); });
  fs::remove_all(dir);
  return 0;
}
