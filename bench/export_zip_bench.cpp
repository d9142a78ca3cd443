// Building a project archive: a generated project of LaTeX-like text (50 MiB in 200 files) and
// one of many small files, archived in memory as the export command does.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "commands/export.h"

namespace fs = std::filesystem;

namespace {

// Creates a new temporary folder and fills it with `files` text files spread over ten subfolders,
// part0 to part9. The fixed seed 7 makes every run write the same words, so archive sizes can be
// compared between runs.
fs::path make_project(int files, std::size_t bytes_per_file) {
  std::string pattern = (fs::temp_directory_path() / "vellora-bench-XXXXXX").string();
  fs::path root = ::mkdtemp(pattern.data());
  std::mt19937 random(7);
  std::vector<std::string> words;
  // A vocabulary of 5000 lowercase words; 2 + random() % 8 gives lengths from 2 to 9 letters.
  for (int i = 0; i < 5000; ++i) {
    std::string w(2 + random() % 8, 'a');
    for (char& c : w) c = static_cast<char>('a' + random() % 26);
    words.push_back(w);
  }
  for (int i = 0; i < files; ++i) {
    fs::path file = root / ("part" + std::to_string(i % 10)) / ("ch" + std::to_string(i) + ".tex");
    fs::create_directories(file.parent_path());
    std::string text;
    while (text.size() < bytes_per_file) text += words[random() % words.size()] + (random() % 12 ? " " : "\n");
    std::ofstream(file, std::ios::binary) << text;
  }
  return root;
}

// The project is built once, outside the timed loop. `archive` keeps the size of the last archive
// that was built.
void run(benchmark::State& state, int files, std::size_t bytes_per_file) {
  const fs::path root = make_project(files, bytes_per_file);
  std::size_t archive = 0;
  for (auto _ : state) {
    auto bytes = vellora::build_project_zip(root);
    if (!bytes) state.SkipWithError(bytes.error().c_str());
    else archive = bytes->size();
  }
  // Counts the requested text size, not the bytes on disk: 200 × 256 KiB is 50 MiB per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * files * static_cast<int64_t>(bytes_per_file));
  state.counters["archive_MiB"] = static_cast<double>(archive) / (1 << 20);
  fs::remove_all(root);
}

void BM_ZipLargeProject(benchmark::State& state) { run(state, 200, 256 * 1024); }
void BM_ZipManySmallFiles(benchmark::State& state) { run(state, 5000, 2 * 1024); }

}  // namespace

BENCHMARK(BM_ZipLargeProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZipManySmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
