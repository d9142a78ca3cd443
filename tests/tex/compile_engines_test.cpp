// Compilations with the real TeX engines, through the command dispatcher.
#include <unistd.h>

#include "support/test_app.h"

namespace vellora::test {
namespace {

using namespace std::chrono_literals;

// A minimal document that every engine here should compile cleanly. It is also used to show that a
// new run is accepted after a cancelled one.
const char* kGood = R"(\documentclass{article}
\begin{document}
Hello \LaTeX{} world.
\end{document}
)";

// A macro that calls itself forever without output: only a stop ends it.
const char* kEndless = R"(\documentclass{article}
\begin{document}
\def\loop{\loop}\loop
\end{document}
)";

// Bundles a TestApp with a fresh folder that set_root makes the project root. compile sends
// compile_document with SyncTeX on and non-stop interaction. It splices `extra` in as raw JSON
// members, so `extra` must begin with a comma, as in ,"timeoutSecs":1.
struct Project {
  TestApp t;
  TempDir dir;
  Project() { EXPECT_TRUE(set_root(t.app.scope, dir.path().string()).ok()); }
  fs::path operator/(const std::string& name) const { return dir / name; }
  Reply compile(const std::string& source, const std::string& engine, const std::string& extra = "") {
    return call(t.app, "compile_document",
                R"({"sourcePath":")" + source + R"(","options":{"engine":")" + engine +
                    R"(","synctex":true,"interactionMode":"nonstop")" + extra + "}}");
  }
};

// The size check comes first, so compare is never given a start position below zero when `end` is
// longer than `text`.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Processes whose working folder lies in `folder`: what a compilation left running there.
int processes_in(const fs::path& folder) {
  int count = 0;
  std::error_code ec;
  // Every /proc entry is tried. For entries that are not processes, or whose cwd cannot be read,
  // read_symlink sets ec and the entry is not counted; ec is cleared again on the next success.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    auto cwd = fs::read_symlink(entry.path() / "cwd", ec);
    if (!ec && cwd.string().rfind(folder.string(), 0) == 0) ++count;
  }
  return count;
}

// Compiles kGood with the given engine in a new project and checks a clean result. The PDF lies
// beside the source with a %PDF- header, there are no errors, the run was neither cancelled nor
// timed out, and a SyncTeX file exists because Project::compile always asks for one.
void expect_good_run(const std::string& engine) {
  Project p;
  write_text(p / "main.tex", kGood);
  Json r = value_of(p.compile("main.tex", engine));
  EXPECT_EQ(r["success"], true) << r["log"];
  EXPECT_EQ(r["outputPdf"], (p / "main.pdf").string());
  EXPECT_EQ(r["errors"], Json::array());
  EXPECT_EQ(r["cancelled"], false);
  EXPECT_EQ(r["timedOut"], false);
  EXPECT_TRUE(fs::exists(p / "main.synctex.gz"));
  EXPECT_EQ(read_text(p / "main.pdf").substr(0, 5), "%PDF-");
}

TEST(TexCompile, GoodDocumentWithPdflatex) { expect_good_run("pdflatex"); }
TEST(TexCompile, GoodDocumentWithXelatex) { expect_good_run("xelatex"); }

// The one LuaLaTeX run: a chapter in a folder with a space, whose warning keeps its file.
TEST(TexCompile, LualatexWithAChapterInAFolderWithASpace) {
  Project p;
  write_text(p / "main.tex", "\\documentclass{article}\n\\begin{document}\n\\input{\"sub dir/ch one\"}\n\\end{document}\n");
  write_text(p / "sub dir" / "ch one.tex", "See \\ref{nowhere}.\n");
  // outputDirectory puts the PDF in build/ below the project, while the warning still names the
  // chapter by its own path, with its space.
  Json r = value_of(p.compile("main.tex", "lualatex", R"(,"outputDirectory":"build")"));
  EXPECT_EQ(r["success"], true) << r["log"];
  EXPECT_EQ(r["outputPdf"], (p / "build" / "main.pdf").string());
  ASSERT_FALSE(r["diagnostics"].empty()) << r["log"];
  Json first = r["diagnostics"][0];
  EXPECT_EQ(first["severity"], "warning");
  EXPECT_EQ(first["file"], (p / "sub dir" / "ch one.tex").string());
  EXPECT_EQ(first["line"], 1);
  EXPECT_EQ(r["warnings"][0], "Reference `nowhere' on page 1 undefined on input line 1.");
}

