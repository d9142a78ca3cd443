#include "commands/compiler.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "base/os_error.h"
#include "base/runtime.h"
#include "base/utf8.h"
#include "commands/problem_places.h"
#include "modules/scope.h"
#include "platform/files.h"
#include "platform/process.h"

namespace vellora {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

void derive_errors_and_warnings(CompileResult& result) {
  result.errors.clear();
  result.warnings.clear();
  for (const auto& d : result.diagnostics) {
    if (d.severity == Severity::Error) result.errors.push_back(CompileError{d.file, d.line, d.message});
    else if (d.severity == Severity::Warning) result.warnings.push_back(d.message);
  }
  result.success = result.outputPdf.has_value() && result.errors.empty();
}

namespace {

constexpr auto kPollInterval = 50ms;

std::string decimal(std::uint64_t value) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return std::string(buf, end);
}

bool is_supported_engine(const std::string& engine) {
  return engine == "pdflatex" || engine == "xelatex" || engine == "lualatex";
}

bool is_existing_file(const fs::path& path) {
  auto info = platform::entry_info(path, platform::Links::Follow);
  return info && info->kind == platform::EntryKind::File;
}

std::optional<platform::FileTime> file_modified_time(const fs::path& path) {
  auto info = platform::entry_info(path, platform::Links::Follow);
  if (!info) return std::nullopt;
  return info->modified;
}

// Equal component by component, so "a/b/" and "a/b" are the same folder.
bool same_path(const fs::path& a, const fs::path& b) {
  auto ia = a.begin(), ib = b.begin();
  auto skip = [](fs::path::iterator& it, const fs::path::iterator& end) {
    while (it != end && it->empty()) ++it;
  };
  while (true) {
    skip(ia, a.end());
    skip(ib, b.end());
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (*ia != *ib) return false;
    ++ia;
    ++ib;
  }
}

bool is_miktex_engine(const fs::path& executable) {
  std::string text = sanitize_utf8(executable.native());
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.find("miktex") != std::string::npos;
}

const char* interaction_argument(const std::string& mode) {
  if (mode == "batch") return "-interaction=batchmode";
  if (mode == "scroll") return "-interaction=scrollmode";
  if (mode == "errorstop") return "-interaction=errorstopmode";
  return "-interaction=nonstopmode";
}

// The main file as the engine's last argument. A name beginning with '-' would be read as an
// option and one beginning with '&' as a format name, so those go with a "./" in front (the job
// name stays the same).
std::string main_file_argument(const std::string& name) {
  if (!name.empty() && (name[0] == '-' || name[0] == '&')) return "./" + name;
  return name;
}

// One stream's kept bytes as text, with a note where a part was left out.
std::string stream_text(const platform::CapturedStream& stream) {
  if (stream.omitted == 0) return sanitize_utf8(stream.bytes);
  std::string_view bytes(stream.bytes);
  std::string text = sanitize_utf8(bytes.substr(0, stream.cut));
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += "[Vellora] " + decimal(stream.omitted) + " bytes of output were left out here.\n";
  text += sanitize_utf8(bytes.substr(stream.cut));
  return text;
}

bool is_white(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); });
}

// The file of a diagnostic as a path the interface can open, when it names an existing file
// below the source folder (or an absolute one); else as the log gave it.
std::string usable_file(const std::string& file, const fs::path& source_dir) {
  std::string_view rest(file);
  while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
  fs::path joined = source_dir / fs::path(std::string(rest));
  if (!is_existing_file(joined)) return file;
  if (auto real = platform::real_path(joined)) return display_path(*real);
  return display_path(joined);
}

// Time elapsed since `start` is strictly over `limit_secs`: compared as whole seconds and the
// remainder, so no limit, however large, overflows.
bool is_over(std::chrono::steady_clock::duration elapsed, std::uint64_t limit_secs) {
  if (elapsed.count() < 0) return false;
  auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  auto secs = static_cast<std::uint64_t>(whole.count());
  return secs > limit_secs || (secs == limit_secs && elapsed - whole > std::chrono::steady_clock::duration::zero());
}

std::uint64_t whole_millis(std::chrono::steady_clock::duration elapsed) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The engine that wrote a log, from TeX's banner on its first line: "This is XeTeX, Version...".
std::optional<std::string_view> engine_of_log(std::string_view log) {
  static constexpr std::pair<std::string_view, std::string_view> kBanners[] = {
      {"This is pdfTeX,", "pdflatex"}, {"This is XeTeX,", "xelatex"},
      {"This is LuaTeX,", "lualatex"}, {"This is LuaHBTeX,", "lualatex"}};
  for (const auto& [banner, engine] : kBanners)
    if (log.starts_with(banner)) return engine;
  return std::nullopt;
}

