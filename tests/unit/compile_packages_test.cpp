// The package check, with a stand-in kpsewhich that records its arguments.
#include "commands/packages.h"

#include "support/test_app.h"

namespace vellora::test {
namespace {

// The script lives in a fresh temporary folder, and path() puts that folder ahead of /usr/bin and
// /bin, so a search for kpsewhich finds it first while sh tools such as dirname still resolve.
struct Kpsewhich {
  TempDir dir;
  std::string path() const { return dir.path().string() + ":/usr/bin:/bin"; }
  // Answers the ".sty" files named in `found` (as a TeX tree path), records its arguments.
  explicit Kpsewhich(const std::string& found_lines) {
    // found_lines is pasted between single quotes as the printf format, so printf turns its
    // backslash escapes into line breaks; the arguments go one per line to "args" beside the
    // script, which each run overwrites.
    write_text(dir / "kpsewhich", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nprintf '" + found_lines + "'\n");
    fs::permissions(dir / "kpsewhich", fs::perms::owner_all);
  }
  // Splits on '\n'; the script ends every argument with a line break, so each line, the last
  // included, is whole.
  std::vector<std::string> args() const {
    std::vector<std::string> out;
    std::string text = read_text(dir / "args");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  // The args file appears only once the script has run, so this tells whether the check started
  // kpsewhich at all.
  bool ran() const { return fs::exists(dir / "args"); }
};

TEST(PackageCheck, AnswersFoundNamesInRequestOrderAndSpelling) {
  Kpsewhich k("/tex/latex/tools/array.sty\\r\\n  /tex/latex/amsmath/amsmath.sty  \\n\\n/tex/hyperref.sty\\n");
  auto found = check_latex_packages({"hyperref", "AMSMath", "amsmath", "nothere", "array", "amsmath"}, k.path());
  ASSERT_TRUE(found.ok()) << found.error();
  // Request order, exact case and duplicates are kept: "AMSMath" is not found and "amsmath" counts
  // twice, though the output lists amsmath once, padded and after a "\r".
  EXPECT_EQ(*found, (std::vector<std::string>{"hyperref", "amsmath", "array", "amsmath"}));
  EXPECT_EQ(k.args(), (std::vector<std::string>{"hyperref.sty", "AMSMath.sty", "amsmath.sty", "nothere.sty", "array.sty",
                                                "amsmath.sty"}));
}

TEST(PackageCheck, InvalidNamesAreSkippedAndNothingRunsForNone) {
  Kpsewhich k("");
  // Empty, leading dash, space, dot, non-ASCII bytes, and 65 characters.
  const std::vector<std::string> invalid{"", "-bad", "a b", "a.b", "caf\xc3\xa9", std::string(65, 'a')};
  auto none = check_latex_packages(invalid, k.path());
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(k.ran());

  // 64 characters still pass, as do underscore, dash and digits after the first character.
  auto some = check_latex_packages({"-x", std::string(64, 'a'), "ok_name-2"}, k.path());
  ASSERT_TRUE(some.ok());
  EXPECT_EQ(k.args(), (std::vector<std::string>{std::string(64, 'a') + ".sty", "ok_name-2.sty"}));
}

TEST(PackageCheck, AtMost200NamesAreLookedUp) {
  Kpsewhich k("/t/p0.sty\\n/t/p199.sty\\n/t/p200.sty\\n");
  std::vector<std::string> names;
  for (int i = 0; i < 250; ++i) names.push_back("p" + std::to_string(i));
  auto found = check_latex_packages(names, k.path());
  ASSERT_TRUE(found.ok());
  // p200 is printed but is the 201st name, never asked for, so it is not reported.
  EXPECT_EQ(*found, (std::vector<std::string>{"p0", "p199"}));
  EXPECT_EQ(k.args().size(), 200u);
}

TEST(PackageCheck, MissingToolIsAnError) {
  TempDir empty;
  EXPECT_EQ(check_latex_packages({"amsmath"}, empty.path().string()).error(),
            "kpsewhich could not be run: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vellora::test
