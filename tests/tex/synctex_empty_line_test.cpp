// A source line that left only an empty line box, on a document each engine compiles: the line
// that ends a paragraph before a display. Our reader marks it where the line stands, between the
// paragraph and the display, where the distribution's program marks it (with no height).
#include "modules/synctex_search.h"
#include "support/test_app.h"
#include "tex/synctex_fixture.h"

namespace vellora::test {
namespace {

// Lines of `empty-line/main.tex`: the paragraph, written at its last line (5); the blank line and
// `\begin{equation}` (6), which leave the empty line box; the display's formula (8).
constexpr std::uint32_t kParagraph = 5, kEmptyLine = 6, kDisplay = 8;

class SyncTexEmptyLine : public ::testing::TestWithParam<std::string>, protected SyncTexCalls {};

double top_of(const ForwardBox& b) { return b.v - b.height; }

TEST_P(SyncTexEmptyLine, TheLineIsMarkedBetweenTheParagraphAndTheDisplay) {
  const fs::path dir = compiled_synctex_fixture("empty-line", GetParam());
  ASSERT_TRUE(set_root(t.app.scope, dir.string()).ok());
  const auto paragraph = without_tool([&] { return forward("main.tex", kParagraph); });
  const auto display = without_tool([&] { return forward("main.tex", kDisplay); });
  const auto ours = without_tool([&] { return forward("main.tex", kEmptyLine); });
  ASSERT_FALSE(paragraph.empty());
  ASSERT_FALSE(display.empty());
  ASSERT_EQ(ours.size(), 1u);

  const ForwardBox& last_line = *std::max_element(paragraph.begin(), paragraph.end(),
                                                  [](const ForwardBox& a, const ForwardBox& b) { return a.v < b.v; });
  double display_top = top_of(display.front());
  for (const auto& b : display) display_top = std::min(display_top, top_of(b));

  const ForwardBox& mark = ours.front();
  EXPECT_EQ(mark.page, 1u);
  EXPECT_NEAR(mark.h, last_line.h, 0.01);
  EXPECT_NEAR(mark.width, last_line.width, 0.01) << "across the text's width";
  EXPECT_NEAR(mark.height, last_line.height, 0.01) << "as tall as the text line above it";
  EXPECT_GE(top_of(mark), last_line.v - 0.01) << "below the paragraph";
  EXPECT_LE(mark.v, display_top + 0.01) << "above the display";

  // The program marks the empty box itself, on its baseline: inside our mark.
  const auto tool = forward("main.tex", kEmptyLine);
  ASSERT_FALSE(tool.empty());
  EXPECT_EQ(tool.front().page, 1u);
  EXPECT_NEAR(tool.front().width, mark.width, 0.01);
  EXPECT_GE(tool.front().v, top_of(mark));
  EXPECT_LE(tool.front().v, mark.v);
}

INSTANTIATE_TEST_SUITE_P(Engines, SyncTexEmptyLine, ::testing::Values("pdflatex", "xelatex", "lualatex"));

}  // namespace
}  // namespace vellora::test
