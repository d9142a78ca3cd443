#pragma once
// Compiling a LaTeX source of the open project with a TeX engine of this machine, one
// compilation at a time, with a time-out and cancellation; and finding out which engines exist.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "commands/compile_state.h"
#include "modules/texlog.h"

namespace vellora {

struct ProjectScope;
class Runtime;

struct CompileError {
  std::optional<std::string> file;
  std::optional<std::uint32_t> line;
  std::string message;

  bool operator==(const CompileError&) const = default;
};

// The outcome of a local or remote compilation.
struct CompileResult {
  bool success = false;                  // a PDF was written by this run and no error was found
  std::optional<std::string> outputPdf;  // display path of that PDF
  std::string log;                       // the whole log, with the lines the producer appended
  std::vector<CompileError> errors;      // the error diagnostics, in order
  std::vector<std::string> warnings;     // the messages of the warning diagnostics, in order
  std::vector<Diagnostic> diagnostics;   // every diagnostic, in log order
  bool cancelled = false;
  bool timedOut = false;
  std::uint64_t durationMs = 0;
};

// Fills `errors`, `warnings` and `success` from `diagnostics` and `outputPdf`; call it after
// every rewrite of the diagnostics' file names.
void derive_errors_and_warnings(CompileResult& result);

struct CompileOptions {
  std::string engine;
  std::optional<std::string> outputDirectory;
  bool synctex = false;
  std::string interactionMode;
  std::optional<std::uint64_t> timeoutSecs;
};

inline constexpr std::uint64_t kDefaultTimeoutSecs = 120;

// Where the program search happens; tests give a PATH of stand-in engines.
struct EngineSearch {
  std::optional<std::string> path;  // none: this process's PATH
};

// How much of the engine's output a run keeps in memory; the rest is read and dropped.
struct LogLimits {
  std::size_t stdout_head = std::size_t(16) << 20;
  std::size_t stdout_tail = std::size_t(1) << 20;
  std::size_t stderr_head = std::size_t(1) << 20;
  std::size_t stderr_tail = std::size_t(256) << 10;
};

// The blocking worker: runs the engine on `source` and answers its result.
Result<CompileResult> run_compilation(const std::filesystem::path& source,
                                      const std::optional<std::filesystem::path>& output_dir,
                                      const CompileOptions& options, const std::shared_ptr<std::atomic<bool>>& cancel,
                                      const EngineSearch& search = {}, const LogLimits& limits = {});

// The command: resolves the paths in the open project, refuses a second compilation, runs the
// worker on the blocking pool.
Result<CompileResult> compile_document(ProjectScope& scope, CompileState& state, Runtime& runtime,
                                       const std::string& source_path, const CompileOptions& options,
                                       const EngineSearch& search = {});

// --- installation --------------------------------------------------------------------------

struct EngineInfo {
  std::string name;
  std::string executable;
  bool available = false;
  std::optional<std::string> version;
};

struct LatexInstallation {
  std::vector<EngineInfo> engines;
  std::optional<std::string> miktexPath;  // the folder holding the pdflatex found along PATH
  bool synctexAvailable = false;
};

LatexInstallation detect_latex_installation(const EngineSearch& search = {});
// The engines of the installation, in menu order.
std::vector<EngineInfo> get_compilers(const EngineSearch& search = {});

}  // namespace vellora
