// The document head reader: the file names it takes from arguments as TeX reads them, and heads
// that open what they never close, at sizes where a reader that looks for the closing brace again
// at each command would run for hours.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "modules/document_head.h"

namespace vellora::test {
namespace {

// `piece` over and over, cut at `size` bytes.
std::string repeated(const std::string& piece, std::size_t size) {
  std::string text = piece;
  while (text.size() < size) text += text;
  text.resize(size);
  return text;
}

// An argument is read as TeX reads it: a comment runs to its line's end, and the spaces that open
// the next line are skipped, so a name split over lines to keep them short is one name.
TEST(DocumentHead, ArgumentsAreReadWithoutTheirComments) {
  struct Case {
    const char* text;
    std::vector<std::string> inputs;
    std::vector<std::string> shown;
    std::vector<std::string> shown_from_source = {};
  };
  const Case cases[] = {
      {"\\include{%\n  chapter1}", {"chapter1"}, {}},
      {"\\input{ch2% note\n}", {"ch2"}, {}},
      {"\\input{chap%\n\t  ter3%\r\n}", {"chapter3"}, {}},
      {"\\input{100\\%-done}", {"100\\%-done"}, {}},
      {"\\import{%\n parts/}{%\n intro% the first\n}", {"parts/intro"}, {}},
      {"\\subfile{\"%\n  my part\"}", {"my part"}, {}},
      {"\\includepdfmerge{%\n  a.pdf,% cover\n  1-2,%\n  b.pdf}", {}, {"a.pdf", "1-2", "b.pdf"}},
      {"\\includegraphics[width=3cm]{%\n  logo}", {}, {"logo"}},
      {"\\includestandalone[mode=buildnew]{%\n  extras}\\includegraphics{extras}", {}, {"extras"}, {"extras"}},
  };
  for (const auto& c : cases) {
    const DocumentHead head = read_document_head(c.text);
    EXPECT_EQ(head.inputs, c.inputs) << c.text;
    EXPECT_EQ(head.shown, c.shown) << c.text;
    EXPECT_EQ(head.shown_from_source, c.shown_from_source) << c.text;
  }
  // The same for an environment's name: this \begin{document} counts.
  EXPECT_EQ(read_document_head("\\documentclass{article}\n\\begin{docu%\n  ment}").document_at, 0u);
}

// An argument left open (a typo: "\\input{settings") ends where TeX ends it, at a blank line
// ("Paragraph ended before \\@iinput was complete"), and the file is read on from there: the
// class line and \\begin{document} after it count. The few commands whose argument may hold a
// blank line (\\InputIfFileExists, \\lstinputlisting) and a definition's body run on.
TEST(DocumentHead, AnArgumentLeftOpenEndsAtABlankLine) {
  struct Case {
    const char* text;
    std::vector<std::string> inputs;
    std::optional<std::size_t> class_at, document_at;
  };
  const Case cases[] = {
      {"\\input{settings\n\n\\documentclass{book}\\begin{document}", {}, 0, 0},
      {"\\documentclass{book}\\input{macros% units\n \t\n\\input{b}\\begin{document}", {"b"}, 0, 1},
      {"\\input{a\r\n \r\n\\input{b}", {"b"}, {}, {}},
      {"\\include{%\n\n\\input{b}", {"b"}, {}, {}},
      {"\\import{sub/}{a\n\n\\subimport{sub/\n\n\\input{b}", {"b"}, {}, {}},
      {"\\input{a{b\n\nc}}\\input{d}", {"d"}, {}, {}},
      {"\\begin{docu\n\n\\documentclass{book}\\begin{document}", {}, 0, 0},
      {"\\includegraphics[width=1cm\n\n\\input{b}", {"b"}, {}, {}},
      {"\\input{a\n% a comment line is no blank line\n}\\input{b}", {"a", "b"}, {}, {}},
      {"\\InputIfFileExists{a\n\n}\\input{b}", {"a", "b"}, {}, {}},
      {"\\InputIfFileExists{a\n\n\\input{b}\\documentclass{book}", {}, {}, {}},
      {"\\lstinputlisting{a\n\n\\input{b}", {}, {}, {}},
      {"\\newcommand{\\x}{a\n\n\\input{a}}\\def\\y#1{\n\n\\input{b}}\\input{c}", {"c"}, {}, {}},
  };
  for (const auto& c : cases) {
    const DocumentHead head = read_document_head(c.text);
    EXPECT_EQ(head.inputs, c.inputs) << c.text;
    EXPECT_EQ(head.class_at, c.class_at) << c.text;
    EXPECT_EQ(head.document_at, c.document_at) << c.text;
  }
}

// Editors read a "% !TeX root" line as plain text wherever it stands in the head: in text TeX
// skips (\\iffalse, a definition's body, a verbatim block, an argument that never closes) too.
TEST(DocumentHead, RootLinesAreReadWhereverTheyStand) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"\\iffalse\n% !TeX root = book.tex\n\\fi", "book.tex"},
      {"\\newcommand{\\x}{%\n  % !TeX root = book.tex\n}", "book.tex"},
      {"\\def\\x{\n%!TEX root=book.tex\n}", "book.tex"},
      {"\\begin{verbatim}\n% !TeX root = book.tex\n\\end{verbatim}", "book.tex"},
      {"\\begin{comment}\n  %  ! TeX  Root  =  book  \n\\end{comment}", "book"},
      {"\\input{open\n% !TeX root = book.tex\n", "book.tex"},
      {"\\documentclass{article}\\relax % !TeX root = book.tex", "book.tex"},
      {"line\\\\% !TeX root = book.tex", "book.tex"},
      {"% !TeX root = a.tex\n\\iffalse\n% !TeX root = b.tex\n\\fi", "a.tex"},
      {"50\\% !TeX root = book.tex\n", std::nullopt},
      {"% !TeX program = lualatex\n% TeX root = book.tex\n% !TeXroot = book.tex", std::nullopt},
  };
  for (const auto& [text, root] : cases) EXPECT_EQ(read_document_head(text).root_named, root) << text;
}

