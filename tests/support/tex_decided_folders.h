/*
 * A table of project folders, each paired with the document that should be taken as its root,
 * built anew on every call of tex_decided_folders. Each TexDecidedFolder lists files to write into
 * an empty folder by relative path, then the expected root, the files TeX reads from it and the
 * files that must stay without a PDF. The C++ and TeX tests consume the same entries. The
 * shows_extras helper makes two entries that differ only in the appendix's text, so one layout is
 * checked both with a subfiles chapter naming its main and with a document of its own.
 */
#pragma once
// Project folders whose root is settled by what TeX does with them: an input named in another
// letter case than its file, or written with "./", a file of inputs that brings in a chapter
// compiled on its own, a chapter that names its main, an argument left open before the class line
// or \begin{document}. The C++ tests check that the program opens each folder on `root`; the TeX
// tests check, with a real engine (with each engine, for `every_engine`), that `root` is the
// document TeX builds, that it reads `read`, and that it makes no PDF of `unbuilt`.
#include <string>
#include <utility>
#include <vector>

namespace vellora::test {

// One case: the folder's files and what TeX is expected to do with them. Aggregate initialisation
// in tex_decided_folders fills the fields in declaration order, so entries may leave out the
// trailing bool, which then stays false.
struct TexDecidedFolder {
  // A sentence naming the case, the first member of each braced entry.
  const char* what;
  // Kept in the order given. A path may hold sub-folders ("config/settings.tex") or have no
  // extension at all ("Settings", "figure"), which the cases on name order rely on.
  std::vector<std::pair<std::string, std::string>> files;  // path in the folder, text
  // The expected root, relative to the folder. In two cases it is a file that reads nothing
  // (a-test.tex, a-letter.tex), because thesis.tex there cannot be the root.
  std::string root;
  std::vector<std::string> read;     // files TeX reads when it builds the root ("figure.tex")
  std::vector<std::string> unbuilt;  // files of which TeX makes no PDF
  bool every_engine = false;         // pdflatex, xelatex and lualatex all read `read`; else pdflatex
};

// Returns the list by value. Every entry is a brace-initialised TexDecidedFolder, and every_engine
// is set only in the three cases whose input is written with ./.
inline std::vector<TexDecidedFolder> tex_decided_folders() {
  // Every .pdf in these folders holds only this header line; no case needs a real document in it.
  const std::string pdf = "%PDF-1.5\n";
  // A test document that reads nothing: the root, reading more, wins over it once seen whole.
  const std::string whole = "\\documentclass{article}\n\\begin{document}\nA document of its own.\n\\end{document}\n";
  // A body with no class line and no document environment. The last four cases place it in
  // chapter.tex, read by thesis.tex through \input{chapter}. It is listed in `read` except in the
  // case where a-letter.tex is the root.
  const std::string chapter = "\\section{One}\nText.\n";
  // The root shows extras.tex with \includestandalone, which brings in an appendix compiled on its
  // own: the appendix's PDF is beside it, extras.tex builds nothing alone.
  const auto shows_extras = [&](const char* what, const std::string& appendix) {
    // thesis.tex is the root in both cases made here, and extras.tex and appendix.tex are both
    // read. Only extras.tex, which holds nothing but \subfile{appendix}, is listed as unbuilt.
    // every_engine stays false.
    return TexDecidedFolder{
        what,
        {{"appendix.tex", appendix},
         {"appendix.pdf", pdf},
         {"extras.tex", "\\subfile{appendix}\n"},
         {"thesis.tex", "\\documentclass{book}\n\\usepackage{standalone}\n\\usepackage{subfiles}\n\\begin{document}\n"
                        "The thesis.\n\\includestandalone{extras}\n\\end{document}\n"}},
        "thesis.tex",
        {"extras.tex", "appendix.tex"},
        {"extras.tex"}};
  };
  // Cases come in groups: names resolved in another letter case, where the fourth case shows a
  // folder name in another case failing so that the thesis loses to a-test.tex. Then come the
  // order between a name as written and with .tex added, with and without ./; chapters that name
  // their main; files of inputs that bring in chapters; and arguments left open before the
  // preamble ends.
  return {
      {"a figure brought in by its name in another case, its PDF beside it",
       {{"figure.tex", "\\documentclass{standalone}\n\\begin{document}\nA figure.\n\\end{document}\n"},
        {"figure.pdf", pdf},
        {"thesis.tex", "\\documentclass{article}\n\\usepackage{standalone}\n\\begin{document}\n\\input{Figure}\n"
                       "\\end{document}\n"}},
       "thesis.tex",
       {"figure.tex"},
       {}},
      {"a chapter compiled on its own, included by its name in another case",
       {{"chapter1.tex", "\\documentclass{article}\n\\begin{document}\nChapter one.\n\\end{document}\n"},
        {"chapter1.pdf", pdf},
        {"thesis.tex", "\\documentclass{book}\n\\usepackage{standalone}\n\\begin{document}\n\\include{Chapter1}\n"
                       "\\end{document}\n"}},
       "thesis.tex",
       {"chapter1.tex"},
       {}},
      {"the class line from a settings file in a sub-folder, its name in another case",
       {{"a-test.tex", whole},
        {"config/settings.tex", "\\documentclass{article}\n"},
        {"thesis.tex", "\\input{config/Settings}\n\\begin{document}\nThe thesis.\n\\end{document}\n"}},
       "thesis.tex",
       {"config/settings.tex"},
       {}},
      {"a folder named in another case is not found: the settings file is not read",
       {{"a-test.tex", whole},
        {"config/settings.tex", "\\documentclass{article}\n"},
        {"thesis.tex", "\\input{Config/settings}\n\\begin{document}\nThe thesis.\n\\end{document}\n"}},
       "a-test.tex",
       {},
       {"thesis.tex"}},
      {"the name as written comes before a name in another case with .tex added",
       {{"a-test.tex", whole},
        {"Settings", "\\documentclass{article}\n"},
        {"settings.tex", "% settings of an older version, no class line\n"},
        {"thesis.tex", "\\input{Settings}\n\\begin{document}\nThe thesis.\n\\end{document}\n"}},
       "thesis.tex",
       {"Settings"},
       {}},
      {"in another case, the name with .tex added comes before the name as written",
       {{"a-test.tex", whole},
        {"SETTINGS.tex", "\\documentclass{article}\n"},
        {"settings", "% no class line\n"},
        {"thesis.tex", "\\input{Settings}\n\\begin{document}\nThe thesis.\n\\end{document}\n"}},
       "thesis.tex",
       {"SETTINGS.tex"},
       {}},
      {"a name written with ./: the name with .tex added in another case comes before the name as written",
       {{"a-test.tex", whole},
        {"Settings.tex", "\\documentclass{article}\n"},
        {"settings", "% no class line\n"},
        {"thesis.tex", "\\input{./settings}\n\\begin{document}\nThe thesis.\n\\end{document}\n"}},
       "thesis.tex",
       {"Settings.tex"},
       {},
       true},
      {"a name written with ./ below the top level: the same order in its folder",
       {{"a-test.tex", whole},
        {"config/SETTINGS.tex", "\\documentclass{article}\n"},
        {"config/settings", "% no class line\n"},
        {"thesis.tex", "\\input{./config/settings}\n\\begin{document}\nThe thesis.\n\\end{document}\n"}},
       "thesis.tex",
       {"config/SETTINGS.tex"},
       {},
       true},
      {"a name written with ./ brings in a figure with .tex added in another case, not the name as written",
       {{"Figure.tex", "\\documentclass{standalone}\n\\begin{document}\nA figure.\n\\end{document}\n"},
        {"Figure.pdf", pdf},
        {"figure", "A figure's notes.\n"},
        {"thesis.tex", "\\documentclass{article}\n\\usepackage{standalone}\n\\begin{document}\n\\input{./figure}\n"
                       "\\end{document}\n"}},
       "thesis.tex",
       {"Figure.tex"},
       {},
       true},
      {"a chapter compiled on its own that the main does not read yet names it as its main",
       {{"dissertation.tex", "\\documentclass{report}\n\\usepackage{subfiles}\n\\begin{document}\n\\subfile{intro}\n"
                             "\\end{document}\n"},
        {"intro.tex", "\\documentclass[dissertation]{subfiles}\n\\begin{document}\nIntroduction.\n\\end{document}\n"},
        {"newchapter.tex", "\\documentclass[dissertation]{subfiles}\n\\begin{document}\nA new chapter.\n\\end{document}\n"},
        {"newchapter.pdf", pdf}},
       "dissertation.tex",
       {"intro.tex"},
       {}},
      {"a chapter names its main as ./ and a name without .tex after a comment, beside a test document with its PDF",
       {{"a-test.tex", whole},
        {"a-test.pdf", pdf},
        {"ch1.tex", "\\documentclass[%\n  ./thesis]{subfiles}\n\\begin{document}\nChapter one.\n\\end{document}\n"},
        {"ch1.pdf", pdf},
        {"thesis.tex", "\\documentclass{book}\n\\usepackage{subfiles}\n\\begin{document}\nThe thesis.\n\\end{document}\n"}},
       "thesis.tex",
       {},
       {}},
      shows_extras("a file the main shows with \\includestandalone reads a chapter that names the main",
                   "\\documentclass[thesis.tex]{subfiles}\n\\begin{document}\nThe appendix.\n\\end{document}\n"),
      shows_extras("a file the main shows with \\includestandalone reads a document compiled on its own",
                   "\\documentclass{article}\n\\begin{document}\nThe appendix alone.\n\\end{document}\n"),
      {"a file of inputs that the root reads brings in a chapter compiled on its own",
       {{"ch1.tex", "\\documentclass[thesis.tex]{subfiles}\n\\begin{document}\nChapter one.\n\\end{document}\n"},
        {"ch1.pdf", pdf},
        {"chapters.tex", "\\subfile{ch1}\n"},
        {"thesis.tex", "\\documentclass{book}\n\\usepackage{subfiles}\n\\begin{document}\n\\input{chapters}\n"
                       "\\end{document}\n"}},
       "thesis.tex",
       {"chapters.tex", "ch1.tex"},
       {}},
      {"a file of inputs that the root includes brings in two chapters compiled on their own",
       {{"a-intro.tex", "\\documentclass[thesis.tex]{subfiles}\n\\begin{document}\nIntroduction.\n\\end{document}\n"},
        {"a-intro.pdf", pdf},
        {"b-method.tex", "\\documentclass[thesis.tex]{subfiles}\n\\begin{document}\nMethod.\n\\end{document}\n"},
        {"b-method.pdf", pdf},
        {"body.tex", "\\subfile{a-intro}\n\\subfile{b-method}\n"},
        {"thesis.tex", "\\documentclass{report}\n\\usepackage{subfiles}\n\\begin{document}\n\\include{body}\n"
                       "\\end{document}\n"}},
       "thesis.tex",
       {"body.tex", "a-intro.tex", "b-method.tex"},
       {}},
      {"an input left open before the class line ends at the blank line",
       {{"a-letter.tex", whole},
        {"chapter.tex", chapter},
        {"settings.tex", "\\newcommand{\\unit}{cm}\n"},
        {"thesis.tex", "\\input{settings\n\n\\documentclass{report}\n\\begin{document}\nThe thesis.\n"
                       "\\input{chapter}\n\\end{document}\n"}},
       "thesis.tex",
       {"chapter.tex"},
       {}},
      {"an input left open before \\begin{document} ends at the blank line, the line after a comment",
       {{"a-letter.tex", whole},
        {"chapter.tex", chapter},
        {"macros.tex", "\\newcommand{\\unit}{cm}\n"},
        {"thesis.tex", "\\documentclass{report}\n\\input{macros% units\n   \n\\begin{document}\nThe thesis.\n"
                       "\\input{chapter}\n\\end{document}\n"}},
       "thesis.tex",
       {"chapter.tex"},
       {}},
      {"an import and an environment's name left open end at their blank lines",
       {{"a-letter.tex", whole},
        {"chapter.tex", chapter},
        {"parts/settings.tex", "\\newcommand{\\unit}{cm}\n"},
        {"thesis.tex", "\\RequirePackage{import}\n\\import{parts/}{settings\n\n\\begin{filecontents\n\n"
                       "\\documentclass{report}\n\\begin{document}\nThe thesis.\n\\input{chapter}\n\\end{document}\n"}},
       "thesis.tex",
       {"chapter.tex"},
       {}},
      {"a name left open in \\InputIfFileExists runs on over blank lines to the end of the file",
       {{"a-letter.tex", whole},
        {"chapter.tex", chapter},
        {"settings.tex", "\\newcommand{\\unit}{cm}\n"},
        {"thesis.tex", "\\InputIfFileExists{settings\n\n\\documentclass{report}\n\\begin{document}\nThe thesis.\n"
                       "\\input{chapter}\n\\end{document}\n"}},
       "a-letter.tex",
       {},
       {"thesis.tex"}},
  };
}

}  // namespace vellora::test
