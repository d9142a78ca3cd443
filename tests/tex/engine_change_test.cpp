// A project built with one engine and then another: the first build with the new engine does
// not read the auxiliary files the other engine wrote (each engine writes them in its own
// terms, and the other one fails on them), while a build with the same engine keeps them.
#include "support/test_app.h"

namespace vellora::test {
namespace {

struct Build {
  bool success = false;
  std::string errors;
  bool read_aux = false;  // LaTeX read main.aux back ("No file main.aux." otherwise)
};

Build build(TestApp& t, const fs::path& source, const std::string& engine) {
  const Json reply = value_of(call(t.app, "compile_document",
                                   Json{{"sourcePath", source.string()},
                                        {"options", {{"engine", engine}, {"synctex", true}, {"interactionMode", "nonstop"}}}}
                                       .dump()));
  const std::string log = reply["log"].get<std::string>();
  return {reply["success"].get<bool>(), reply["errors"].dump(), log.find("No file main.aux.") == std::string::npos};
}

TEST(TexCompile, TheFirstBuildAfterAnEngineChangeStartsWithoutTheOtherEnginesAuxFiles) {
  TestApp t;
  TempDir where;
  const fs::path folder = where / "Rapport";
  const Json options{{"name", "Rapport"}, {"path", folder.string()}, {"template", "report"}, {"language", "fr"}};
  ASSERT_TRUE(call(t.app, "create_project", Json{{"options", options}}.dump()).ok);
  const fs::path main = folder / "main.tex";

  std::string previous;
  for (const std::string engine : {"pdflatex", "pdflatex", "xelatex", "xelatex", "lualatex", "pdflatex"}) {
    const Build result = build(t, main, engine);
    EXPECT_TRUE(result.success) << engine << ": " << result.errors;
    EXPECT_EQ(result.errors, "[]") << engine;
    // The same engine as before reads back what the last build wrote; another starts afresh.
    EXPECT_EQ(result.read_aux, engine == previous) << engine << " after " << previous;
    previous = engine;
  }
}

}  // namespace
}  // namespace vellora::test