TEST(TexCompile, ErrorDocument) {
  Project p;
  write_text(p / "main.tex", "\\documentclass{article}\n\\begin{document}\nText \\nosuchmacro{} here.\n\\end{document}\n");
  Json r = value_of(p.compile("main.tex", "pdflatex"));
  EXPECT_EQ(r["success"], false);
  EXPECT_EQ(r["outputPdf"], (p / "main.pdf").string());  // non-stop mode still writes the PDF
  ASSERT_EQ(r["errors"].size(), 1u) << r["log"];
  EXPECT_EQ(r["errors"][0]["file"], (p / "main.tex").string());
  EXPECT_EQ(r["errors"][0]["line"], 3);
  EXPECT_EQ(r["errors"][0]["message"], "Undefined control sequence.");
  // The context is the source line as TeX echoes it, with a space after the macro's name.
  EXPECT_EQ(r["diagnostics"][0]["context"], "Text \\nosuchmacro {} here.");
}

TEST(TexCompile, MissingPackage) {
  Project p;
  write_text(p / "main.tex", "\\documentclass{article}\n\\usepackage{doesnotexistpkg}\n\\begin{document}\nx\n\\end{document}\n");
  Json r = value_of(p.compile("main.tex", "pdflatex"));
  EXPECT_EQ(r["success"], false);
  // TeX stops at the missing package before any page is written, so outputPdf is null.
  EXPECT_EQ(r["outputPdf"], nullptr);
  ASSERT_EQ(r["errors"].size(), 1u) << r["log"];
  EXPECT_EQ(r["errors"][0]["message"], "File `doesnotexistpkg.sty' not found.");
  EXPECT_EQ(r["errors"][0]["file"], (p / "main.tex").string());
  // Where TeX stopped: it had read on to the next line when it looked for the file.
  EXPECT_EQ(r["errors"][0]["line"], 3);
}

