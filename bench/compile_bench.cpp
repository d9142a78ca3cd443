// Figures of the compilation path: log parsing throughput on the real log of a large document
// and on crafted worst cases, the time compile_document adds to the engine's own run, and how
// fast a cancel takes the engine's process tree down.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "commands/compiler.h"
#include "lib/states.h"
#include "modules/scope.h"
#include "modules/texlog.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace vellora;
using Clock = std::chrono::steady_clock;

namespace {

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

fs::path work_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "vellora-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

// A large book: 300 chapters in their own files, each with sections, cross-references to
// labels that do not exist, citations, overfull and underfull lines and a font substitution,
// as a long thesis in progress produces them. Its console log is several megabytes.
const std::string& large_document_log() {
  static const std::string log = [] {
    fs::path dir = work_dir() / "book";
    std::string main = "\\documentclass{book}\n\\usepackage[T1]{fontenc}\n\\usepackage{lipsum}\n\\begin{document}\n";
    for (int c = 0; c < 300; ++c) {
      std::string name = "chapters/ch" + std::to_string(c);
      main += "\\include{" + name + "}\n";
      std::string body = "\\chapter{Chapter " + std::to_string(c) + "}\n";
      for (int s = 0; s < 12; ++s) {
        body += "\\section{Section " + std::to_string(s) + "}\\label{sec:" + std::to_string(c) + "-" + std::to_string(s) + "}\n";
        body += "\\lipsum[" + std::to_string(s + 1) + "] See \\ref{missing:" + std::to_string(s) + "} and \\cite{key" +
                std::to_string(s) + "}.\n\n";
        body += "\\noindent\\hbox to 2cm{Averyveryverylongwordthatcannotbebroken" + std::to_string(s) + "}\n\n";
        body += "\\parbox{1.5cm}{Incomprehensibilities notwithstanding characteristically}\n\n";
        body += "{\\fontshape{xyz}\\selectfont shape}\n\n";
      }
      write_file(dir / (name + ".tex"), body);
    }
    main += "\\end{document}\n";
    write_file(dir / "book.tex", main);
    auto run = platform::run_captured("pdflatex", {"-interaction=nonstopmode", "-file-line-error", "book.tex"}, dir,
                                      {{"max_print_line", "10000"}});
    if (!run) {
      std::fprintf(stderr, "pdflatex could not be run: %s\n", run.error().c_str());
      std::abort();
    }
    return run->stdout_text;
  }();
  return log;
}

void BM_ParseLargeLog(benchmark::State& state) {
  const std::string& log = large_document_log();
  init_log_patterns();
  size_t found = 0;
  for (auto _ : state) {
    auto diagnostics = parse_tex_log(log);
    found = diagnostics.size();
    benchmark::DoNotOptimize(diagnostics.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
  state.counters["log_MB"] = static_cast<double>(log.size()) / 1e6;
  state.counters["diagnostics"] = static_cast<double>(found);
}
BENCHMARK(BM_ParseLargeLog)->Unit(benchmark::kMillisecond);

// Crafted worst cases: shapes whose parsing time once grew with the square of their size. Each
// runs at several sizes and Google Benchmark fits the growth; every family should read "N".
using LogShape = std::string (*)(size_t bytes);

// A name that may hold spaces, read to the end of a long line: "(/", "(./" or "(C:/", then spaces.
template <const char* Opening>
std::string name_with_spaces(size_t bytes) {
  return "(./main.tex " + std::string(Opening) + std::string(bytes, ' ') + "\nLaTeX Warning: w\n";
}
constexpr char kRoot[] = "(/", kDot[] = "(./", kDrive[] = "(C:/";

// Half the log parentheses that open no file, then warnings, each of which names the current file.
std::string parentheses_then_warnings(size_t bytes) {
  std::string log = "(./main.tex" + std::string(bytes / 2, '(') + "\n";
  while (log.size() < bytes) log += "LaTeX Warning: Reference `x' on page 1 undefined on input line 1.\n";
  return log;
}

// Lines that the file-line pattern must reject late: dots and an extension before a colon that
// no line number follows.
std::string dotted_names_before_colon(size_t bytes) {
  std::string line = "a";
  while (line.size() < 4000) line += ".tex";
  line += ": no number\n";
  std::string log;
  while (log.size() < bytes) log += line;
  return log;
}

// One long box line with many closing parentheses, each a place the box pattern tries its endings.
std::string box_line_with_many_endings(size_t bytes) {
  std::string log = "Overfull \\hbox (";
  while (log.size() < bytes) log += ") in paragraph at lines 1";
  return log + "--2\n";
}

// A warning whose continuation lines mention the input line many times without a number.
std::string warning_with_input_line_words(size_t bytes) {
  std::string log = "LaTeX Warning: start\n";
  while (log.size() < bytes) log += "on input line on input line on input line on input line\n";
  return log + "on input line 7.\n";
}

void BM_ParseCraftedLog(benchmark::State& state, LogShape shape) {
  const std::string log = shape(static_cast<size_t>(state.range(0)));
  init_log_patterns();
  for (auto _ : state) {
    auto diagnostics = parse_tex_log(log);
    benchmark::DoNotOptimize(diagnostics.data());
  }
  state.SetComplexityN(static_cast<int64_t>(log.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
}
#define CRAFTED_LOG(name, shape) \
  BENCHMARK_CAPTURE(BM_ParseCraftedLog, name, shape)->RangeMultiplier(4)->Range(1 << 14, 1 << 22)->Complexity()->Unit(benchmark::kMillisecond)
CRAFTED_LOG(root_path_spaces, name_with_spaces<kRoot>);
CRAFTED_LOG(relative_path_spaces, name_with_spaces<kDot>);
CRAFTED_LOG(drive_path_spaces, name_with_spaces<kDrive>);
CRAFTED_LOG(parentheses_then_warnings, parentheses_then_warnings);
CRAFTED_LOG(dotted_names_before_colon, dotted_names_before_colon);
CRAFTED_LOG(box_line_with_many_endings, box_line_with_many_endings);
CRAFTED_LOG(warning_with_input_line_words, warning_with_input_line_words);

// A real ten-line document that writes a hundred lines of a name with spaces (each just under
// max_print_line) with \typeout, compiled by compile_document as the program compiles it. The
// figure is parsing the log it answers; compile_document_ms is the whole command, parse included.
const char* kTypeoutDocument =
    "\\documentclass{article}\n"
    "\\def\\ten{a a a a a }\\edef\\hundred{\\ten\\ten\\ten\\ten\\ten\\ten\\ten\\ten\\ten\\ten}\n"
    "\\edef\\thousand{\\hundred\\hundred\\hundred\\hundred\\hundred\\hundred\\hundred\\hundred\\hundred\\hundred}\n"
    "\\edef\\many{\\thousand\\thousand\\thousand\\thousand\\thousand\\thousand\\thousand\\thousand\\thousand\n"
    "  \\hundred\\hundred\\hundred\\hundred\\hundred\\hundred\\hundred\\hundred\\hundred}\n"
    "\\newcount\\n\n"
    "\\begin{document}\n"
    "\\loop\\typeout{(/\\many}\\advance\\n by 1 \\ifnum\\n<100 \\repeat\n"
    "Text.\n"
    "\\end{document}\n";

// Opens `dir`, holding `main.tex` with `text`, as the project of `app`; answers the options the
// interface compiles with on F5.
CompileOptions open_one_file_project(AppState& app, const fs::path& dir, const char* text) {
  write_file(dir / "main.tex", text);
  if (!set_root(app.scope, dir.string())) std::abort();
  CompileOptions options;
  options.engine = "pdflatex";
  options.synctex = true;
  options.interactionMode = "nonstop";
  return options;
}

void BM_ParseTypeoutDocumentLog(benchmark::State& state) {
  AppState app;
  const CompileOptions options = open_one_file_project(app, work_dir() / "typeout", kTypeoutDocument);
  auto t0 = Clock::now();
  auto result = compile_document(app.scope, app.compile, app.runtime, "main.tex", options);
  auto t1 = Clock::now();
  app.runtime.join();
  if (!result || !result->success) {
    state.SkipWithError("compilation failed");
    return;
  }
  const std::string& log = result->log;
  for (auto _ : state) {
    auto diagnostics = parse_tex_log(log);
    benchmark::DoNotOptimize(diagnostics.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
  state.counters["log_MB"] = static_cast<double>(log.size()) / 1e6;
  state.counters["compile_document_ms"] = std::chrono::duration<double>(t1 - t0).count() * 1e3;
}
BENCHMARK(BM_ParseTypeoutDocumentLog)->Unit(benchmark::kMillisecond);

const char* kSmallDocument =
    "\\documentclass{article}\n\\begin{document}\nHello \\LaTeX{} world. See \\ref{nowhere}.\n\\end{document}\n";

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration runs the engine once directly (its own run) and once through compile_document
// (resolving, the running check, the blocking pool, the poll loop, the readers, the log parser,
// the file-name rewrite). The manual time is the difference; the median difference is the figure
// to read on a busy machine, where single engine runs vary by far more than the overhead.
void BM_CompileOverhead(benchmark::State& state) {
  fs::path dir = work_dir() / "small";
  AppState app;
  const CompileOptions options = open_one_file_project(app, dir, kSmallDocument);
  const std::vector<std::string> args{"-interaction=nonstopmode", "-file-line-error", "-synctex=1", "main.tex"};
  std::vector<double> engine, compile, overhead;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto direct = platform::run_captured("pdflatex", args, dir, {{"max_print_line", "10000"}});
    auto t1 = Clock::now();
    auto result = compile_document(app.scope, app.compile, app.runtime, "main.tex", options);
    auto t2 = Clock::now();
    if (!direct || !result || !result->success) state.SkipWithError("compilation failed");
    engine.push_back(std::chrono::duration<double>(t1 - t0).count() * 1e3);
    compile.push_back(std::chrono::duration<double>(t2 - t1).count() * 1e3);
    overhead.push_back(compile.back() - engine.back());
    state.SetIterationTime(std::max(0.0, overhead.back() / 1e3));
  }
  state.counters["engine_median_ms"] = median(engine);
  state.counters["compile_document_median_ms"] = median(compile);
  state.counters["overhead_median_ms"] = median(overhead);
  app.runtime.join();
}
BENCHMARK(BM_CompileOverhead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The same comparison with a stand-in engine that prints the real console log of that document
// and exits: the engine's own run is then about a millisecond, so what remains is what
// compile_document adds (spawning by PATH, the poll loop, the readers, parsing, file checks).
void BM_CompileOverheadStandIn(benchmark::State& state) {
  fs::path dir = work_dir() / "standin";
  write_file(dir / "main.tex", kSmallDocument);
  auto real = platform::run_captured("pdflatex", {"-interaction=nonstopmode", "-file-line-error", "main.tex"}, dir,
                                     {{"max_print_line", "10000"}});
  if (!real) std::abort();
  write_file(dir / "console.log", real->stdout_text);
  write_file(dir / "bin" / "pdflatex", "#!/bin/sh\ncat " + (dir / "console.log").string() + "\n");
  fs::permissions(dir / "bin" / "pdflatex", fs::perms::owner_all);
  const std::string path = (dir / "bin").string() + ":/usr/bin:/bin";
  AppState app;
  if (!set_root(app.scope, dir.string())) std::abort();
  CompileOptions options;
  options.engine = "pdflatex";
  options.interactionMode = "nonstop";
  const std::vector<std::string> args{"-interaction=nonstopmode", "-file-line-error", "main.tex"};
  std::vector<double> engine, compile, overhead;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto direct = platform::run_captured("pdflatex", args, dir, {{"max_print_line", "10000"}}, path);
    auto t1 = Clock::now();
    auto result = compile_document(app.scope, app.compile, app.runtime, "main.tex", options, EngineSearch{path});
    auto t2 = Clock::now();
    if (!direct || !result || result->diagnostics.empty()) state.SkipWithError("stand-in run failed");
    engine.push_back(std::chrono::duration<double>(t1 - t0).count() * 1e3);
    compile.push_back(std::chrono::duration<double>(t2 - t1).count() * 1e3);
    overhead.push_back(compile.back() - engine.back());
    state.SetIterationTime(std::max(0.0, overhead.back() / 1e3));
  }
  state.counters["engine_median_ms"] = median(engine);
  state.counters["compile_document_median_ms"] = median(compile);
  state.counters["overhead_median_ms"] = median(overhead);
  app.runtime.join();
}
BENCHMARK(BM_CompileOverheadStandIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Processes whose working folder is `folder`.
int processes_in(const fs::path& folder) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    auto cwd = fs::read_symlink(entry.path() / "cwd", ec);
    if (!ec && cwd == folder) ++count;
  }
  return count;
}

// From cancel_compile to the moment no process of the run is left (the engine runs an endless
// macro loop in its own folder).
void BM_CancelLatency(benchmark::State& state) {
  fs::path dir = work_dir() / "endless";
  write_file(dir / "main.tex", "\\documentclass{article}\n\\begin{document}\n\\def\\loop{\\loop}\\loop\n\\end{document}\n");
  AppState app;
  if (!set_root(app.scope, dir.string())) std::abort();
  CompileOptions options;
  options.engine = "pdflatex";
  options.interactionMode = "nonstop";
  double answered_total = 0;
  for (auto _ : state) {
    auto pending = std::async(std::launch::async,
                              [&] { return compile_document(app.scope, app.compile, app.runtime, "main.tex", options); });
    while (processes_in(dir) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto t0 = Clock::now();
    cancel_compile(app.compile);
    while (processes_in(dir) > 0) std::this_thread::yield();
    auto gone = Clock::now();
    auto result = pending.get();
    auto answered = Clock::now();
    if (!result || !result->cancelled) state.SkipWithError("not cancelled");
    state.SetIterationTime(std::chrono::duration<double>(gone - t0).count());
    answered_total += std::chrono::duration<double>(answered - t0).count();
  }
  state.counters["until_answer_ms"] = answered_total / static_cast<double>(state.iterations()) * 1e3;
  app.runtime.join();
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(work_dir(), ec);
  return 0;
}
