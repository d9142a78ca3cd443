// How long finding a folder's main file takes: on heads that open a braced argument and never
// close it (64 KiB of "\input{" per file), on heads that bring in thousands of missing files, on
// a manual-shaped folder of a root, its settings files, chapters and figures, and the head reader
// alone on one such file and on a chapter.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/project.h"
#include "modules/document_head.h"

namespace fs = std::filesystem;
using namespace vellora;

namespace {

std::string repeated(const std::string& piece, std::size_t size) {
  std::string text;
  while (text.size() < size) text += piece;
  text.resize(size);
  return text;
}

struct Folder {
  fs::path root;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "vellora-main-file-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(root); }
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << text;
  }
};

const std::string kUnclosedInputs = repeated("\\input{", kDocumentHeadBytes);

// A paragraph of a chapter, with the commands a head reader meets in prose.
std::string chapter_text() {
  const std::string paragraph =
      "\\section{Results}\\label{sec:r} The values in Table~\\ref{t} follow \\cite{k} and \\emph{grow}: "
      "$a_{i+1} = \\frac{a_i}{2}$, see \\verb|\\input| and \\begin{itemize}\\item one\\end{itemize}\n"
      "\\begin{lstlisting}\n\\documentclass{article}\n\\end{lstlisting}\n";
  return repeated(paragraph, kDocumentHeadBytes);
}

void BM_FindMainFileUnclosedInputs(benchmark::State& state) {
  Folder folder;
  for (int i = 0; i < state.range(0); ++i) folder.write("part" + std::to_string(i) + ".tex", kUnclosedInputs);
  for (auto _ : state) benchmark::DoNotOptimize(find_main_file(folder.root));
}
BENCHMARK(BM_FindMainFileUnclosedInputs)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// Each file brings in thousands of files that are not there.
void BM_FindMainFileManyInputs(benchmark::State& state) {
  Folder folder;
  for (int i = 0; i < state.range(0); ++i) {
    std::string text;
    for (int k = 0; text.size() < kDocumentHeadBytes; ++k) text += "\\input{p" + std::to_string(i) + "-" + std::to_string(k) + "}";
    folder.write("part" + std::to_string(i) + ".tex", text);
  }
  for (auto _ : state) benchmark::DoNotOptimize(find_main_file(folder.root));
}
BENCHMARK(BM_FindMainFileManyInputs)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_FindMainFileManual(benchmark::State& state) {
  Folder folder;
  std::string body = "\\begin{document}\n";
  for (int i = 0; i < 200; ++i) {
    const std::string name = "chapter" + std::to_string(i);
    body += "\\include{" + name + "}\n";
    folder.write(name + ".tex", chapter_text());
  }
  for (int i = 0; i < 50; ++i) {
    const std::string name = "figure" + std::to_string(i);
    body += "\\includegraphics{" + name + ".pdf}\n";
    folder.write(name + ".tex", "\\documentclass{standalone}\n\\begin{document}\nx\n\\end{document}\n");
    folder.write(name + ".pdf", "%PDF-1.5\n");
  }
  folder.write("manual.tex", "\\pdfcompresslevel=9\n\\documentclass{book}\n\\input{config/settings}\n");
  folder.write("config/settings.tex", "\\usepackage{graphicx}\n\\input{config/body}\n");
  folder.write("config/body.tex", body + "\\end{document}\n");
  std::string chosen;
  for (auto _ : state) {
    auto found = find_main_file(folder.root);
    chosen = found && *found ? **found : "none";
  }
  state.SetLabel("chose " + chosen);
}
BENCHMARK(BM_FindMainFileManual)->Unit(benchmark::kMillisecond);

void BM_ReadHeadUnclosedInputs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_document_head(kUnclosedInputs));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kUnclosedInputs.size()));
}
BENCHMARK(BM_ReadHeadUnclosedInputs)->Unit(benchmark::kMillisecond);

void BM_ReadHeadChapter(benchmark::State& state) {
  const std::string text = chapter_text();
  for (auto _ : state) benchmark::DoNotOptimize(read_document_head(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadHeadChapter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
