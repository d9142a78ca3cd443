// The file TeX reads for a written name, among a folder's names in the order the system lists
// them: the orders below are those kpsewhich and the engines (pdflatex, xelatex, lualatex) follow
// on ext4, checked with a folder listed in the same order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modules/tex_file_search.h"

namespace vellora::test {
namespace {

TEST(TexFileSearch, NamesAreFoundInTeXsOrder) {
  struct Case {
    std::vector<std::string> listed;  // the top level, in listing order
    const char* written;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      // A name to search for: each tried name exactly, then each in other letter cases.
      {{"data", "Data.tex"}, "data", "data"},
      {{"DATA", "Data.tex"}, "data", "Data.tex"},
      {{"Data.tex", "data.tex"}, "data", "data.tex"},
      {{"DATA.TEX", "Data.tex"}, "data", "DATA.TEX"},
      // A path from ./: each tried name exactly and then in other letter cases, before the next.
      {{"data", "Data.tex"}, "./data", "Data.tex"},
      {{"data.TEX", "data"}, "./data", "data.TEX"},
      {{"DATA", "data"}, "./data", "data"},
      {{"DATA"}, "./data", "DATA"},
      {{"DATA.TEX", "data", "data.tex"}, "./data", "data.tex"},
      {{"data", "Data.tex"}, "./DATA", "Data.tex"},
      {{"data", "Data.tex"}, ".//./data", "Data.tex"},
      // A name that ends in .tex is tried as written only.
      {{"DATA", "data"}, "./data.tex", std::nullopt},
      {{"data.tex.TEX"}, "data.tex", std::nullopt},
      {{"Data.TEX"}, "data.tex", "Data.TEX"},
      // Only ASCII letters fold; a name leading out of the project finds nothing.
      {{"R\xC3\x89SUM\xC3\x89.tex"}, "r\xC3\xA9sum\xC3\xA9", std::nullopt},
      {{"data.tex"}, "../data", std::nullopt},
      {{"data.tex"}, "/data", std::nullopt},
  };
  for (const auto& c : cases) {
    const FolderNames top(c.listed);
    const NamesOfFolder names_of = [&](const std::string& folder) { return folder.empty() ? &top : nullptr; };
    EXPECT_EQ(find_tex_input(c.written, names_of), c.found) << c.written << " among " << c.listed.front() << "...";
  }
}

// Below the top level the folder is named as written, and the same order holds in it.
TEST(TexFileSearch, AFolderOfManyNamesFindsEachAndNoOther) {
  std::vector<std::string> listed;
  for (int i = 0; i < 5000; ++i) listed.push_back("Part" + std::to_string(i) + ".tex");
  const FolderNames parts(listed);
  const NamesOfFolder names_of = [&](const std::string& folder) { return folder == "parts" ? &parts : nullptr; };
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "part" + std::to_string(i);
    ASSERT_EQ(find_tex_input("parts/" + name, names_of), "parts/P" + name.substr(1) + ".tex") << name;
    ASSERT_EQ(find_tex_input("./parts/" + name + "x", names_of), std::nullopt) << name;
  }
  EXPECT_EQ(find_tex_input("Parts/part1", names_of), std::nullopt);
}

}  // namespace
}  // namespace vellora::test
