/*
 * Checks is_build_artifact against a table of names and expected answers, printing the name with
 * each failed case.
 */
#include "modules/build_artifacts.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

TEST(BuildArtifacts, NamesOfBuildOutputs) {
  // Extensions match in any case and only at the end of the name: "aux" alone and "main.auxx" are
  // not outputs, ".log" is, and ".synctex.gz" counts while a bare ".gz" does not.
  const std::pair<const char*, bool> cases[] = {
      {"main.aux", true},          {"MAIN.LOG", true},        {"paper.synctex.gz", true}, {"paper.SyncTeX", true},
      {"x.fdb_latexmk", true},     {"slides.nav", true},      {"a.b.vrb", true},          {"main.pdf", false},
      {"main.tex", false},         {"paper.synctex(busy)", false}, {"paper.gz", false},   {"paper.bak", false},
      {"aux", false},              {"", false},               {".log", true},             {"main.auxx", false},
  };
  for (const auto& [name, artifact] : cases) EXPECT_EQ(is_build_artifact(name), artifact) << name;
}

}  // namespace
}  // namespace vellora
