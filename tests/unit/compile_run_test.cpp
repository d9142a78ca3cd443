// The compile worker and command with stand-in engines: shell scripts named like the engines on
// a test PATH handed to the runner (this process's PATH is never changed).
#include <signal.h>

#include <future>

#include "commands/compiler.h"
#include "lib/compile_json.h"
#include "support/processes.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

using namespace std::chrono_literals;

// Scripts written here go into bin, and search() lists bin before /usr/bin and /bin, so they
// shadow any installed engine while the shell tools they call (sleep, setsid, basename) still
// resolve. bin is built from dir, so dir must stay declared first.
struct Engines {
  TempDir dir;
  fs::path bin = dir / "bin";
  Engines() { fs::create_directories(bin); }
  EngineSearch search() const { return EngineSearch{bin.string() + ":/usr/bin:/bin"}; }
  // An empty folder means bin; another folder lets an engine sit on a path of its own, as the
  // MiKTeX case needs. Adding a name again replaces its script.
  void add(const std::string& name, const std::string& body, const fs::path& folder = {}) {
    fs::path where = folder.empty() ? bin : folder;
    write_text(where / name, "#!/bin/sh\n" + body);
    fs::permissions(where / name, fs::perms::owner_all);
  }
};

// Echoes its arguments, working folder and max_print_line, then writes the PDF of the job
// named by its last argument into the folder of -output-directory (or here).
const char* kEchoEngine = R"sh(for a in "$@"; do echo "arg:$a"; done
echo "cwd:$(pwd)"
echo "max_print_line:$max_print_line"
out=.
for a in "$@"; do case "$a" in -output-directory=*) out="${a#-output-directory=}";; esac; done
for last in "$@"; do :; done
job=$(basename "$last" .tex)
printf '%%PDF-1.5\n%%%%EOF\n' > "$out/$job.pdf"
)sh";

// Returns the lines that begin with prefix, with prefix removed, so lines_with("arg:a\ncwd:/x",
// "arg:") gives {"a"}; a last line without a line break is still read because end falls back to
// the log's size.
std::vector<std::string> lines_with(const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    start = end + 1;
  }
  return out;
}

CompileOptions options(const std::string& engine = "pdflatex", const std::string& mode = "nonstop") {
  CompileOptions o;
  o.engine = engine;
  o.interactionMode = mode;
  return o;
}

