// Single SyncTeX searches through the commands, as the program runs them (the `synctex` program
// first, our reader when the program cannot answer), one after another in one process that keeps
// the commands' state between them, as the program does. For each search: its wall time, the
// processor time and the peak memory of this process during that search alone (its high-water
// mark is reset before each), and the processor time and peak memory of the `synctex` program
// when the search ran it (the largest of its runs so far). The source compiles against earlier builds too, so that
// bench/synctex_memory.sh can run it beside the build of main.
//   vellora_synctex_query_bench <pdf> [--without-program] (forward <source> <line> | inverse <page> <x> <y>)...
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/synctex.h"
#include "modules/scope.h"

using namespace vellora;
namespace fs = std::filesystem;

namespace {

void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

double cpu_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Processor time of the children waited for so far, and the largest peak memory among them.
struct Children {
  double cpu_ms;
  double peak_mb;
};
Children children() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return {ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The kernel's high-water mark of this process's resident memory, and its reset.
double peak_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}
void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: vellora_synctex_query_bench <pdf> [--without-program] (forward <source> <line> | inverse <page> <x> <y>)...");
  const fs::path pdf = fs::absolute(argv[1]).lexically_normal();
  int i = 2;
  if (std::string(argv[i]) == "--without-program") {
    // The program is looked up along this process's PATH: a folder without it.
    const fs::path empty = fs::temp_directory_path() / ("vellora-no-synctex-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    setenv("PATH", empty.c_str(), 1);
    ++i;
  }
  ProjectScope scope;
  if (!set_root(scope, pdf.parent_path().string())) fail("cannot open the folder of " + pdf.string());
  SyncTexState state;

  for (; i < argc;) {
    const std::string kind = argv[i];
    std::string label, answer;
    reset_peak();
    const Children before = children();
    const double cpu_start = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    if (kind == "forward" && i + 2 < argc) {
      label = "forward " + std::string(argv[i + 1]) + ":" + argv[i + 2];
      auto boxes = synctex_forward(scope, state, pdf.filename().string(), argv[i + 1],
                                   static_cast<std::uint32_t>(std::atoi(argv[i + 2])), std::nullopt);
      answer = !boxes ? boxes.error()
                      : boxes->empty() ? "nothing" : "page " + std::to_string(boxes->front().page) + ", " +
                                                         std::to_string(boxes->size()) + " boxes";
      i += 3;
    } else if (kind == "inverse" && i + 3 < argc) {
      label = "inverse " + std::string(argv[i + 1]) + ":" + argv[i + 2] + ":" + argv[i + 3];
      auto found = synctex_inverse(scope, state, pdf.filename().string(), static_cast<std::uint32_t>(std::atoi(argv[i + 1])),
                                   std::atof(argv[i + 2]), std::atof(argv[i + 3]));
      answer = !found ? found.error() : !*found ? "nothing" : fs::path((*found)->file).filename().string() + ":" +
                                                               std::to_string((*found)->line);
      i += 4;
    } else {
      fail("bad query at argument " + std::to_string(i));
    }
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    const Children after = children();
    // The program's peak is the largest of its runs so far: shown for a search that ran it.
    const double program_ms = after.cpu_ms - before.cpu_ms;
    std::printf("%-26s %8.0f ms  ours: %7.0f ms cpu, peak %6.0f MB   program: %6.0f ms cpu, peak %5.0f MB   %s\n",
                label.c_str(), wall, cpu, peak_mb(), program_ms, program_ms > 0 ? after.peak_mb : 0.0, answer.c_str());
  }
  return 0;
}