TEST(TexCompile, SecondCompilationRefusedThenCancel) {
  Project p;
  write_text(p / "main.tex", kEndless);
  // With nothing running, cancel_compile answers false; once the run below is under way it answers
  // true.
  EXPECT_EQ(value_of(call(p.t.app, "cancel_compile")), false);
  // The endless run goes on its own thread, since call blocks until its answer.
  auto first = std::async(std::launch::async, [&] { return p.compile("main.tex", "pdflatex"); });
  // Wait until the engine runs in the project.
  for (int i = 0; i < 500 && processes_in(p.dir.path()) == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GT(processes_in(p.dir.path()), 0);
  // While the first run lasts, a second one is refused at once, even with another engine.
  EXPECT_EQ(error_of(p.compile("main.tex", "xelatex")), "A compilation is already running");
  EXPECT_EQ(value_of(call(p.t.app, "cancel_compile")), true);
  Json r = value_of(first.get());
  EXPECT_EQ(r["cancelled"], true);
  EXPECT_EQ(r["timedOut"], false);
  EXPECT_EQ(r["success"], false);
  EXPECT_EQ(r["outputPdf"], nullptr);
  EXPECT_TRUE(ends_with(r["log"].get<std::string>(), "\n[Vellora] Compilation cancelled."));
  // Cancelling leaves no process whose working folder lies in the project.
  EXPECT_EQ(processes_in(p.dir.path()), 0);
  // After the answer a new run is accepted.
  write_text(p / "main.tex", kGood);
  EXPECT_EQ(value_of(p.compile("main.tex", "pdflatex"))["success"], true);
}

TEST(TexCompile, TimeOut) {
  Project p;
  write_text(p / "main.tex", kEndless);
  // A one-second limit: the duration must reach 1000 ms, and the log must end with a line naming
  // the limit.
  Json r = value_of(p.compile("main.tex", "pdflatex", R"(,"timeoutSecs":1)"));
  EXPECT_EQ(r["timedOut"], true);
  EXPECT_EQ(r["cancelled"], false);
  EXPECT_EQ(r["outputPdf"], nullptr);
  EXPECT_GE(r["durationMs"].get<std::uint64_t>(), 1000u);
  EXPECT_TRUE(ends_with(r["log"].get<std::string>(), "\n[Vellora] Compilation stopped after 1 s (timeout)."));
  EXPECT_EQ(processes_in(p.dir.path()), 0);
}

TEST(TexCompile, MainFileNamedLikeAnOption) {
  Project p;
  // A source whose name begins with a dash must still compile and yield -draft.pdf beside it.
  write_text(p / "-draft.tex", kGood);
  Json r = value_of(p.compile("-draft.tex", "pdflatex"));
  EXPECT_EQ(r["success"], true) << r["log"];
  EXPECT_EQ(r["outputPdf"], (p / "-draft.pdf").string());
}

// A document that needs XeTeX built with pdfLaTeX stops in fontspec's own file, in the TeX
// installation; a file brought in from beside the project lies elsewhere. Each such problem says
// where its file lies, with its message joined as TeX printed it; a problem in the project's own
// file says nothing more.
TEST(TexCompile, AProblemInAFileOutsideTheProjectSaysWhereItLies) {
  Project p;
  TempDir beside;
  write_text(beside / "shared.tex", "\\undefinedbeside\n");
  write_text(p / "fontspec.tex", "\\documentclass{article}\n\\usepackage{fontspec}\n\\begin{document}\nx\n\\end{document}\n");
  write_text(p / "shared.tex", "\\documentclass{article}\n\\begin{document}\n\\input{" + (beside / "shared").string() +
                                   "}\n\\undefinedhere\n\\end{document}\n");
  // pdflatex on a fontspec document stops inside fontspec.sty in the TeX tree, giving exactly one
  // diagnostic, labelled texInstallation.
  Json fontspec = value_of(p.compile("fontspec.tex", "pdflatex"));
  ASSERT_EQ(fontspec["diagnostics"].size(), 1u) << fontspec["log"];
  const Json& stop = fontspec["diagnostics"][0];
  EXPECT_TRUE(stop["file"].get<std::string>().ends_with("/tex/latex/fontspec/fontspec.sty")) << stop;
  EXPECT_EQ(stop["outsideProject"], "texInstallation");
  EXPECT_EQ(stop["message"].get<std::string>().rfind(
                "Fatal Package fontspec Error: The fontspec package requires either XeTeX or LuaTeX. You must change", 0),
            0u)
      << stop;

  // shared.tex inputs a file by absolute path from another temporary folder. Its undefined macro
  // is therefore labelled elsewhere, while the error in the project's own file has no
  // outsideProject key.
  Json shared = value_of(p.compile("shared.tex", "pdflatex"));
  ASSERT_EQ(shared["diagnostics"].size(), 2u) << shared["log"];
  EXPECT_EQ(shared["diagnostics"][0]["file"], (beside / "shared.tex").string());
  EXPECT_EQ(shared["diagnostics"][0]["outsideProject"], "elsewhere");
  EXPECT_EQ(shared["diagnostics"][1]["file"], (p / "shared.tex").string());
  EXPECT_FALSE(shared["diagnostics"][1].contains("outsideProject"));
}

// Expects three engines, available pdfTeX first and LuaLaTeX third, and get_compilers to return
// the same list while ignoring its arguments. check_latex_packages must keep only found names, in
// request order and matching case exactly, so AMSMath is dropped.
TEST(TexTools, InstallationAndPackages) {
  TestApp t;
  Json inst = value_of(call(t.app, "detect_latex_installation"));
  ASSERT_EQ(inst["engines"].size(), 3u);
  EXPECT_EQ(inst["engines"][0]["available"], true);
  EXPECT_EQ(inst["engines"][0]["version"].get<std::string>().rfind("pdfTeX 3.", 0), 0u);
  EXPECT_EQ(inst["engines"][2]["name"], "LuaLaTeX");
  EXPECT_EQ(inst["synctexAvailable"], true);
  EXPECT_EQ(inst["miktexPath"], "/usr/bin");
  Json engines = value_of(call(t.app, "get_compilers", R"({"ignored":1})"));
  EXPECT_EQ(engines, inst["engines"]);

  Json found = value_of(call(t.app, "check_latex_packages", R"({"names":["hyperref","nosuchpkgxyz","amsmath","AMSMath"]})"));
  EXPECT_EQ(found, Json::parse(R"(["hyperref","amsmath"])"));
}

}  // namespace
}  // namespace vellora::test