// Each call gets a fresh, unset cancel flag unless one is passed, so a cancel in one case never
// reaches the next.
Result<CompileResult> run(const Engines& engines, const fs::path& source, const CompileOptions& o,
                          std::optional<fs::path> out = std::nullopt,
                          std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false),
                          const LogLimits& limits = {}) {
  return run_compilation(source, out, o, cancel, engines.search(), limits);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CompileRun, EngineArgumentsEnvironmentAndWorkingFolder) {
  Engines e;
  e.add("pdflatex", kEchoEngine);
  e.add("xelatex", kEchoEngine);
  TempDir project;
  write_text(project / "doc" / "main.tex", "x");
  struct Case {
    std::string mode;
    bool synctex;
    const char* interaction;
  };
  // Each lowercase mode becomes -interaction=<mode>mode; a mode in the wrong case or an empty one
  // falls back to nonstopmode.
  const Case cases[] = {{"nonstop", true, "-interaction=nonstopmode"},
                        {"batch", false, "-interaction=batchmode"},
                        {"scroll", false, "-interaction=scrollmode"},
                        {"errorstop", false, "-interaction=errorstopmode"},
                        {"Batch", false, "-interaction=nonstopmode"},
                        {"", false, "-interaction=nonstopmode"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto o = options("xelatex", c.mode);
    o.synctex = c.synctex;
    auto r = run(e, project / "doc" / "main.tex", o);
    ASSERT_TRUE(r.ok()) << r.error();
    // Arguments come in a fixed order: interaction, -file-line-error, -synctex=1 only when asked
    // for, then the main file by its bare name, since the engine runs in the file's own folder.
    std::vector<std::string> expected{c.interaction, "-file-line-error"};
    if (c.synctex) expected.push_back("-synctex=1");
    expected.push_back("main.tex");
    EXPECT_EQ(lines_with(r->log, "arg:"), expected);
    // The engine runs in the source file's folder, project/doc, and finds max_print_line=10000 in
    // its environment.
    EXPECT_EQ(lines_with(r->log, "cwd:"), std::vector<std::string>{(project / "doc").string()});
    EXPECT_EQ(lines_with(r->log, "max_print_line:"), std::vector<std::string>{"10000"});
  }
}

TEST(CompileRun, OutputFolderIsCreatedOnlyWhenItDiffers) {
  Engines e;
  e.add("pdflatex", kEchoEngine);
  TempDir project;
  write_text(project / "thesis.final.tex", "x");
  // project / "" ends in a separator yet names the source's own folder, so no -output-directory is
  // passed; the PDF is named for the stem thesis.final, with only the last .tex dropped.
  auto same = run(e, project / "thesis.final.tex", options(), project.path() / "");
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(lines_with(same->log, "arg:").size(), 3u);  // no -output-directory
  EXPECT_EQ(same->outputPdf, (project / "thesis.final.pdf").string());
  EXPECT_TRUE(same->success);

  // A folder two levels deep that does not exist yet is created before the engine starts.
  auto separate = run(e, project / "thesis.final.tex", options(), project / "build" / "deep");
  ASSERT_TRUE(separate.ok()) << separate.error();
  // Index 2 places -output-directory after the two fixed flags and before the file name.
  EXPECT_EQ(lines_with(separate->log, "arg:")[2], "-output-directory=" + (project / "build" / "deep").string());
  EXPECT_EQ(separate->outputPdf, (project / "build" / "deep" / "thesis.final.pdf").string());

  write_text(project / "file", "x");
  // A plain file where a folder of the output path should be stops the run with an error instead
  // of a result.
  auto blocked = run(e, project / "thesis.final.tex", options(), project / "file" / "out");
  EXPECT_EQ(blocked.error(), "Failed to create output directory: a file stands where a folder should be");
}

TEST(CompileRun, MainFileNamesThatLookLikeOptionsOrCode) {
  Engines e;
  e.add("pdflatex", kEchoEngine);
  TempDir project;
  for (const char* name : {"-jobname=evil.tex", "&format.tex"}) {
    SCOPED_TRACE(name);
    write_text(project / name, "x");
    auto r = run(e, project / name, options());
    ASSERT_TRUE(r.ok()) << r.error();
    // A name starting with '-' or '&' is passed as ./name, so the engine reads it as a file rather
    // than as an option or a format.
    EXPECT_EQ(lines_with(r->log, "arg:").back(), std::string("./") + name);
  }
  write_text(project / "a\\input b.tex", "x");
  // A backslash in the name is refused outright, with an error rather than a run.
  EXPECT_EQ(run(e, project / "a\\input b.tex", options()).error(),
            "Cannot compile 'a\\input b.tex': TeX would read the backslash in its name as a command");
}

TEST(CompileRun, MiktexEngineGetsItsLineWidthArgument) {
  Engines e;
  fs::path miktex = e.dir / "MiKTeX" / "bin";
  fs::create_directories(miktex);
  e.add("pdflatex", kEchoEngine, miktex);
  TempDir project;
  write_text(project / "main.tex", "x");
  // Only the MiKTeX folder is searched here; its engine gets -max-print-line=10000 after
  // -file-line-error, the default options add no -synctex=1, and the cancel flag may be null.
  auto r = run_compilation(project / "main.tex", std::nullopt, options(), nullptr, EngineSearch{miktex.string() + ":/usr/bin:/bin"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(lines_with(r->log, "arg:"),
            (std::vector<std::string>{"-interaction=nonstopmode", "-file-line-error", "-max-print-line=10000", "main.tex"}));
}

TEST(CompileRun, RefusedBeforeStarting) {
  Engines e;
  TempDir project;
  write_text(project / "main.tex", "x");
  fs::create_directories(project / "dir.tex");
  // Engine names are case-sensitive: PDFLATEX is not pdflatex.
  EXPECT_EQ(run(e, project / "main.tex", options("PDFLATEX")).error(), "Unsupported LaTeX engine 'PDFLATEX'");
  EXPECT_EQ(run(e, project / "missing.tex", options()).error(),
            "Source file 'missing.tex' does not exist");
  // A folder named like a .tex file counts as missing, just as an absent file does.
  EXPECT_EQ(run(e, project / "dir.tex", options()).error(),
            "Source file 'dir.tex' does not exist");
  // No pdflatex on the test PATH.
  EXPECT_EQ(run_compilation(project / "main.tex", std::nullopt, options(), nullptr, EngineSearch{e.bin.string()}).error(),
            "Failed to execute pdflatex: it is not installed (it was not found on the PATH)");
}

TEST(CompileRun, OldPdfDoesNotCountAndErrorsFailTheRun) {
  Engines e;
  // Prints two file:line errors with a blank line between them and writes no PDF.
  e.add("pdflatex", "echo './chapters/intro.tex:3: Bad thing.'\necho\necho './nope.tex:1: Other.'\n");
  e.add("xelatex", "echo 'LaTeX Warning: careful.'\nprintf '%%PDF-1.5\\n%%%%EOF\\n' > main.pdf\n");
  TempDir project;
  write_text(project / "main.tex", "x");
  write_text(project / "chapters" / "intro.tex", "x");
  // Left over from an earlier build, so the run has to tell an old PDF from a fresh one.
  write_text(project / "main.pdf", "old");
  auto r = run(e, project / "main.tex", options());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->outputPdf, std::nullopt);  // the old PDF was not rewritten
  EXPECT_FALSE(r->success);
  ASSERT_EQ(r->errors.size(), 2u);
  // ./chapters/intro.tex exists, so it is resolved against the project folder; ./nope.tex does
  // not, and stays as printed.
  EXPECT_EQ(r->errors[0], (CompileError{(project / "chapters" / "intro.tex").string(), 3, "Bad thing."}));
  EXPECT_EQ(r->errors[1], (CompileError{"./nope.tex", 1, "Other."}));
  EXPECT_EQ(r->diagnostics[0].file, r->errors[0].file);

  auto fresh = run(e, project / "main.tex", options("xelatex"));
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_EQ(fresh->outputPdf, (project / "main.pdf").string());
  // The "LaTeX Warning: " prefix is cut from the warning, and a warning alone does not fail the
  // run.
  EXPECT_EQ(fresh->warnings, std::vector<std::string>{"careful."});
  EXPECT_TRUE(fresh->success);
}

// An engine that runs out of disk while writing its PDF may still exit as if it had written it
// whole (XeTeX does): a PDF that does not begin and end as one does is no output, and the run
// failed with an error that says so, naming the PDF without its folder.
TEST(CompileRun, APdfCutShortFailsTheRun) {
  Engines e;
  const fs::path bytes = e.dir / "written.pdf";
  // The engine copies whatever written.pdf holds and reports success, so only the PDF's bytes
  // decide each case.
  e.add("xelatex", "cp '" + bytes.string() + "' main.pdf\necho 'Output written on main.pdf (28 pages).'\n");
  TempDir project;
  write_text(project / "main.tex", "x");
  const std::string whole = "%PDF-1.5\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
  struct Case {
    std::string what;
    std::string pdf;
    bool cut;
  };
  // Together the cases show the check: the file must begin with %PDF, and %%EOF must sit at or
  // near its end, where a few line ends may follow it but 2048 further bytes may not.
  const Case cases[] = {
      {"whole", whole, false},
      {"whole, its end marker followed by a few line ends", whole + "\n\r\n", false},
      {"whole and large: its end is read, not the rest", "%PDF-1.7\n" + std::string(3 << 20, 'x') + "\n%%EOF", false},
      {"empty", "", true},
      {"cut in its first bytes", "%PD", true},
      {"cut in an object", "%PDF-1.5\n1 0 obj\n<< /Length 200 >>\nstream\nxx", true},
      {"an end marker far from the end is an earlier version's", whole + std::string(2048, 'x'), true},
      {"no PDF at all", "<html>" + whole, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(bytes, c.pdf);
    auto r = run(e, project / "main.tex", options("xelatex"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->success, !c.cut);
    if (c.cut) {
      EXPECT_EQ(r->outputPdf, std::nullopt);
      // The error carries neither file nor line, and the same message also ends the diagnostics.
      EXPECT_EQ(r->errors, (std::vector<CompileError>{
                               {std::nullopt, std::nullopt, "'main.pdf' was cut short: the build could not write all of it"}}));
      ASSERT_FALSE(r->diagnostics.empty());
      EXPECT_EQ(r->diagnostics.back().message, r->errors[0].message);
    } else {
      EXPECT_EQ(r->outputPdf, (project / "main.pdf").string());
      EXPECT_TRUE(r->errors.empty());
    }
  }
}

// pdfTeX and LuaTeX drop the SyncTeX file without a word when the disk fills while they write
// it, and finish the PDF: a run that wrote a whole PDF with SyncTeX asked for and left none says
// so in a warning (the PDF is good; only the links between it and the source are lost).
TEST(CompileRun, ARunThatLeftNoSyncTexFileSaysSo) {
  Engines e;
  const fs::path script = e.dir / "outputs.sh";
  // The engine sources outputs.sh with '.', so each case swaps only that file while the engine
  // script stays as written.
  e.add("lualatex", ". '" + script.string() + "'\n");
  TempDir project;
  write_text(project / "main.tex", "x");
  // printf turns each %% into %, giving a PDF that starts with %PDF-1.5 and ends with %%EOF.
  const std::string whole = "printf '%%PDF-1.5\\n%%%%EOF\\n' > main.pdf\n";
  const std::string lost =
      "The SyncTeX file 'main.synctex.gz' could not be written (the disk may be full): the PDF and the source cannot "
      "be linked until a build writes it";
  struct Case {
    std::string what;
    std::string outputs;  // what the engine writes
    bool synctex;         // asked for
    std::vector<std::string> warnings;
    bool success;
  };
  // Either SyncTeX file name satisfies the check; the warning comes only when SyncTeX was asked
  // for and a whole PDF exists, and it leaves success as the rest of the run decides.
  const Case cases[] = {
      {"compressed SyncTeX written", whole + "echo x > main.synctex.gz\n", true, {}, true},
      {"plain SyncTeX written", whole + "echo x > main.synctex\n", true, {}, true},
      {"none written", whole, true, {lost}, true},
      {"none written beside an error", "echo './main.tex:2: Bad.'\n" + whole, true, {lost}, false},
      {"none asked for", whole, false, {}, true},
      {"no PDF either: the run says why it failed", "echo '!  ==> Fatal error occurred, no output PDF file produced!'\n",
       true, {}, false},
      {"a PDF cut short: its error says it", "printf '%%PDF-1.5\\n' > main.pdf\n", true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Outputs of the previous case are removed first, so a file it left cannot satisfy this one.
    for (const char* old : {"main.pdf", "main.synctex.gz", "main.synctex"}) fs::remove(project / old);
    write_text(script, c.outputs);
    auto o = options("lualatex");
    o.synctex = c.synctex;
    auto r = run(e, project / "main.tex", o);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->warnings, c.warnings);
    EXPECT_EQ(r->success, c.success) << r->log;
  }
}

TEST(CompileRun, StandardErrorIsAppendedUnlessBlank) {
  Engines e;
  e.add("pdflatex", "printf 'out'\nprintf '  \\n\\t ' >&2\n");
  e.add("xelatex", "printf 'out\\n'\nprintf ' oops\\n' >&2\n");
  TempDir project;
  write_text(project / "main.tex", "x");
  // Standard error holding only blanks adds nothing, not even a separator.
  EXPECT_EQ(run(e, project / "main.tex", options())->log, "out");
  // Otherwise it follows standard output after one extra line break and keeps its leading space:
  // "out\n" + "\n" + " oops\n".
  EXPECT_EQ(run(e, project / "main.tex", options("xelatex"))->log, "out\n\n oops\n");
}

TEST(CompileRun, CancelKillsTheWholeTreeOfAnEngineIgnoringTerm) {
  Engines e;
  e.add("pdflatex",
        "trap '' TERM INT HUP\n"
        "sleep 60 &\n"
        "echo pdf > main.pdf\necho started\n"
        "echo $! > grandchild.pid\n"  // last, so the cancel cannot come before "started"
        "while :; do sleep 1; done\n");
  TempDir project;
  write_text(project / "main.tex", "x");
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The run blocks until the engine ends, so it goes on another thread while this one cancels it.
  auto pending = std::async(std::launch::async, [&] { return run(e, project / "main.tex", options(), std::nullopt, cancel); });
  pid_t grandchild = read_pid(project / "grandchild.pid");
  // Cancelling only after the pid has been read means both the grandchild and the output "started"
  // exist when the cancel lands.
  cancel->store(true);
  // The engine ignores TERM, INT and HUP, so an answer within five seconds shows the cancel did
  // not depend on those signals.
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  auto r = pending.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->cancelled);
  EXPECT_FALSE(r->timedOut);
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->outputPdf, std::nullopt);  // a PDF written before the cancel does not count
  // The log keeps what the engine printed before the cancel, followed by the note.
  EXPECT_EQ(r->log, "started\n\n[Vellora] Compilation cancelled.");
  EXPECT_TRUE(gone_within(grandchild, 30s));
}

TEST(CompileRun, TimeOutsOfZeroAndOfTheLargestValue) {
  Engines e;
  e.add("pdflatex", "echo begun\nexec sleep 60\n");
  e.add("xelatex", "echo quick\n");
  TempDir project;
  write_text(project / "main.tex", "x");
  auto o = options();
  o.timeoutSecs = 0;
  // A limit of zero stops the engine at once rather than meaning no limit.
  auto r = run(e, project / "main.tex", o);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->timedOut);
  EXPECT_FALSE(r->cancelled);
  EXPECT_LT(r->durationMs, 2000u);
  EXPECT_TRUE(ends_with(r->log, "\n[Vellora] Compilation stopped after 0 s (timeout).")) << r->log;

  // A limit far beyond any clock's range neither overflows into the past nor stops the run.
  auto big = options("xelatex");
  // Added to a clock's current time, this many seconds would overflow; the run has to treat it as
  // no limit at all.
  big.timeoutSecs = std::numeric_limits<std::uint64_t>::max();
  auto quick = run(e, project / "main.tex", big);
  ASSERT_TRUE(quick.ok()) << quick.error();
  EXPECT_FALSE(quick->timedOut);
  EXPECT_EQ(quick->log, "quick\n");
  big.engine = "pdflatex";
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto pending = std::async(std::launch::async, [&] { return run(e, project / "main.tex", big, std::nullopt, cancel); });
  // 300 ms later the long engine is still going, so the huge limit was not read as already past;
  // the cancel then ends it.
  EXPECT_EQ(pending.wait_for(300ms), std::future_status::timeout);  // still running, not timed out
  cancel->store(true);
  EXPECT_TRUE(pending.get()->cancelled);
}

TEST(CompileRun, LeftoverProcessesHoldingThePipesDoNotHangTheRun) {
  Engines e;
  // In the engine's group: killed as soon as the engine has exited.
  e.add("pdflatex", "sleep 60 &\necho $! > left.pid\necho done\n");
  // Escaped into a session of its own: only the bounded wait for the readers ends the run.
  e.add("xelatex",
        "setsid sh -c 'echo $$ > escaped.pid; exec sleep 60' &\n"
        "while [ ! -s escaped.pid ]; do sleep 0.01; done\necho done\n");
  TempDir project;
  write_text(project / "main.tex", "x");
  // This pdflatex exits at once but leaves sleep 60 in its group, holding the output pipes.
  auto r = run(e, project / "main.tex", options());
  ASSERT_TRUE(r.ok()) << r.error();
  // A run that waited for the leftover would take its minute; the bounds leave a slow machine room.
  EXPECT_LT(r->durationMs, 30000u);
  EXPECT_EQ(r->log, "done\n");
  EXPECT_TRUE(gone_within(read_pid(project / "left.pid"), 30s));

  auto started = std::chrono::steady_clock::now();
  auto escaped = run(e, project / "main.tex", options("xelatex"));
  auto took = std::chrono::steady_clock::now() - started;
  ::kill(read_pid(project / "escaped.pid"), SIGKILL);
  // The escaped sleep is killed before the asserts, since a failing ASSERT would return and leave
  // it running.
  ASSERT_TRUE(escaped.ok()) << escaped.error();
  EXPECT_LT(took, 30s);
  EXPECT_EQ(escaped->log, "done\n");
}

TEST(CompileRun, FloodOfOutputIsCappedWithANote) {
  Engines e;
  // About 40 MB of lines, then a last line that must survive in the kept tail.
  e.add("pdflatex", "yes 'Overfull line of a runaway message loop' | head -n 1000000\necho 'the end'\n");
  TempDir project;
  write_text(project / "main.tex", "x");
  // With these limits the engine's roughly 40 MB of output has to come back under 2 MiB.
  LogLimits small{1 << 20, 64 << 10, 64 << 10, 16 << 10};
  auto r = run(e, project / "main.tex", options(), std::nullopt, std::make_shared<std::atomic<bool>>(false), small);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_LT(r->log.size(), std::size_t(2) << 20);
  // A marker stands where the middle was cut out, and a closing note counts all the bytes left
  // out.
  EXPECT_NE(r->log.find("bytes of output were left out here.\n"), std::string::npos);
  const std::string note_start = "\n[Vellora] The engine's output was too long: ";
  auto note = r->log.rfind(note_start);
  ASSERT_NE(note, std::string::npos);
  // The eight bytes before the note are the engine's last line, so the kept tail reaches the very
  // end of the output.
  EXPECT_EQ(r->log.substr(note - 8, 8), "the end\n");
  EXPECT_TRUE(ends_with(r->log, " bytes were left out of this log.")) << r->log.substr(r->log.size() - 100);
}

TEST(CompileCommand, OneRunAtATimeAndTheFlagIsAlwaysCleared) {
  Engines e;
  e.add("pdflatex", "while :; do sleep 1; done\n");
  e.add("xelatex", kEchoEngine);
  TestApp t;
  AppState& app = t.app;
  TempDir project;
  write_text(project / "main.tex", "x");
  // Before set_root there is no project, so even a well-formed request is refused.
  EXPECT_EQ(compile_document(app.scope, app.compile, app.runtime, "main.tex", options()).error(), "No project is open");
  ASSERT_TRUE(set_root(app.scope, project.path().string()).ok());
  // With nothing running, cancel_compile reports false.
  EXPECT_FALSE(cancel_compile(app.compile));

  auto first = std::async(std::launch::async, [&] {
    return compile_document(app.scope, app.compile, app.runtime, "main.tex", options(), e.search());
  });
  // The first run has registered once cancel_flag is set; it is read under the same mutex the
  // command uses to set it.
  while (true) {
    std::this_thread::sleep_for(5ms);
    std::lock_guard lock(app.compile.mutex);
    if (app.compile.cancel_flag) break;
  }
  EXPECT_EQ(compile_document(app.scope, app.compile, app.runtime, "main.tex", options("xelatex"), e.search()).error(),
            "A compilation is already running");
  // A bad path is answered with its own error even while a run is going on.
  EXPECT_EQ(compile_document(app.scope, app.compile, app.runtime, "../out.tex", options(), e.search()).error(),
            "Access denied: '../out.tex' is outside the open project");
  // Both cancels report true: the flag stays set until the worker has finished and cleared it.
  EXPECT_TRUE(cancel_compile(app.compile));
  EXPECT_TRUE(cancel_compile(app.compile));
  auto r = first.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->cancelled);

  // Errors of the worker clear the flag too.
  EXPECT_EQ(compile_document(app.scope, app.compile, app.runtime, "main.tex", options("tex"), e.search()).error(),
            "Unsupported LaTeX engine 'tex'");
  // An engine missing from the search path fails in the same way, and the flag is still cleared.
  EXPECT_EQ(compile_document(app.scope, app.compile, app.runtime, "main.tex", options("lualatex"), EngineSearch{e.bin.string()})
                .error(),
            "Failed to execute lualatex: it is not installed (it was not found on the PATH)");
  // This run could not start if either failure had left the flag set.
  auto next = compile_document(app.scope, app.compile, app.runtime, "main.tex", options("xelatex"), e.search());
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_TRUE(next->success);
  EXPECT_FALSE(cancel_compile(app.compile));
}

