// The TeX log parser: real console logs of the three engines, and short excerpts for the
// rules that real logs show only rarely.
#include "modules/texlog.h"

#include <thread>

#include "support/test_app.h"

namespace vellora::test {
namespace {

using Lines = std::vector<Diagnostic>;
using OptText = std::optional<std::string>;
using OptLine = std::optional<std::uint32_t>;

Diagnostic E(OptText file, OptLine line, std::string message, OptText context = std::nullopt) {
  return {Severity::Error, std::move(file), line, std::move(message), std::move(context)};
}
Diagnostic W(OptText file, OptLine line, std::string message) {
  return {Severity::Warning, std::move(file), line, std::move(message), std::nullopt};
}
Diagnostic I(OptText file, OptLine line, std::string message) {
  return {Severity::Info, std::move(file), line, std::move(message), std::nullopt};
}

std::string fixture(const std::string& name) {
  return read_text(fs::path(VELLORA_TEST_FIXTURES) / "texlog" / name);
}

// `count` lines that no rule takes up.
std::string filler(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "filler\n";
  return out;
}

std::string describe(const Lines& list) {
  std::string out;
  for (const auto& d : list) {
    out += std::string(severity_name(d.severity)) + " | " + d.file.value_or("<none>") + " | " +
           (d.line ? std::to_string(*d.line) : "<none>") + " | " + d.message + " | " + d.context.value_or("<none>") +
           "\n";
  }
  return out;
}

#define EXPECT_DIAGNOSTICS(actual, expected) EXPECT_EQ(describe(actual), describe(expected))

const Lines kErrors = {
    E("./errors.tex", 3, "Undefined control sequence.", "Text with \\undefinedmacro {} here"),
    E("./errors.tex", 5, "Environment foo undefined.", "\\begin{foo}"),
    E("./errors.tex", 7, "\\begin{document} ended by \\end{foo}.", "\\end{foo}"),
    E("./errors.tex", 8, "Missing { inserted.", "$x^$"),
    E("./errors.tex", 8, "Missing } inserted.", "$x^$"),
};

struct FixtureCase {
  const char* file;
  Lines expected;
};

const FixtureCase kFixtures[] = {
    {"pdflatex_errors.log", kErrors},
    // Without -file-line-error the same errors come as "! " lines; the file is the one open and
    // the line comes from the l.<n> line.
    {"pdflatex_errors_classic.log", kErrors},
    {"pdflatex_warnings.log",
     {
         W("./warnings.tex", 4, "Reference `missing' on page 1 undefined on input line 4."),
         W("./warnings.tex", 4, "Citation `nobody' on page 1 undefined on input line 4."),
         I("./warnings.tex", 6, "Overfull \\hbox (109.61133pt too wide) detected at line 6"),
         I("./warnings.tex", 8, "Overfull \\hbox (113.38094pt too wide) in paragraph at lines 8--8"),
         I("./warnings.tex", 8, "Underfull \\hbox (badness 10000) in paragraph at lines 8--8"),
         I("./warnings.tex", 10,
           "Font shape `OT1/cmr/m/xyz' undefined using `OT1/cmr/m/n' instead on input line 10."),
         I("./warnings.tex", std::nullopt, "Some font shapes were not available, defaults substituted."),
         W("./warnings.tex", std::nullopt, "There were undefined references."),
         W("./warnings.tex", std::nullopt, "Label(s) may have changed. Rerun to get cross-references right."),
     }},
    // A missing file stops the run at TeX's prompt for another name; the emergency stop after it
    // is not a second error, and the l.<n> line under it says where the run stopped.
    {"xelatex_missing_package.log",
     {E("./missing.tex", 3, "File `doesnotexistpkg.sty' not found.", "\\begin {document}")}},
    {"pdflatex_missing_input.log",
     {E("./main.tex", 6, "File `chapters/annexe.tex' not found.", "\\input{chapters/annexe}")}},
    {"pdflatex_missing_input_classic.log",
     {E("./main.tex", 6, "File `chapters/annexe.tex' not found.", "\\input{chapters/annexe}")}},
    // A file in a folder with a space: pdfTeX writes the name bare, LuaTeX in quotes.
    {"pdflatex_spaces.log",
     {
         W("./sub dir/ch one.tex", 1, "Reference `nolabel' on page 1 undefined on input line 1."),
         E("./sub dir/ch one.tex", 2, "Undefined control sequence.", "\\foo"),
         W("./spaces.tex", 4, "Reference `after' on page 1 undefined on input line 4."),
         W("./spaces.tex", std::nullopt, "There were undefined references."),
     }},
    // A document that needs XeTeX built with pdfTeX: fontspec stops the run in its own file,
    // its message over lines that begin "(fontspec)", padded with blanks, one of them empty
    // between two paragraphs; each line joins the message as the words TeX printed after it.
    {"pdflatex_fontspec.log",
     {E("/usr/share/texlive/texmf-dist/tex/latex/fontspec/fontspec.sty", 45,
        "Fatal Package fontspec Error: The fontspec package requires either XeTeX or LuaTeX. You must change your "
        "typesetting engine to, e.g., \"xelatex\" or \"lualatex\" instead of \"latex\" or \"pdflatex\".",
        "\\msg_fatal:nn {fontspec} {cannot-use-pdftex}")}},
    // A package's and a class's errors over several lines (\MessageBreak, twice in a row once),
    // the first in a file of the TeX installation.
    {"pdflatex_package_errors.log",
     {
         E("/usr/share/texlive/texmf-dist/tex/generic/babel/babel.sty", 4357,
           "Package babel Error: Unknown option 'klingonx'. Either you misspelled it or the language definition file "
           "klingonx.ldf was not found.",
           "\\ProcessOptions*"),
         E("./packages.tex", 3, "Package mypkg Error: First part second part.",
           "...essageBreak\\MessageBreak second part}{help}"),
         E("./packages.tex", 4, "Class myclass Error: Class first class second.",
           "...lass first\\MessageBreak class second}{help}"),
     }},
    {"lualatex_spaces.log",
     {
         W("./sub dir/ch one.tex", 1, "Reference `nolabel' on page 1 undefined on input line 1."),
         E("./sub dir/ch one.tex", 2, "Undefined control sequence.", "\\foo"),
         W("./spaces.tex", 4, "Reference `after' on page 1 undefined on input line 4."),
         W("./spaces.tex", std::nullopt, "There were undefined references."),
     }},
};

TEST(TexLog, RealEngineLogs) {
  for (const auto& c : kFixtures) {
    SCOPED_TRACE(c.file);
    std::string log = fixture(c.file);
    ASSERT_FALSE(log.empty());
    EXPECT_DIAGNOSTICS(parse_tex_log(log), c.expected);
  }
}

// Real console logs (standard output, then standard error as the compiler appends it) of the three
// engines on a full disk: a 28-page document built on a small tmpfs that had 40 to 170 KB left,
// and XeTeX once with its PDF on a read-only mount. The engines word a failed write in their own
// ways, pdfTeX at times without the system's reason, XeTeX only through perror on standard error,
// after telling that it wrote the PDF; each run is one error that says so in words, with no file
// or line (where TeX was when the disk filled is no cause).
TEST(TexLog, AnOutputThatCouldNotBeWrittenIsOneErrorInWords) {
  const Diagnostic full = E(std::nullopt, std::nullopt, "Failed to write the build's output: the disk is full");
  const std::pair<const char*, Lines> cases[] = {
      {"xelatex_disk_full.log", {full}},
      {"pdflatex_disk_full_fflush.log", {full}},
      {"pdflatex_disk_full.log",
       {E(std::nullopt, std::nullopt, "Failed to write the build's output; the disk may be full")}},
      // "! error:  (file io): fwrite() failed" first; the reason comes with perror's line after it.
      {"lualatex_disk_full.log", {full}},
      {"lualatex_disk_full_fflush.log", {full}},
      {"xelatex_read_only_pdf.log", {E(std::nullopt, std::nullopt, "Unable to open \"report.pdf\".")}},
  };
  for (const auto& [file, errors] : cases) {
    SCOPED_TRACE(file);
    Lines found;
    for (auto& d : parse_tex_log(fixture(file)))
      if (d.severity == Severity::Error) found.push_back(d);
    EXPECT_DIAGNOSTICS(found, errors);
  }
}

TEST(TexLog, CarriageReturnLineEndsReadLikeLineFeeds) {
  std::string log = fixture("pdflatex_errors.log");
  std::string crlf;
  for (char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_DIAGNOSTICS(parse_tex_log(crlf), kErrors);
}

struct ExcerptCase {
  const char* name;
  std::string log;
  Lines expected;
};

TEST(TexLog, Excerpts) {
  const ExcerptCase cases[] = {
      {"empty log", "", {}},
      {"nothing recognised", "This is pdfTeX\n(./a.tex [1] )\nOutput written on a.pdf.\n", {}},
      {"file-line error with context joined to the next line",
       "./main.tex:12: Undefined control sequence.\nl.12 \\foo\n    bar\n",
       {E("./main.tex", 12, "Undefined control sequence.", "\\foo bar")}},
      {"classic error: <recently read> ends the message, l.7 gives the line",
       "(./main.tex\n! Undefined control sequence.\n<recently read> \\bad\n\nl.7 \\bad\n\n",
       {E("./main.tex", 7, "Undefined control sequence.", "\\bad")}},
      {"message continues over lines until a stop line",
       "(./main.tex\n! Paragraph ended before \\foo was\ncomplete.\n<to be read again>\nl.3 x\n",
       {E("./main.tex", 3, "Paragraph ended before \\foo was complete.", "x")}},
      {"LaTeX Error prefix removed, See the/Type  H lines not part of the message",
       "./main.tex:3: LaTeX Error: Environment foo undefined.\nSee the LaTeX manual or LaTeX Companion for "
       "explanation.\nType  H <return>  for immediate help.\n",
       {E("./main.tex", 3, "Environment foo undefined.")}},
      {"only an emergency stop is kept",
       "(./main.tex\n! Emergency stop.\n<*> main.tex\n",
       {E("./main.tex", std::nullopt, "Emergency stop.")}},
      {"emergency stop and fatal line after an error are dropped",
       "./a.tex:1: Bad thing.\n\n! Emergency stop.\n\n!  ==> Fatal error occurred, no output PDF file produced!\n",
       {E("./a.tex", 1, "Bad thing.")}},
      {"an emergency stop at a prompt gives its place to the error before it",
       "! LaTeX Error: File `x.tex' not found.\n\nEnter file name: \n./b.tex:9: Emergency stop.\n<read *> \n\n"
       "l.9 \\input{x}\n\n",
       {E("./b.tex", 9, "File `x.tex' not found.", "\\input{x}")}},
      {"fatal line alone is kept, cleaned",
       "!  ==> Fatal error occurred, no output PDF file produced!\n",
       {E(std::nullopt, std::nullopt, "==> Fatal error occurred, no output PDF file produced!")}},
      {"l. line 13 lines after the message is too far",
       "./a.tex:4: Oops.\n\n" + filler(11) + "l.9 text\n", {E("./a.tex", 4, "Oops.")}},
      {"l. line 12 lines after the message is found; a file-line line number stays",
       "./a.tex:4: Oops.\nmore\n\n" + filler(10) + "l.9 text\n", {E("./a.tex", 4, "Oops. more", "text")}},
      {"a following error ends the context search",
       "./a.tex:1: First.\n<x>\n./a.tex:2: Second.\nl.2 two\n",
       {E("./a.tex", 1, "First."), E("./a.tex", 2, "Second.", "two")}},
      {"message running to the end of the log has no context", "./a.tex:1: First\nmore",
       {E("./a.tex", 1, "First more")}},
      {"a module's error joins its lines without their (module) prefix; another module's prefix stays",
       "./a.tex:1: LaTeX Error: One\n(LaTeX)      two\n(LaTeX)\n(LaTeX)   three\n(other)  four\n\n"
       "./a.tex:2: Critical Package x-y Error: Five\n(x-y) six\n(x-yz) seven\n(x-y)eight\n\n"
       "./a.tex:3: Undefined control sequence (x)\n(x) nine\n\n",
       {E("./a.tex", 1, "One two three (other)  four"), E("./a.tex", 2, "Critical Package x-y Error: Five six (x-yz) seven eight"),
        E("./a.tex", 3, "Undefined control sequence (x) (x) nine")}},
      {"babel warning joined over a (babel) line",
       "(./main.tex\nPackage babel Warning: No hyphenation patterns were found for\n(babel)                language "
       "'xyz' on input line 20.\n\n",
       {W("./main.tex", 20, "No hyphenation patterns were found for language 'xyz' on input line 20.")}},
      {"font warning is info", "LaTeX Font Warning: Font shape `T1/x/m/n' undefined\n\n",
       {I(std::nullopt, std::nullopt, "Font shape `T1/x/m/n' undefined")}},
      {"rerun warning takes the page line and does not open its file",
       "(./main.tex\nLaTeX Warning: Label(s) may have changed. Rerun to get cross-references right.\n[1] "
       "(./main.aux)\nLaTeX Warning: Citation `x' undefined.\n",
       {W("./main.tex", std::nullopt, "Label(s) may have changed. Rerun to get cross-references right. [1] (./main.aux)"),
        W("./main.tex", std::nullopt, "Citation `x' undefined.")}},
      {"a line opening a file with a space before its parenthesis ends a warning",
       "LaTeX Warning: one\n(./b.tex more\nLaTeX Warning: two\n",
       {W(std::nullopt, std::nullopt, "one"), W("./b.tex", std::nullopt, "two")}},
      {"other warning forms",
       "Class article Warning: odd on input line 3.\npdfTeX warning (ext4): destination with the same identifier\n"
       "Warning: plain\nLaTeX hyperref Warning: not here\n",
       {W(std::nullopt, 3, "odd on input line 3."), W(std::nullopt, std::nullopt, "destination with the same identifier"),
        W(std::nullopt, std::nullopt, "plain"), W(std::nullopt, std::nullopt, "not here")}},
      {"box message skips its lines up to a blank line",
       "(./a.tex\nOverfull \\hbox (12.0pt too wide) in paragraph at lines 10--12\n[]\\OT1/cmr/m/n/10 (./not-a-file.tex "
       "text\n\n(./b.tex)\nLaTeX Warning: w\n",
       {I("./a.tex", 10, "Overfull \\hbox (12.0pt too wide) in paragraph at lines 10--12"),
        W("./a.tex", std::nullopt, "w")}},
      {"box forms",
       "Underfull \\vbox (badness 10000) has occurred while \\output is active []\n\n"
       "Overfull \\hbox (1.0pt too wide) in alignment at lines 5--9\n\n",
       {I(std::nullopt, std::nullopt, "Underfull \\vbox (badness 10000) has occurred while \\output is active []"),
        I(std::nullopt, 5, "Overfull \\hbox (1.0pt too wide) in alignment at lines 5--9")}},
      {"an engine's own error line is an error like TeX's",
       "(./main.tex\n!pdfTeX error: pdflatex (file ./fig.pdf): PDF inclusion: required page does not exist <5>\n"
       " ==> Fatal error occurred, no output PDF file produced!\n",
       {E("./main.tex", std::nullopt, "pdflatex (file ./fig.pdf): PDF inclusion: required page does not exist <5>")}},
      {"failed writes are one error, its reason the first the system gave, whatever the language",
       "! error:  (file io): fwrite() failed\n\n./a.tex:3: fflush() failed (Espace insuffisant)\n"
       "write: No space left on device\n",
       {E(std::nullopt, std::nullopt, "Failed to write the build's output: Espace insuffisant")}},
      {"a perror line of a failed write, only with a reason the system gives",
       "close: the door\nfwrite: Unknown error 999\nwrite: Read-only file system\n",
       {E(std::nullopt, std::nullopt,
          "Failed to write the build's output: the disk it is on is read-only, so nothing can be written there")}},
      {"a failed write after an error is still said, and ends no fatal filter",
       "./a.tex:1: Bad thing.\n\nfclose: Disk quota exceeded\n!  ==> Fatal error occurred, no output PDF file produced!\n",
       {E("./a.tex", 1, "Bad thing."),
        E(std::nullopt, std::nullopt, "Failed to write the build's output: the disk quota is used up")}},
      {"nested files open and close on one line",
       "(./a.tex (./b.tex) )\n(./c.tex (./d.tex)\nLaTeX Warning: in c\n",
       {W("./c.tex", std::nullopt, "in c")}},
      {"a parenthesis that names no file hides nothing below it",
       "(./a.tex (see also\nLaTeX Warning: still a\n",
       {W("./a.tex", std::nullopt, "still a")}},
      {"Windows drive path with spaces in folders",
       "(C:/Users/a b/My Docs/doc.tex more text\nLaTeX Warning: w\n",
       {W("C:/Users/a b/My Docs/doc.tex", std::nullopt, "w")}},
      {"extension rules: too long, leading dot, empty",
       "(./main.tex (./main.synctex (.bashrc (file. (\nLaTeX Warning: w\n",
       {W("./main.tex", std::nullopt, "w")}},
      {"an absolute path with spaces in a file name",
       "(/home/a b/my doc.tex\nLaTeX Warning: w\n",
       {W("/home/a b/my doc.tex", std::nullopt, "w")}},
      {"eleven digits are no line number", "./a.tex:12345678901: Too big.\n",
       {E("./a.tex", std::nullopt, "Too big.")}},
      {"largest line number", "./a.tex:4294967295: Edge.\n", {E("./a.tex", 4294967295u, "Edge.")}},
      {"non-ASCII digits match but give no line number", "./a.tex:\xd9\xa3: Arabic digit.\n",
       {E("./a.tex", std::nullopt, "Arabic digit.")}},
      {"invalid UTF-8 is read as U+FFFD", "./a\xff.tex:2: Bad \xc3 byte.\n",
       {E("./a\xEF\xBF\xBD.tex", 2, "Bad \xEF\xBF\xBD byte.")}},
      {"a name longer than any path is no file",
       "(./a.tex (\"./" + std::string(4091, 'x') + ".tex\"\nLaTeX Warning: w\n",
       {W("./a.tex", std::nullopt, "w")}},
      {"a name of the longest path length is a file",
       "(./a.tex (\"./" + std::string(4090, 'x') + ".tex\"\nLaTeX Warning: w\n",
       {W("./" + std::string(4090, 'x') + ".tex", std::nullopt, "w")}},
      {"Unicode white space is trimmed", "./a.tex:2: Msg\xc2\xa0\nl.2 ctx\xe3\x80\x80\n",
       {E("./a.tex", 2, "Msg", "ctx")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DIAGNOSTICS(parse_tex_log(c.log), c.expected);
  }
}

// Shapes that once took time growing with the square of their size: a name that may hold
// spaces read again from its start at every space, and the current file searched for down a
// stack of parentheses that open no file. At these sizes that was hours; read in one pass, it
// is a blink, so a return of either shows as a test that does not end.
TEST(TexLog, ShapesOnceQuadraticAreReadInOnePass) {
  const size_t n = 2 << 20;
  for (const char* opening : {"(/", "(./", "(C:/"}) {
    SCOPED_TRACE(opening);
    std::string log = "(./a.tex " + std::string(opening) + std::string(n, ' ') + "\nLaTeX Warning: w\n";
    EXPECT_DIAGNOSTICS(parse_tex_log(log), (Lines{W("./a.tex", std::nullopt, "w")}));
  }

  std::string log = "(./a.tex" + std::string(n, '(') + "\n";
  const size_t warnings = 200000;
  for (size_t i = 0; i < warnings; ++i) log += "LaTeX Warning: w\n";
  auto found = parse_tex_log(log);
  ASSERT_EQ(found.size(), kMaxListedPerSeverity + 1);
  for (size_t i = 0; i < kMaxListedPerSeverity; ++i) ASSERT_EQ(found[i], W("./a.tex", std::nullopt, "w"));
  EXPECT_EQ(found.back(), W(std::nullopt, std::nullopt, "199000 more warnings not listed; see the log."));
}

// A runaway document's log: each severity is listed up to the bound, in log order, and what lies
// past it is counted in one closing problem per severity, so the errors among thousands of
// warnings still reach the list.
TEST(TexLog, ListsAtMostABoundedNumberPerSeverity) {
  const size_t bound = kMaxListedPerSeverity;
  struct Case {
    const char* name;
    size_t warnings, boxes, errors;
    Lines tail;  // what follows the listed problems
  };
  const Case cases[] = {
      {"at the bound: nothing left out", bound, 0, 0, {}},
      {"one past it", bound + 1, 0, 0, {W(std::nullopt, std::nullopt, "1 more warning not listed; see the log.")}},
      {"errors after a flood of warnings and box notes are listed, the rest counted",
       3 * bound,
       bound + 2,
       3,
       {W(std::nullopt, std::nullopt, "2000 more warnings not listed; see the log."),
        I(std::nullopt, std::nullopt, "2 more layout notes not listed; see the log.")}},
      {"errors past the bound", 0, 0, bound + 5, {E(std::nullopt, std::nullopt, "5 more errors not listed; see the log.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log = "(./a.tex\n";
    for (size_t i = 0; i < c.warnings; ++i) log += "LaTeX Warning: Reference `x' on page 1 undefined on input line 4.\n\n";
    for (size_t i = 0; i < c.boxes; ++i) log += "Overfull \\hbox (1.0pt too wide) in paragraph at lines 8--8\n\n";
    for (size_t i = 0; i < c.errors; ++i) log += "./a.tex:9: Undefined control sequence.\nl.9 \\foo\n\n";
    auto found = parse_tex_log(log);
    const size_t listed = std::min(c.warnings, bound) + std::min(c.boxes, bound) + std::min(c.errors, bound);
    ASSERT_EQ(found.size(), listed + c.tail.size());
    size_t errors = 0;
    for (size_t i = 0; i < listed; ++i) {
      ASSERT_TRUE(found[i].file.has_value());
      if (found[i].severity == Severity::Error) ++errors;
    }
    EXPECT_EQ(errors, std::min(c.errors, bound));
    EXPECT_DIAGNOSTICS(Lines(found.begin() + static_cast<std::ptrdiff_t>(listed), found.end()), c.tail);
  }
}

TEST(TexLog, VeryLongLinesAndManyThreads) {
  // One line of several megabytes must neither overflow a stack nor take long.
  std::string huge = "./a.tex:1: " + std::string(4 << 20, 'x') + "\n\n(" + std::string(1 << 20, 'y') + "\n";
  auto one = parse_tex_log(huge);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].message.size(), std::size_t(4 << 20));

  std::string log = fixture("pdflatex_warnings.log");
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        if (parse_tex_log(log).size() != 9) ++mismatches;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace vellora::test
