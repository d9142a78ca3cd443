// Folders generated in the shapes of real theses, each with one clear root: its class line in the
// root or in a settings file (at the top level or in a folder), chapters that are fragments or
// whole documents compiled on their own (\subfile, their PDFs beside them), read by the root or
// through a file of inputs, names written in another letter case than their files, a print
// version that reads the root, a test document beside it, and an input left open by a typo before
// the class line. The root has no PDF yet. Every folder must open on its root.
#include <random>

#include "commands/project.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

struct GeneratedFolder {
  std::vector<std::pair<std::string, std::string>> files;
  std::string root;
  std::string shape;  // what was drawn, to tell a failure
};

// `name` with each ASCII letter's case drawn at random: TeX finds the file all the same.
std::string in_any_case(std::mt19937& draw, const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'a' && c <= 'z' && draw() % 2 == 0) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

GeneratedFolder generate(std::mt19937& draw) {
  GeneratedFolder folder;
  auto chance = [&](unsigned in) { return draw() % in == 0; };
  const char* const roots[] = {"thesis", "book", "report", "zz-main"};
  const std::string root = roots[draw() % 4];
  folder.root = root + ".tex";
  auto add = [&](const std::string& name, const std::string& text) { folder.files.emplace_back(name, text); };

  std::string preamble;
  if (chance(4)) {
    preamble += "\\input{notes\n\n";
    folder.shape += " typo";
  }
  if (chance(2)) {
    const std::string settings = chance(2) ? "settings" : "config/settings";
    add(settings + ".tex", "\\documentclass{book}\n\\usepackage{subfiles}\n");
    preamble += "\\input{" + (settings.starts_with("config/") ? "config/" + in_any_case(draw, "settings")
                                                                : in_any_case(draw, settings)) + "}\n";
    folder.shape += " settings:" + settings;
  } else {
    preamble += "\\documentclass{book}\n\\usepackage{subfiles}\n";
  }

  std::string reads;
  const unsigned chapters = 1 + draw() % 4;
  for (unsigned i = 1; i <= chapters; ++i) {
    const std::string chapter = "ch" + std::to_string(i);
    if (chance(2)) {
      add(chapter + ".tex", "\\documentclass[" + folder.root + "]{subfiles}\n\\begin{document}\nChapter.\n\\end{document}\n");
      add(chapter + ".pdf", "%PDF-1.5\n");
      reads += "\\subfile{" + in_any_case(draw, chapter) + "}\n";
      folder.shape += " " + chapter + ":subfile";
    } else {
      add(chapter + ".tex", "\\chapter{C}\nText.\n");
      reads += "\\input{" + in_any_case(draw, chapter) + "}\n";
      folder.shape += " " + chapter + ":fragment";
    }
  }
  if (chance(2)) {
    add("chapters.tex", reads);
    reads = "\\input{" + in_any_case(draw, "chapters") + "}\n";
    folder.shape += " file-of-inputs";
  }
  add(folder.root, preamble + "\\begin{document}\n" + reads + "\\end{document}\n");

  if (chance(3)) {
    add(root + "-print.tex", "\\def\\printversion{1}\n\\input{" + root + "}\n");
    add(root + "-print.pdf", "%PDF-1.5\n");
    folder.shape += " print-wrapper";
  }
  if (chance(2)) {
    add("a-test.tex", "\\documentclass{article}\n\\begin{document}\nA test.\n\\end{document}\n");
    folder.shape += " test-document";
  }
  return folder;
}

TEST(OpenProject, MainFileOfGeneratedFolders) {
  std::mt19937 draw(45);
  constexpr int kFolders = 400;
  int wrong = 0;
  for (int n = 0; n < kFolders; ++n) {
    const GeneratedFolder folder = generate(draw);
    TempDir dir;
    for (const auto& [name, text] : folder.files) write_text(dir / name, text);
    auto found = find_main_file(dir.path());
    ASSERT_TRUE(found.ok()) << found.error();
    if (*found != folder.root) {
      ++wrong;
      ADD_FAILURE() << "folder " << n << " (" << folder.shape << " ) opened on " << found->value_or("nothing")
                    << " instead of " << folder.root;
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << kFolders;
}

}  // namespace
}  // namespace vellora::test