TEST(CompileCommand, InstallationWithStandInsAndWithNothing) {
  Engines e;
  // The version is the first output line with its \r dropped, and a non-zero exit does not make
  // the engine unavailable.
  e.add("pdflatex", "printf 'pdfTeX 3.14 (Stand-in)\\r\\nsecond line\\n'\nexit 1\n");
  e.add("xelatex", "true\n");
  e.add("synctex", "exit 2\n");
  auto inst = detect_latex_installation(e.search());
  ASSERT_EQ(inst.engines.size(), 3u);
  EXPECT_EQ(inst.engines[0].version, "pdfTeX 3.14 (Stand-in)");
  EXPECT_TRUE(inst.engines[0].available);
  // An engine that prints nothing gets an empty version, not none.
  EXPECT_EQ(inst.engines[1].version, "");
  // lualatex may exist in /usr/bin; the stand-in folder alone has none.
  auto none = detect_latex_installation(EngineSearch{e.dir.path().string()});
  for (const auto& engine : none.engines) {
    EXPECT_FALSE(engine.available);
    EXPECT_EQ(engine.version, std::nullopt);
  }
  EXPECT_EQ(none.miktexPath, std::nullopt);
  EXPECT_FALSE(none.synctexAvailable);
  // synctex exiting with status 2 still counts as present.
  EXPECT_TRUE(inst.synctexAvailable);
  // miktexPath is the folder the engines were found in, here bin.
  EXPECT_EQ(inst.miktexPath, e.bin.string());
  // The first 97 characters are the pdfLaTeX entry: an available engine's JSON carries no reason
  // key.
  EXPECT_EQ(to_json_text(engine_list_to_json(inst.engines)).substr(0, 97),
            R"js([{"name":"pdfLaTeX","executable":"pdflatex","available":true,"version":"pdfTeX 3.14 (Stand-in)"},)js");
}