// Up to `count` bytes from where `file` stands; none when a read fails.
std::optional<std::string> read_up_to(platform::ReadableFile& file, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    auto got = platform::read_some(file, bytes.data() + filled, count - filled);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    filled += *got;
  }
  bytes.resize(filled);
  return bytes;
}

// How near its end a PDF's end-of-file marker stands: readers look no further for it.
constexpr std::uint64_t kPdfEndBytes = 1024;

// Whether the PDF at `path` stops short of the end every PDF has (see cut_pdf_error).
bool is_cut_pdf(const fs::path& path) {
  auto file = platform::open_for_reading(path, platform::Links::Follow);
  if (!file) return false;
  const auto head = read_up_to(*file, 5);
  if (!head) return false;
  if (*head != "%PDF-") return true;
  const std::uint64_t size = file->size();
  if (!platform::seek_to(*file, size > kPdfEndBytes ? size - kPdfEndBytes : 0)) return false;
  const auto end = read_up_to(*file, kPdfEndBytes);
  return end && end->find("%%EOF") == std::string::npos;
}

// The files a run writes for the next run of the same document to read back.
constexpr std::string_view kReadBackExtensions[] = {".aux", ".toc", ".lof", ".lot", ".out", ".nav", ".snm", ".vrb"};

// Each engine writes its auxiliary files in its own terms (how it spells characters, what its
// packages record) and another engine can fail on them, so a run with another engine than the
// one that wrote them (its log says which) starts without them, as a first run would. A run
// whose log names no engine we know leaves them alone.
void forget_other_engines_files(const fs::path& out_dir, const std::string& stem, const std::string& engine) {
  auto folder = platform::open_folder_at(out_dir);
  if (!folder) return;
  auto log = platform::open_for_reading(*folder, stem + ".log", platform::Links::Follow);
  if (!log) return;
  const auto writer = engine_of_log(read_up_to(*log, 64).value_or(""));
  if (!writer || *writer == engine) return;
  for (auto extension : kReadBackExtensions) (void)platform::remove_entry(*folder, stem + std::string(extension));
}

// pdfTeX and LuaTeX drop the SyncTeX file without a word when the disk fills while they write it
// (and the one of the run before with it), yet finish the PDF and exit as if all went well. A run
// that wrote its PDF with SyncTeX asked for must leave one beside it, compressed or not.
std::optional<Diagnostic> lost_synctex_warning(const fs::path& out_dir, const std::string& stem) {
  for (const char* extension : {".synctex.gz", ".synctex"})
    if (is_existing_file(out_dir / (stem + extension))) return std::nullopt;
  return Diagnostic{Severity::Warning, std::nullopt, std::nullopt,
                    "The SyncTeX file '" + stem + ".synctex.gz' could not be written (the disk may be full): the PDF "
                    "and the source cannot be linked until a build writes it",
                    std::nullopt};
}

}  // namespace

