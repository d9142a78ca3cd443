// Forward and inverse search on documents compiled by the real engines: the distribution's
// `synctex` program, our own reader, and the two side by side.
#include <cmath>

#include "modules/synctex_search.h"
#include "platform/process.h"
#include "support/test_app.h"
#include "tex/synctex_fixture.h"
#include "unit/synctex_test_support.h"

namespace vellora::test {
namespace {

constexpr double kPageWidth = 612, kPageHeight = 792;  // US letter, the article class's default

// One line of a source file and the page on which forward search must put every box it returns.
struct Probe {
  std::string source;  // relative to the document's folder
  std::uint32_t line;
  std::uint32_t page;
};

// Probes that share a page must be listed in ascending order down that page, because the first
// test requires each probe's topmost box to sit lower than the previous one's.
struct Document {
  std::string name;  // the fixture folder
  std::string engine;
  std::vector<Probe> probes;  // in reading order
};

// Each entry is one instantiation of every test below. A fixture listed under two engines, such as
// multi, is compiled once per engine.
const Document kDocuments[] = {
    {"multi", "pdflatex",
     {{"main.tex", 5, 1}, {"main.tex", 7, 1}, {"chapters/one.tex", 3, 1}, {"chapters/one.tex", 5, 1},
      {"chapters/two.tex", 3, 2}, {"chapters/two.tex", 5, 2}}},
    {"multi", "xelatex", {{"main.tex", 5, 1}, {"chapters/one.tex", 3, 1}, {"chapters/two.tex", 5, 2}}},
    {"arabic", "xelatex", {{"main.tex", 8, 1}, {"main.tex", 10, 1}, {"main.tex", 13, 1}, {"main.tex", 17, 2}}},
};

fs::path compiled(const Document& doc) { return compiled_synctex_fixture(doc.name, doc.engine); }

class SyncTexEngines : public ::testing::TestWithParam<Document>, protected SyncTexCalls {
 protected:
  fs::path dir;

  // The project root is set to the compiled folder, so "main.pdf" and each probe's relative source
  // resolve inside it. A failed ASSERT here stops the test before its body runs.
  void SetUp() override {
    dir = compiled(GetParam());
    ASSERT_TRUE(set_root(t.app.scope, dir.string()).ok());
  }