// An engine whose helpers leave its group and session: cancel, time-out and the end of the run
// each take all of them down.
TEST(CompileRun, EscapedDescendantsOfTheEngineDieWithTheRun) {
  // Makes this process adopt orphaned descendants, such as b below whose subshell parent exits, so
  // they can be killed and collected instead of left running.
  platform::become_reaper_of_orphans();
  Engines e;
  // a stays a child of the engine, while b's subshell parent exits at once and leaves it orphaned;
  // both start new sessions, out of reach of a group kill.
  const std::string escapers =
      "setsid sh -c 'echo $$ > a.pid; exec sleep 600' &\n"
      "( setsid sh -c 'echo $$ > b.pid; exec sleep 600' & )\n"
      "while [ ! -s a.pid ] || [ ! -s b.pid ]; do sleep 0.01; done\n"
      "echo started\n";
  e.add("pdflatex", escapers + "exec sleep 600\n");  // runs until stopped
  e.add("xelatex", escapers);                         // ends on its own
  struct Case {
    const char* name;
    const char* engine;
    std::optional<std::uint64_t> timeout;
    bool cancel;
  };
  // Three ways a run ends: cancelled while running, stopped by a 3 s limit, or ended by the engine
  // itself.
  const Case cases[] = {
      {"cancelled", "pdflatex", std::nullopt, true},
      {"timed out", "pdflatex", 3, false},
      {"ended", "xelatex", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir project;
    write_text(project / "main.tex", "x");
    auto o = options(c.engine);
    o.timeoutSecs = c.timeout;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto pending = std::async(std::launch::async, [&] { return run(e, project / "main.tex", o, std::nullopt, cancel); });
    // Both pids are read before any cancel, so both escapers exist when the run is stopped.
    const pid_t a = read_pid(project / "a.pid"), b = read_pid(project / "b.pid");
    if (c.cancel) cancel->store(true);
    auto r = pending.get();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->cancelled, c.cancel);
    EXPECT_EQ(r->timedOut, c.timeout.has_value());
    EXPECT_TRUE(gone_within(a, 30s));
    EXPECT_TRUE(gone_within(b, 30s));
  }
}