// A subfile's class line names the main document it is built through: the last of its options, as
// LaTeX hands them to the class. Only the class line of the document counts.
TEST(DocumentHead, ASubfileNamesItsMain) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"\\documentclass[thesis]{subfiles}", "thesis"},
      {"\\documentclass[%\n  ../main.tex]{subfiles}", "../main.tex"},
      {"\\documentclass [ a4paper, thesis.tex ,] { subfiles }\n\\begin{document}", "thesis.tex"},
      {"\\documentclass[thesis]{subfiles}\\documentclass[other]{subfiles}", "thesis"},
      {"\\documentclass[thesis]{article}", std::nullopt},
      {"\\documentclass{subfiles}", std::nullopt},
      {"\\documentclass[book]{report}\\documentclass[thesis]{subfiles}", std::nullopt},
      {"\\begin{document}\\documentclass[thesis]{subfiles}", std::nullopt},
      {"\\documentclass[thesis\n\n]{subfiles}", std::nullopt},
      {"\\documentclass[thesis]{subfiles", std::nullopt},
  };
  for (const auto& [text, main] : cases) EXPECT_EQ(read_document_head(text).main_named, main) << text;
  // Its arguments read, the class line counts as before and what follows is read on.
  const DocumentHead head = read_document_head("\\documentclass[thesis]{subfiles}\\input{x}\\begin{document}");
  EXPECT_EQ(head.class_at, 0u);
  EXPECT_EQ(head.document_at, 1u);
  EXPECT_EQ(head.inputs, std::vector<std::string>{"x"});
}