  // Hides the base overload, so tests pass a Probe instead of a file and a line.
  std::vector<ForwardBox> forward(const Probe& p) { return SyncTexCalls::forward(p.source, p.line); }
};

// Flattens boxes into rows of page, h, v, width and height, only for the JSON shown in failure
// messages.
std::vector<std::vector<double>> value_of_boxes(const std::vector<ForwardBox>& boxes) {
  std::vector<std::vector<double>> out;
  for (const auto& b : boxes) out.push_back({double(b.page), b.h, b.v, b.width, b.height});
  return out;
}

// v is the baseline, measured down the page, so a box's top edge is v - height. For example, v=100
// with height=10 (top 90) wins over v=95 with height=2 (top 93).
const ForwardBox& topmost(const std::vector<ForwardBox>& boxes) {
  return *std::min_element(boxes.begin(), boxes.end(),
                           [](const ForwardBox& a, const ForwardBox& b) { return a.v - a.height < b.v - b.height; });
}

// The outer box spans [h, h+width] across and [v-height, v] down, widened by slack on each side.
// With h=100, width=200, v=300, height=10 and slack 3, it accepts centres with x from 97 to 303
// and y from 287 to 303.
bool holds_centre(const ForwardBox& outer, const ForwardBox& inner, double slack) {
  const double cx = inner.h + inner.width / 2, cy = inner.v - inner.height / 2;
  return outer.page == inner.page && cx >= outer.h - slack && cx <= outer.h + outer.width + slack &&
         cy >= outer.v - outer.height - slack && cy <= outer.v + slack;
}

// The two answers show the same places: every box of ours lies (by its centre) in a box of the
// program, and every box of the program holds one of ours. (Ours may be finer: where a line
// holds smaller boxes of its own, such as a formula, only those are answered.)
bool same_places(const std::vector<ForwardBox>& tool, const std::vector<ForwardBox>& ours, double slack) {
  auto in_tool = [&](const ForwardBox& o) {
    return std::any_of(tool.begin(), tool.end(), [&](const ForwardBox& t) { return holds_centre(t, o, slack); });
  };
  auto holds_ours = [&](const ForwardBox& t) {
    return std::any_of(ours.begin(), ours.end(), [&](const ForwardBox& o) { return holds_centre(t, o, slack); });
  };
  // Both directions must hold. If tool is empty, any box of ours fails in_tool, so the result is
  // false.
  return std::all_of(ours.begin(), ours.end(), in_tool) && std::all_of(tool.begin(), tool.end(), holds_ours);
}

// Lets gtest print a parameter as its fixture and engine instead of raw bytes.
void PrintTo(const Document& doc, std::ostream* os) { *os << doc.name << " (" << doc.engine << ")"; }

TEST_P(SyncTexEngines, TheProgramFindsEachLineAndComesBackToIt) {
  // Page 0 matches no probe, since pages start at 1, so the first probe skips the ordering check.
  double previous_top = -1;
  std::uint32_t previous_page = 0;
  for (const auto& probe : GetParam().probes) {
    SCOPED_TRACE(probe.source + ":" + std::to_string(probe.line));
    const auto boxes = forward(probe);
    ASSERT_FALSE(boxes.empty());
    for (const auto& b : boxes) {
      EXPECT_EQ(b.page, probe.page);
      // Bounds in big points that a box of one text line should meet, with height between 3 and
      // 40.
      EXPECT_GT(b.width, 10);
      EXPECT_GT(b.height, 3);
      EXPECT_LT(b.height, 40);
      EXPECT_GE(b.h, 0);
      EXPECT_LE(b.h + b.width, kPageWidth);
      EXPECT_GT(b.v - b.height, 0);
      EXPECT_LE(b.v, kPageHeight);
    }
    // Lines further down the source sit further down the page.
    const auto& top = topmost(boxes);
    // Order is compared only within a page; on a new page, tops start again from the top.
    if (probe.page == previous_page) {
      EXPECT_GT(top.v - top.height, previous_top);
    }
    previous_page = probe.page;
    previous_top = top.v - top.height;

    // Clicking the centre of the topmost box must lead back to the probe's line, named by its
    // absolute path in the compiled folder.
    const auto back = inverse(top.page, top.h + top.width / 2, top.v - top.height / 2);
    EXPECT_EQ(back["file"], (dir / probe.source).string());
    EXPECT_EQ(back["line"], probe.line);
  }
}

TEST_P(SyncTexEngines, OurReaderAgreesWithTheProgram) {
  for (const auto& probe : GetParam().probes) {
    SCOPED_TRACE(probe.source + ":" + std::to_string(probe.line));
    const auto tool = forward(probe);
    // With PATH emptied, the program cannot be found, so our reader answers.
    const auto ours = without_tool([&] { return forward(probe); });
    ASSERT_FALSE(ours.empty());
    for (const auto& b : ours) EXPECT_EQ(b.page, probe.page);
    // Three points of slack absorb small differences in where the two readers put the box edges.
    EXPECT_TRUE(same_places(tool, ours, 3)) << to_json_text(Json(value_of_boxes(tool))) << " vs "
                                            << to_json_text(Json(value_of_boxes(ours)));

    const auto& top = topmost(ours);
    const double x = top.h + top.width / 2, y = top.v - top.height / 2;
    const auto from_tool = inverse(top.page, x, y);
    const auto from_ours = without_tool([&] { return inverse(top.page, x, y); });
    EXPECT_EQ(from_ours["file"], from_tool["file"]);
    EXPECT_EQ(from_ours["line"], from_tool["line"]);
    EXPECT_EQ(from_ours["line"], probe.line);
    EXPECT_TRUE(from_ours["column"].is_null());
  }
}

// What the engine wrote, with bytes after its gzip member (a copy padded with zeros, or with
// anything that starts no member): read as gzip reads it, the data the engine wrote.
TEST_P(SyncTexEngines, BytesAfterTheCompressedDataAreNotPartOfIt) {
  // Compares the page numbers and the count of records on each page, not the records themselves.
  const auto pages_of = [](const SyncTexData& data) {
    std::vector<std::pair<std::uint32_t, std::size_t>> pages;
    for (const auto& page : data.pages) pages.emplace_back(page.number, page.records.size());
    return pages;
  };
  const auto written = parse_synctex_file(dir / "main.pdf");
  ASSERT_TRUE(written.ok()) << written.error();
  ASSERT_FALSE(written->pages.empty());
  const std::string packed = read_text(dir / "main.synctex.gz");
  // One tail is 4096 zero bytes; the other is text that starts no gzip member.
  for (const std::string& tail : {std::string(4096, '\0'), std::string("\n% padded by a mirror\n")}) {
    TempDir copy;
    // Only the compressed file is written to the copy, so parsing by the PDF's path needs nothing
    // else beside it.
    write_text(copy / "main.synctex.gz", packed + tail);
    const auto read = parse_synctex_file(copy / "main.pdf");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(pages_of(*read), pages_of(*written));
    EXPECT_EQ(read->inputs, written->inputs);
  }
}

TEST_P(SyncTexEngines, AFrenchLocaleChangesNoResult) {
  const auto& probes = GetParam().probes;
  // Collects the raw reply bodies, so any change in how numbers are written or read shows as a
  // string difference.
  auto answers = [&] {
    std::vector<std::string> out;
    for (const auto& probe : probes) {
      auto args = to_json_text(Json{{"pdfPath", "main.pdf"}, {"sourcePath", probe.source}, {"line", probe.line}});
      out.push_back(call(t.app, "synctex_forward", args).body);
      out.push_back(without_tool([&] { return call(t.app, "synctex_forward", args).body; }));
      // Fractional coordinates make decimal separators appear in the requests.
      for (double x : {150.25, 300.5}) {
        auto point = to_json_text(Json{{"pdfPath", "main.pdf"}, {"page", probe.page}, {"x", x}, {"y", 160.75}});
        out.push_back(call(t.app, "synctex_inverse", point).body);
        out.push_back(without_tool([&] { return call(t.app, "synctex_inverse", point).body; }));
      }
    }
    return out;
  };
  // Taken before FrenchNumbers is set up; the second call must match it exactly.
  const auto in_c = answers();
  FrenchNumbers french;
  if (!french.available()) GTEST_SKIP() << "no French locale could be set up (localedef missing?)";
  EXPECT_EQ(answers(), in_c);
}

// Test names join the fixture and the engine, for example arabic_xelatex.
INSTANTIATE_TEST_SUITE_P(Documents, SyncTexEngines, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<Document>& info) {
                           return info.param.name + "_" + info.param.engine;
                         });

}  // namespace
}  // namespace vellora::test