Result<CompileResult> run_compilation(const fs::path& source, const std::optional<fs::path>& output_dir,
                                      const CompileOptions& options, const std::shared_ptr<std::atomic<bool>>& cancel,
                                      const EngineSearch& search, const LogLimits& limits) {
  if (!is_supported_engine(options.engine)) return err("Unsupported LaTeX engine '" + options.engine + "'");
  if (!is_existing_file(source)) return err("Source file '" + display_path(source.filename()) + "' does not exist");
  const fs::path source_dir = source.parent_path();
  if (source_dir.empty()) return err("Could not determine source directory");
  const std::string file_name = source.filename().string();
  const std::string stem = source.stem().string();
  if (file_name.empty() || stem.empty() || !is_valid_utf8(file_name)) return err("Could not determine source filename");
  // TeX reads a backslash in the name on its command line as the start of a command, whatever
  // comes before it: such a file cannot be named to the engine safely.
  if (file_name.find('\\') != std::string::npos)
    return err("Cannot compile '" + file_name + "': TeX would read the backslash in its name as a command");

  const fs::path out_dir = output_dir ? *output_dir : source_dir;
  const bool separate_output = !same_path(out_dir, source_dir);
  if (separate_output) {
    if (auto made = platform::make_folders(out_dir); !made) return err("Failed to create output directory: " + plain_reason(made.failure()));
  }

  std::vector<std::string> args{interaction_argument(options.interactionMode), "-file-line-error"};
  if (auto found = platform::find_program(options.engine, search.path); found && is_miktex_engine(*found))
    args.emplace_back("-max-print-line=10000");
  if (separate_output) args.push_back("-output-directory=" + out_dir.string());
  if (options.synctex) args.emplace_back("-synctex=1");
  args.push_back(main_file_argument(file_name));

  forget_other_engines_files(out_dir, stem, options.engine);

  const fs::path pdf_path = out_dir / (stem + ".pdf");
  const auto before = file_modified_time(pdf_path);
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t timeout = options.timeoutSecs.value_or(kDefaultTimeoutSecs);

  auto child = platform::spawn_process(
      platform::SpawnRequest{options.engine, args, source_dir, {{"max_print_line", "10000"}}, search.path});
  if (!child) {
    const std::string why = child.failure().os_code == ENOENT ? "it is not installed (it was not found on the PATH)"
                                                              : plain_reason(child.failure());
    return err("Failed to execute " + options.engine + ": " + why);
  }
  platform::OutputDrain drain(child->take_stdout(), child->take_stderr(), {limits.stdout_head, limits.stdout_tail},
                              {limits.stderr_head, limits.stderr_tail});

  bool cancelled = false, timed_out = false;
  while (true) {
    auto exited = child->has_exited();
    if (!exited) {
      child->kill_tree();
      drain.finish(platform::kDrainGrace);
      return std::move(exited).take_error();
    }
    if (*exited) break;
    if (cancel && cancel->load()) {
      cancelled = true;
      break;
    }
    if (is_over(std::chrono::steady_clock::now() - start, timeout)) {
      timed_out = true;
      break;
    }
    child->wait_for_exit_or(kPollInterval);
  }
  // Whether it ended or is being stopped, nothing the engine started may outlive the run.
  child->kill_tree();
  auto outputs = drain.finish(platform::kDrainGrace);

  CompileResult result;
  result.log = stream_text(outputs.out);
  std::string err_text = stream_text(outputs.err);
  if (!is_white(err_text)) {
    result.log += '\n';
    result.log += err_text;
  }
  const std::uint64_t omitted = outputs.out.omitted + outputs.err.omitted;
  if (omitted > 0)
    result.log += "\n[Vellora] The engine's output was too long: " + decimal(omitted) + " bytes were left out of this log.";
  if (cancelled) result.log += "\n[Vellora] Compilation cancelled.";
  else if (timed_out) result.log += "\n[Vellora] Compilation stopped after " + decimal(timeout) + " s (timeout).";

  const auto after = file_modified_time(pdf_path);
  const bool wrote_pdf = after && !cancelled && !timed_out && (!before || *after > *before);
  // A PDF cut short is no output, whatever the engine said of it: the run failed, and says why.
  const auto cut_pdf = wrote_pdf ? cut_pdf_error(pdf_path) : std::nullopt;
  if (wrote_pdf && !cut_pdf) result.outputPdf = display_path(pdf_path);

  result.diagnostics = parse_tex_log(result.log);
  for (auto& d : result.diagnostics)
    if (d.file) d.file = usable_file(*d.file, source_dir);
  if (cut_pdf) result.diagnostics.push_back(*cut_pdf);
  if (result.outputPdf && options.synctex)
    if (auto lost = lost_synctex_warning(out_dir, stem)) result.diagnostics.push_back(*lost);
  derive_errors_and_warnings(result);
  result.cancelled = cancelled;
  result.timedOut = timed_out;
  result.durationMs = whole_millis(std::chrono::steady_clock::now() - start);
  return result;
}

Result<PreparedCompile> prepare_compile(ProjectScope& scope, CompileState& state, const std::string& source_path,
                                        const CompileOptions& options) {
  auto root = current_root(scope);
  if (!root) return std::move(root).take_error();
  auto source = resolve_in_project(*root, source_path);
  if (!source) return std::move(source).take_error();
  std::optional<fs::path> output_dir;
  if (options.outputDirectory) {
    auto resolved = resolve_in_project(*root, *options.outputDirectory);
    if (!resolved) return std::move(resolved).take_error();
    output_dir = std::move(resolved).value();
  }

  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(state.mutex);
    if (state.cancel_flag) return err("A compilation is already running");
    state.cancel_flag = flag;
  }
  // The flag goes away on every way out, a task that never ran included.
  std::shared_ptr<void> holds_flag(nullptr, [&state](void*) {
    std::lock_guard lock(state.mutex);
    state.cancel_flag.reset();
  });
  return PreparedCompile{std::move(root).value(), std::move(source).value(), std::move(output_dir), options,
                         std::move(flag), std::move(holds_flag)};
}