// A head cut at the reading limit while its file goes on: what runs on to the cut (a root line,
// a command's name, a name after \input) may go on in the file, and is not read; what the cut
// line holds before it is.
TEST(DocumentHead, WhatRunsOnToTheCutIsNotRead) {
  struct Case {
    const char* text;
    std::optional<std::string> root;
    std::vector<std::string> inputs;
    std::optional<std::size_t> class_at;
  };
  // Each as the whole file, then as a head cut where it ends.
  const std::pair<Case, Case> cases[] = {
      {{"% !TeX root = thes", "thes", {}, {}}, {"", {}, {}, {}}},
      {{"% !TeX root = a.tex\n% !TeX root = b", "a.tex", {}, {}}, {"", "a.tex", {}, {}}},
      {{"\\input{ch1}\n\\input chap", {}, {"ch1", "chap"}, {}}, {"", {}, {"ch1"}, {}}},
      {{"\\input{ch1}\\documentclass", {}, {"ch1"}, 1}, {"", {}, {"ch1"}, {}}},
      {{"\\input{ch1}\\input{ch2} % !TeX root = x", "x", {"ch1", "ch2"}, {}}, {"", {}, {"ch1", "ch2"}, {}}},
      {{"\\input chap\n", {}, {"chap"}, {}}, {"", {}, {"chap"}, {}}},
  };
  for (const auto& [whole, cut] : cases) {
    for (const auto& [end, expected] : {std::pair{HeadEnd::FileEnd, whole}, std::pair{HeadEnd::Cut, cut}}) {
      const DocumentHead head = read_document_head(whole.text, end);
      const bool cut_short = end == HeadEnd::Cut;
      EXPECT_EQ(head.root_named, expected.root) << whole.text << (cut_short ? ", cut" : "");
      EXPECT_EQ(head.inputs, expected.inputs) << whole.text << (cut_short ? ", cut" : "");
      EXPECT_EQ(head.class_at, expected.class_at) << whole.text << (cut_short ? ", cut" : "");
    }
  }
}

// 4 MiB of each shape. A 64 KiB head of "\input{" took 0.36 s when each command searched the
// rest of the head for its closing brace: 4 MiB would take about 25 minutes that way, while a
// linear reader takes well under a second even under the sanitizers.
constexpr std::size_t kHugeHead = 4 << 20;

TEST(DocumentHead, HeadsThatNeverCloseAreReadInLinearTime) {
  const char* const shapes[] = {
      "\\input{",           "\\include {",      "\\begin{",         "\\end{",
      "\\import{a/}{",      "\\newcommand\\x[", "\\def\\x#1{",      "\\includegraphics[",
      "\\includegraphics{", "\\iffalse\\ifx",   "\\begin{verbatim", "\\begin{verbatim}\\end{verbati",
      "{\\input{",          "\\lstinputlisting[language={", "\\input{\n \n",    "\\input{%\n",
      "\\iffalse%\n",       "\\input{\n",      "% % % !",          "%! TeX root =",
  };
  for (const char* shape : shapes) {
    const std::string text = repeated(shape, kHugeHead);
    const DocumentHead head = read_document_head(text);
    EXPECT_TRUE(head.inputs.empty()) << shape;
    EXPECT_FALSE(is_whole_document(text)) << shape;
  }
}

// Many files brought in are each listed once, without comparing each with all listed before
// (which took minutes on these 300,000).
TEST(DocumentHead, ManyInputsAreListedOnceInLinearTime) {
  std::string text = "\\documentclass{book}\n\\begin{document}\n";
  constexpr int kInputs = 300'000;
  text.reserve(kInputs * 32);
  char line[64];
  for (int i = 0; i < kInputs; ++i) text.append(line, std::snprintf(line, sizeof line, "\\input{c%d}\\include{c%d}\n", i, i));
  const DocumentHead head = read_document_head(text);
  ASSERT_EQ(head.inputs.size(), static_cast<std::size_t>(kInputs));
  EXPECT_EQ(head.inputs.front(), "c0");
  EXPECT_EQ(head.inputs.back(), "c" + std::to_string(kInputs - 1));
}

}  // namespace
}  // namespace vellora::test
