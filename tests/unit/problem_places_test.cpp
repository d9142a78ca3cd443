// Where the files of a build's problems lie, with a stand-in kpsewhich that answers the TeX
// installation's trees as the real one expands $TEXMF, and records that it ran.
#include "commands/problem_places.h"

#include "support/test_app.h"

namespace vellora::test {
namespace {

struct Kpsewhich {
  TempDir dir;
  std::string path() const { return dir.path().string() + ":/usr/bin:/bin"; }
  // Prints `trees` (a ':'-separated list) once asked for the expansion of $TEXMF.
  explicit Kpsewhich(const std::string& trees) {
    write_text(dir / "kpsewhich", "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/asked\"\n"
                                  "[ \"$1\" = '--expand-path=$TEXMF' ] && echo '" + trees + "'\n");
    fs::permissions(dir / "kpsewhich", fs::perms::owner_all);
  }
  std::string asked() const { return read_text(dir / "asked"); }
};

Diagnostic at(const std::string& file) { return {Severity::Error, file, 1, "x", std::nullopt}; }

TEST(ProblemPlaces, FilesOutsideTheProjectAreMarkedWithWhereTheyLie) {
  TempDir where;
  const fs::path root = where / "project";
  const fs::path texmf = where / "texmf-dist";
  fs::create_directories(root);
  fs::create_directories(texmf);
  // A tree named through a link is compared by its real path, as the problems' files are.
  fs::create_directory_symlink(texmf, where / "linked-texmf");
  Kpsewhich k("/nowhere/texmf:" + (where / "linked-texmf").string() + "::relative/tree");

  const std::optional<OutsidePlace> none;
  const std::pair<std::string, std::optional<OutsidePlace>> cases[] = {
      {(root / "main.tex").string(), none},
      {(root / "chapters" / "intro.tex").string(), none},
      {"./missing.tex", none},  // named only as the log names it
      {(texmf / "tex" / "latex" / "fontspec" / "fontspec.sty").string(), OutsidePlace::TexInstallation},
      {(where / "project-old" / "main.tex").string(), OutsidePlace::Elsewhere},  // a name that only begins alike
      {(where / "texmf-distant.sty").string(), OutsidePlace::Elsewhere},
      {"/srv/shared/macros.tex", OutsidePlace::Elsewhere},
  };
  std::vector<Diagnostic> problems;
  for (const auto& [file, place] : cases) problems.push_back(at(file));
  problems.push_back({Severity::Warning, std::nullopt, std::nullopt, "no file", std::nullopt});
  mark_files_outside(problems, root, k.path());
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(problems[i].outside_project, cases[i].second) << cases[i].first;
  EXPECT_EQ(problems.back().outside_project, none);
  EXPECT_EQ(k.asked(), "--expand-path=$TEXMF\n");  // once for the whole list
}

TEST(ProblemPlaces, KpsewhichRunsOnlyForAFileOutsideAndItsAbsenceMakesEveryOneElsewhere) {
  TempDir root;
  Kpsewhich k("/usr/share/texmf");
  std::vector<Diagnostic> inside{at((root / "main.tex").string()), at("./a.tex")};
  mark_files_outside(inside, root.path(), k.path());
  EXPECT_FALSE(fs::exists(k.dir / "asked"));

  TempDir empty;  // a PATH without kpsewhich
  std::vector<Diagnostic> outside{at("/usr/share/texmf/tex/x.sty")};
  mark_files_outside(outside, root.path(), empty.path().string());
  EXPECT_EQ(outside[0].outside_project, OutsidePlace::Elsewhere);
}

}  // namespace
}  // namespace vellora::test