TEST(CompileCommand, AVersionQueryThatNeverEndsIsStoppedAndExplained) {
  Engines e;
  // exec keeps the shell's pid, so the recorded pid is the sleeping process itself; /bin/sleep is
  // named in full because the search holds only bin.
  e.add("pdflatex", "echo $$ > \"" + (e.dir / "pdflatex.pid").string() + "\"\nexec /bin/sleep 600\n");
  e.add("xelatex", "echo 'XeTeX 3.14 (Stand-in)'\n");
  e.add("synctex", "exec /bin/sleep 600\n");
  // The second value bounds each version query; 500 ms shows up as 0.5 s in the reason.
  EngineSearch search{e.bin.string(), 500ms};
  auto inst = detect_latex_installation(search);
  ASSERT_EQ(inst.engines.size(), 3u);
  EXPECT_FALSE(inst.engines[0].available);
  EXPECT_EQ(inst.engines[0].version, std::nullopt);
  EXPECT_EQ(inst.engines[0].reason, "pdflatex --version failed: 'pdflatex' did not finish within 0.5 s and was stopped");
  EXPECT_TRUE(inst.engines[1].available);
  EXPECT_EQ(inst.engines[1].version, "XeTeX 3.14 (Stand-in)");
  EXPECT_EQ(inst.engines[1].reason, std::nullopt);
  EXPECT_EQ(inst.engines[2].reason, "lualatex was not found on PATH");
  // A synctex that never answers counts as absent, unlike one that exits with an error.
  EXPECT_FALSE(inst.synctexAvailable);
  EXPECT_EQ(inst.miktexPath, e.bin.string());  // found, though it does not answer
  // The hung version query was killed, not left behind.
  EXPECT_TRUE(gone_within(read_pid(e.dir / "pdflatex.pid"), 30s));
  // Unavailable engines carry a null version and a reason; available ones omit the reason.
  EXPECT_EQ(to_json_text(engine_list_to_json(inst.engines)),
            R"js([{"name":"pdfLaTeX","executable":"pdflatex","available":false,"version":null,)js"
            R"js("reason":"pdflatex --version failed: 'pdflatex' did not finish within 0.5 s and was stopped"},)js"
            R"js({"name":"XeLaTeX","executable":"xelatex","available":true,"version":"XeTeX 3.14 (Stand-in)"},)js"
            R"js({"name":"LuaLaTeX","executable":"lualatex","available":false,"version":null,)js"
            R"js("reason":"lualatex was not found on PATH"}])js");
}

}  // namespace
}  // namespace vellora::test
