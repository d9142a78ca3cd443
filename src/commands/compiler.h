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
#include "platform/process.h"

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
  bool success = false;                  // a whole PDF was written by this run and no error was found
  std::optional<std::string> outputPdf;  // display path of that PDF; none for one cut short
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

// The error of a build whose PDF at `pdf` stops short of the end every PDF has, or none: an
// engine that runs out of disk while writing it may still exit as if it had written it whole. A
// file that cannot be read is left for the preview to report.
std::optional<Diagnostic> cut_pdf_error(const std::filesystem::path& pdf);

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
  // How long one version query (or the SyncTeX program's probe) may take before it is stopped.
  std::chrono::milliseconds probe_limit = platform::kToolTimeLimit;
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

// A compilation that has passed the command's checks and holds the state's cancel flag. The flag
// goes away with the last copy of this record, whatever becomes of the run.
struct PreparedCompile {
  std::filesystem::path root;  // the open project's, for the problems in files outside it
  std::filesystem::path source;
  std::optional<std::filesystem::path> output_dir;
  CompileOptions options;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<void> holds_flag;  // clears the state's flag when released
};

// The quick first half of the command: resolves the paths in the open project and installs the
// cancel flag, refusing a second compilation. It runs in order with `cancel_compile` (both on the
// serial command thread), so a cancel sent right after a compile always finds the flag.
Result<PreparedCompile> prepare_compile(ProjectScope& scope, CompileState& state, const std::string& source_path,
                                        const CompileOptions& options);
// The second half: runs the worker on the blocking pool and then releases the flag.
Result<CompileResult> run_prepared_compile(PreparedCompile prepared, Runtime& runtime, const EngineSearch& search = {});

// Both halves on the caller's thread.
Result<CompileResult> compile_document(ProjectScope& scope, CompileState& state, Runtime& runtime,
                                       const std::string& source_path, const CompileOptions& options,
                                       const EngineSearch& search = {});

// --- installation --------------------------------------------------------------------------

struct EngineInfo {
  std::string name;
  std::string executable;
  bool available = false;
  std::optional<std::string> version;
  std::optional<std::string> reason;  // why an engine is not available, when we know
};

struct LatexInstallation {
  std::vector<EngineInfo> engines;
  std::optional<std::string> miktexPath;  // the folder holding the pdflatex found along PATH
  bool synctexAvailable = false;
};

// The probes run at the same time, each bounded by `search.probe_limit`: an engine that does not
// answer in time is stopped and counts as unavailable.
LatexInstallation detect_latex_installation(const EngineSearch& search = {});
// The engines of the installation, in menu order.
std::vector<EngineInfo> get_compilers(const EngineSearch& search = {});

}  // namespace vellora
