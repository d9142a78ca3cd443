// What LuaLaTeX writes into its SyncTeX data, on a real document: the sheets of its own that TikZ
// fadings become (numbered like the page, before it and inside it), and line boxes whose records
// of the current position carry the lines of other paragraphs.
#include <cmath>

#include "commands/synctex.h"
#include "modules/number_text.h"
#include "modules/synctex_search.h"
#include "support/test_app.h"
#include "tex/synctex_fixture.h"

namespace vellora::test {
namespace {

// `lualatex-forms`: a TikZ fading on page 1. `lualatex-lines`: paragraphs only, whose words
// carry font kerns (the distribution's program misreads every page of the first one).
class SyncTexLuaLaTeX : public ::testing::Test, protected SyncTexCalls {
 protected:
  fs::path dir;

  void open(const std::string& fixture) {
    dir = compiled_synctex_fixture(fixture, "lualatex");
    ASSERT_TRUE(set_root(t.app.scope, dir.string()).ok());
  }
  void same_answers_from_partial_reading();
};

// Line 9 of main.tex declares a fading and begins the picture that uses it. LuaTeX writes the
// fading as a sheet of its own numbered 1, holding a 100 x 100 bp box of that line (the
// distribution's program marks those boxes alone); the picture itself is on page 1.
TEST_F(SyncTexLuaLaTeX, ThePictureIsFoundOnItsPageNotOnTheFadingsSheet) {
  open("lualatex-forms");
  const auto ours = without_tool([&] { return forward("main.tex", 9); });
  ASSERT_FALSE(ours.empty());
  for (const auto& b : ours) {
    EXPECT_EQ(b.page, 1u);
    EXPECT_GT(b.h, 50) << "not the sheet's box at the page's left edge";
    EXPECT_GT(b.width, 2.5 * b.height) << "the picture is four times wider than high";
    EXPECT_LT(b.v, 400) << "in the upper part of the page, where the picture is";
  }
}

// The distribution's program answers a file of the TikZ package for any click on page 1 (it takes
// the fading's sheet for the page); our reader answers the document's own line.
TEST_F(SyncTexLuaLaTeX, AClickOnTheFirstPageFindsTheDocumentsLine) {
  open("lualatex-forms");
  const auto boxes = without_tool([&] { return forward("main.tex", 6); });
  ASSERT_EQ(boxes.size(), 1u);
  const auto& b = boxes.front();
  EXPECT_EQ(b.page, 1u);
  // On its first word: further on, some words carry the line where the page was finished.
  const auto hit = without_tool([&] { return inverse(1, b.h + 10, b.v - b.height / 2); });
  ASSERT_TRUE(hit.is_object()) << hit.dump();
  EXPECT_EQ(hit["file"], (dir / "main.tex").string());
  EXPECT_EQ(hit["line"], 6);
}

// Clicks all along the text lines of a page land on the line the program names: of the records
// on either side of the click, the one with the earlier line, not simply the nearest one.
TEST_F(SyncTexLuaLaTeX, ClicksOnTextAnswerTheLinesTheProgramAnswers) {
  open("lualatex-lines");
  const fs::path pdf = dir / "main.pdf";
  const auto data = parse_synctex_file(pdf);
  ASSERT_TRUE(data.ok()) << data.error();
  const auto page = std::find_if(data->pages.begin(), data->pages.end(), [](const SyncTexPage& p) { return p.number == 2; });
  ASSERT_NE(page, data->pages.end());
  std::vector<const SyncTexRecord*> lines;
  for (const auto& r : page->records)
    if (r.kind == SyncTexKind::Hbox && r.width > 300 && r.height + r.depth > 5) lines.push_back(&r);
  ASSERT_GE(lines.size(), 30u);

  int clicks = 0, same = 0;
  std::string differences;
  for (std::size_t i = 0; i < lines.size(); i += lines.size() / 6) {
    const SyncTexRecord& line = *lines[i];
    const double y = line.v - line.height / 2;
    for (double x = line.h + 2; x < line.h + line.width; x += line.width / 24) {
      auto output = run_synctex_tool({"edit", "-o", "2:" + number_text::fixed(x, 2) + ":" + number_text::fixed(y, 2) + ":" + pdf.string()},
                                     dir);
      ASSERT_TRUE(output.has_value());
      std::optional<std::int64_t> expected;
      for (const auto& record : parse_synctex_tool_output(*output)) {
        auto value = tool_value(record, "Line");
        expected = value ? number_text::parse_i64(number_text::trim(*value)) : std::nullopt;
        if (expected && *expected > 0 && tool_value(record, "Input")) break;
        expected.reset();
      }
      // The program is given the point to two decimals: so is our reader.
      const auto hit = native_inverse_search(*data, 2, std::round(x * 100) / 100, std::round(y * 100) / 100);
      ASSERT_TRUE(hit.has_value());
      ++clicks;
      if (expected && hit->line == *expected) {
        ++same;
      } else {
        differences += " x=" + number_text::fixed(x, 2) + " y=" + number_text::fixed(y, 2) + ": program " +
                       (expected ? std::to_string(*expected) : "nothing") + ", ours " + std::to_string(hit->line) + ";";
      }
    }
  }
  // A few clicks between a glue and a kern at the same place may still differ.
  EXPECT_GE(same * 100, clicks * 97) << same << " of " << clicks << " clicks agree:" << differences;
}

// Reading only what one search needs (records of the source's input and the boxes around them,
// or one page) answers as reading everything, on LuaTeX's data with its stray tags and sheets.
TEST_F(SyncTexLuaLaTeX, ReadingForOneSearchAnswersAsReadingEverything) {
  for (const char* fixture : {"lualatex-forms", "lualatex-lines"}) {
    SCOPED_TRACE(fixture);
    open(fixture);
    same_answers_from_partial_reading();
  }
}

void SyncTexLuaLaTeX::same_answers_from_partial_reading() {
  const fs::path pdf = dir / "main.pdf";
  const auto full = parse_synctex_file(pdf);
  ASSERT_TRUE(full.ok()) << full.error();
  for (const char* name : {"main.tex", "text.tex"}) {
    const fs::path source = dir / name;
    const auto partial = parse_synctex_file(pdf, forward_search_needs(dir, source));
    ASSERT_TRUE(partial.ok()) << partial.error();
    for (std::uint32_t line = 0; line <= 80; ++line)
      EXPECT_EQ(native_forward_search(*partial, dir, source, line), native_forward_search(*full, dir, source, line))
          << name << ":" << line;
  }
  for (std::uint32_t page = 1; page <= 3; ++page) {
    const auto partial = parse_synctex_file(pdf, inverse_search_needs(page));
    ASSERT_TRUE(partial.ok()) << partial.error();
    for (double y = 60; y < 760; y += 13) {
      for (double x = 100; x < 520; x += 23) {
        const auto a = native_inverse_search(*partial, page, x, y), b = native_inverse_search(*full, page, x, y);
        ASSERT_EQ(a.has_value(), b.has_value());
        if (a) {
          EXPECT_EQ(std::make_pair(a->input, a->line), std::make_pair(b->input, b->line)) << page << ":" << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vellora::test
