// What TeX makes of the folders whose root the program must find as TeX would: each root builds
// into a PDF and reads the files the program counts as brought in, each file named unbuilt makes
// none, and of several files whose names differ only in letter case from the one written, TeX
// reads the one the program finds.
#include "commands/project.h"
#include "support/test_app.h"
#include "support/tex_decided_folders.h"

namespace vellora::test {
namespace {

struct Folder {
  TestApp t;
  TempDir dir;
  Folder() { EXPECT_TRUE(set_root(t.app.scope, dir.path().string()).ok()); }
  Json build(const std::string& source, const std::string& engine) {
    return value_of(call(t.app, "compile_document",
                         Json{{"sourcePath", (dir / source).string()},
                              {"options", {{"engine", engine}, {"synctex", false}, {"interactionMode", "nonstop"}}}}
                             .dump()));
  }
};

// Whether TeX's log shows that it opened `name` of the folder: "(./name" followed by a space, a
// line end or the closing parenthesis.
bool log_shows_read(const std::string& log, const std::string& name) {
  const std::string opened = "(./" + name;
  for (size_t at = log.find(opened); at != std::string::npos; at = log.find(opened, at + 1)) {
    const size_t after = at + opened.size();
    if (after == log.size() || log[after] == ' ' || log[after] == '\n' || log[after] == ')') return true;
  }
  return false;
}

TEST(TexMainFile, EachRootIsTheDocumentTeXBuildsAndReadsWhatItBringsIn) {
  for (const auto& row : tex_decided_folders()) {
    const std::vector<std::string> engines =
        row.every_engine ? std::vector<std::string>{"pdflatex", "xelatex", "lualatex"} : std::vector<std::string>{"pdflatex"};
    for (const auto& engine : engines) {
      Folder folder;
      for (const auto& [name, text] : row.files) write_text(folder.dir / name, text);
      const Json root = folder.build(row.root, engine);
      const std::string log = root["log"].get<std::string>();
      EXPECT_TRUE(root["outputPdf"].is_string()) << row.what << ", " << engine << "\n" << log;
      for (const auto& name : row.read)
        EXPECT_TRUE(log_shows_read(log, name)) << row.what << ", " << engine << ": " << name << "\n" << log;
      for (const auto& name : row.unbuilt)
        EXPECT_TRUE(folder.build(name, engine)["outputPdf"].is_null()) << row.what << ", " << engine << ": " << name;
    }
  }
}

// A settings file under four spellings of its name, the class line in one of them, read by
// \input{SeTtInGs}: the root builds without error only in the round where that one is the file
// TeX reads, and the program opens the folder on the root in exactly that round, with each engine.
TEST(TexMainFile, OfNamesDifferingOnlyInCaseTeXReadsTheOneTheProgramFinds) {
  const std::vector<std::string> variants = {"settings.tex", "Settings.tex", "SETTINGS.tex", "sETTINGS.tex"};
  for (const std::string engine : {"pdflatex", "lualatex"}) {
    int built = 0;
    for (const auto& holder : variants) {
      Folder folder;
      for (const auto& name : variants)
        write_text(folder.dir / name, name == holder ? "\\documentclass{article}\n" : "% no class line\n");
      write_text(folder.dir / "thesis.tex", "\\input{SeTtInGs}\n\\begin{document}\nThe thesis.\n\\end{document}\n");
      write_text(folder.dir / "a-test.tex", "\\documentclass{article}\n\\begin{document}\nA test.\n\\end{document}\n");
      // Without its class line the root still makes a PDF, but with errors.
      const bool root_built = folder.build("thesis.tex", engine)["success"].get<bool>();
      built += root_built;
      EXPECT_EQ(*find_main_file(folder.dir.path()), std::string(root_built ? "thesis.tex" : "a-test.tex"))
          << engine << ", class line in " << holder;
    }
    EXPECT_EQ(built, 1) << engine;
  }
}

}  // namespace
}  // namespace vellora::test
