// How long the explorer's folder listing and the completion file listing take on large projects.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/project.h"

namespace fs = std::filesystem;
using namespace vellora;

namespace {

// A temporary project of `folders` folders with `per_folder` files each, names mixing case,
// accents and Arabic so the case-insensitive order has real work to do.
struct Tree {
  fs::path root;
  Tree(int folders, int per_folder) {
    std::string pattern = (fs::temp_directory_path() / "vellora-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    const char* const stems[] = {"Chapter", "figure", "\xC3\x89tude", "\xD9\x81\xD8\xB5\xD9\x84", "notes", "Annexe"};
    for (int d = 0; d < folders; ++d) {
      const fs::path dir = d == 0 ? root : root / ("part" + std::to_string(d));
      fs::create_directories(dir);
      for (int i = 0; i < per_folder; ++i)
        std::ofstream(dir / (std::string(stems[i % 6]) + std::to_string(i) + (i % 3 ? ".tex" : ".PNG"))).put('x');
    }
  }
  ~Tree() { fs::remove_all(root); }
};

void BM_ListProjectFilesComplete(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)), 100);
  for (auto _ : state) benchmark::DoNotOptimize(list_project_files(tree.root));
}
BENCHMARK(BM_ListProjectFilesComplete)->Arg(10)->Arg(49)->Unit(benchmark::kMillisecond);

void BM_ListProjectFilesCapped(benchmark::State& state) {
  Tree tree(200, 100);  // 20,000 files: the walk stops at 5,000
  for (auto _ : state) benchmark::DoNotOptimize(list_project_files(tree.root));
}
BENCHMARK(BM_ListProjectFilesCapped)->Unit(benchmark::kMillisecond);

void BM_ListDirectory(benchmark::State& state) {
  Tree tree(1, static_cast<int>(state.range(0)));
  ProjectScope scope;
  if (!set_root(scope, tree.root.string())) state.SkipWithError("cannot open the project");
  for (auto _ : state) benchmark::DoNotOptimize(list_directory(scope, ""));
}
BENCHMARK(BM_ListDirectory)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