Result<CompileResult> run_prepared_compile(PreparedCompile prepared, Runtime& runtime, const EngineSearch& search) {
  try {
    return runtime.blocking([&] {
      auto result = run_compilation(prepared.source, prepared.output_dir, prepared.options, prepared.cancel, search);
      if (result) mark_files_outside(result->diagnostics, prepared.root, search.path);
      return result;
    });
  } catch (const std::exception& e) {
    return err(std::string("Compilation task failed: ") + e.what());
  } catch (...) {
    return err("Compilation task failed: unknown failure");
  }
}

Result<CompileResult> compile_document(ProjectScope& scope, CompileState& state, Runtime& runtime,
                                       const std::string& source_path, const CompileOptions& options,
                                       const EngineSearch& search) {
  auto prepared = prepare_compile(scope, state, source_path, options);
  if (!prepared) return std::move(prepared).take_error();
  return run_prepared_compile(std::move(prepared).value(), runtime, search);
}

bool cancel_compile(CompileState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.cancel_flag) return false;
  state.cancel_flag->store(true);
  return true;
}

void cancel_compile_and_wait(CompileState& state, std::chrono::milliseconds limit) {
  if (!cancel_compile(state)) return;
  // The compile worker clears the flag once its children are gone.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(state.mutex);
      if (!state.cancel_flag) return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

// --- installation --------------------------------------------------------------------------

namespace {

// One version query, stopped when it takes longer than the search allows.
EngineInfo probe_engine(const char* name, const char* executable, const EngineSearch& search) {
  EngineInfo info{name, executable, false, std::nullopt, std::nullopt};
  if (!platform::find_program(executable, search.path)) {
    info.reason = std::string(executable) + " was not found on PATH";
    return info;
  }
  auto run = platform::run_captured(platform::SpawnRequest{executable, {"--version"}, {}, {}, search.path},
                                    search.probe_limit);
  if (!run) {
    info.reason = std::string(executable) + " --version failed: " + run.error();
    return info;
  }
  info.available = true;
  std::string_view out(run->stdout_text);
  std::string_view first = out.substr(0, out.find('\n'));
  if (first.size() != out.size() && !first.empty() && first.back() == '\r') first.remove_suffix(1);
  info.version = std::string(first);
  return info;
}

}  // namespace

LatexInstallation detect_latex_installation(const EngineSearch& search) {
  static const std::pair<const char*, const char*> kEngines[] = {
      {"pdfLaTeX", "pdflatex"}, {"XeLaTeX", "xelatex"}, {"LuaLaTeX", "lualatex"}};
  // All at once: the answer waits for the slowest probe, never for their sum. Each thread waits
  // for its own probe, as a child's starting thread must.
  std::vector<std::future<EngineInfo>> engines;
  for (const auto& [name, executable] : kEngines)
    engines.push_back(std::async(std::launch::async, probe_engine, name, executable, std::cref(search)));
  auto synctex = std::async(std::launch::async, [&search] {
    return platform::run_captured(platform::SpawnRequest{"synctex", {"--help"}, {}, {}, search.path},
                                  search.probe_limit)
        .ok();
  });
  LatexInstallation installation;
  for (auto& engine : engines) installation.engines.push_back(engine.get());
  installation.synctexAvailable = synctex.get();
  if (auto pdflatex = platform::find_program("pdflatex", search.path)) {
    fs::path folder = pdflatex->parent_path();
    if (!folder.empty()) installation.miktexPath = sanitize_utf8(folder.native());
  }
  return installation;
}

std::vector<EngineInfo> get_compilers(const EngineSearch& search) { return detect_latex_installation(search).engines; }

std::optional<Diagnostic> cut_pdf_error(const fs::path& pdf) {
  if (!is_cut_pdf(pdf)) return std::nullopt;
  return Diagnostic{Severity::Error, std::nullopt, std::nullopt,
                    "'" + display_path(pdf.filename()) + "' was cut short: the build could not write all of it",
                    std::nullopt};
}

}  // namespace vellora
