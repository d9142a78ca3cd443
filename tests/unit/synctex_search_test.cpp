// Forward and inverse search over SyncTeX data read by our own reader.
#include <gmock/gmock.h>

#include "modules/synctex_search.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

// With this unit the numbers of a record line are big points.
const std::string kPreamble = "SyncTeX Version:1\nUnit:65781.76\nContent:\n";
const fs::path kDir = "/doc";

SyncTexData parse(const std::string& content) { return parse_synctex_text(kPreamble + content); }

std::vector<ForwardBox> forward(const SyncTexData& data, const std::string& source, std::uint32_t line) {
  return native_forward_search(data, kDir, kDir / source, line);
}

// A box written the way a test reads it: top edge, not bottom.
ForwardBox box(std::uint32_t page, double h, double top, double width, double height) {
  return ForwardBox{page, h, top + height, width, height};
}

MATCHER_P(BoxNear, expected, "") {
  return arg.page == expected.page && std::abs(arg.h - expected.h) < 1e-9 && std::abs(arg.v - expected.v) < 1e-9 &&
         std::abs(arg.width - expected.width) < 1e-9 && std::abs(arg.height - expected.height) < 1e-9;
}

template <class... Boxes>
auto boxes_near(Boxes... boxes) {
  return ::testing::ElementsAre(BoxNear(boxes)...);
}

TEST(SyncTexPathKey, NormalisesOnlyWhatEnginesVary) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Doc/./Chapters/One.TEX", "/doc/chapters/one.tex"},
      {"./a/././b/./c.tex", "a/b/c.tex"},
      {"\\\\?\\C:\\Doc\\Main.tex", "c:/doc/main.tex"},
      {"chapters\\x.tex", "chapters/x.tex"},
      {"/doc/sub/../x.tex", "/doc/sub/../x.tex"},
      {"/doc//x.tex", "/doc//x.tex"},
      {"/doc/.", "/doc/."},
      {"././x.tex", "x.tex"},
      {"/a/./.tex", "/a/.tex"},
      {"/Été/ÉCOLE.tex", "/été/école.tex"},
      {"/ΟΔΟΣ", "/οδος"},  // final sigma
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(synctex_path_key(path), key) << path;
}

TEST(SyncTexForward, MatchesInputNamesTheWayEnginesWriteThem) {
  auto data = parse(
      "Input:1:/doc/./Chapters/One.tex\n"
      "Input:2:chapters/two.tex\n"
      "Input:3:/doc/sub/../three.tex\n"
      "Input:4:chapters\\four.tex\n"
      "{1\n"
      "(1,5:10,10:100,8,2\n)\n"
      "(2,5:10,30:100,8,2\n)\n"
      "(3,5:10,50:100,8,2\n)\n"
      "(4,5:10,70:100,8,2\n)\n"
      "}\n");
  EXPECT_THAT(forward(data, "chapters/one.tex", 5), boxes_near(box(1, 10, 2, 100, 10)));
  EXPECT_THAT(forward(data, "chapters/two.tex", 5), boxes_near(box(1, 10, 22, 100, 10)));
  EXPECT_TRUE(forward(data, "three.tex", 5).empty()) << "a name reached through .. does not match";
  EXPECT_THAT(forward(data, "chapters/four.tex", 5), boxes_near(box(1, 10, 62, 100, 10)));
  EXPECT_TRUE(forward(data, "other.tex", 5).empty());
}

TEST(SyncTexForward, TakesTheRequestedLineOrTheNextOneThatLeftATrace) {
  auto data = parse(
      "Input:1:main.tex\n"
      "{1\n"
      "(1,10:0,10:50,10,0\n)\n"
      "(1,11:0,20:50,10,0\n)\n"
      "(1,14:0,30:50,10,0\n)\n"
      "(1,20:0,40:50,10,0\n)\n"
      "(1,0:0,50:50,10,0\n)\n"
      "}\n");
  const std::pair<std::uint32_t, double> cases[] = {{12, 30}, {25, 40}, {0, 10}, {11, 20}, {14, 30}};
  for (const auto& [requested, bottom] : cases)
    EXPECT_THAT(forward(data, "main.tex", requested), boxes_near(box(1, 0, bottom - 10, 50, 10))) << requested;
}

TEST(SyncTexForward, NodesStandForTheirLineBoxOnTheFirstPageThatShowsTheLine) {
  auto data = parse(
      "Input:1:main.tex\n"
      "{1\n"
      "[1,1:0,0:400,600,0\n"
      "k1,7:5,5:3\n"             // a kern outside any horizontal box: nothing, not even a fallback
      "]\n"
      "}\n"
      "{2\n"
      "[1,1:0,0:400,600,0\n"
      "(1,8:10,100:300,8,2\n"
      "x1,7:20,100\n"            // three nodes of one line box: the box once
      "g1,7:40,100\n"
      "k1,7:60,100:2\n"
      ")\n"
      "(1,8:10,120:300,8,2\n"
      "$1,7:20,120\n"
      ")\n"
      "]\n"
      "}\n"
      "{3\n"
      "(1,8:10,100:300,8,2\n"
      "x1,7:20,100\n"
      ")\n"
      "}\n");
  EXPECT_THAT(forward(data, "main.tex", 7), boxes_near(box(2, 10, 92, 300, 10), box(2, 10, 112, 300, 10)));
}

TEST(SyncTexForward, UnsizedRecordsLeadToTheirSizedEnclosingBoxOrAFallback) {
  // A void box of width 0 inside a sized vertical box: the vertical box.
  auto in_vbox = parse(
      "Input:1:main.tex\n"
      "{1\n"
      "[1,1:10,200:300,150,0\n"
      "(1,2:10,100:0,0,0\n"      // an unsized horizontal box in between
      "h1,9:10,100:0,5,0\n"
      ")\n"
      "]\n"
      "}\n");
  EXPECT_THAT(forward(in_vbox, "main.tex", 9), boxes_near(box(1, 10, 50, 300, 150)));

  // No sized box anywhere: the first such record itself, with its empty size.
  auto unsized = parse(
      "Input:1:main.tex\n"
      "{1\n"
      "h1,9:10,100:0,5,1\n"
      "}\n"
      "{2\n"
      "v1,9:20,200:-3,0,0\n"
      "}\n");
  EXPECT_THAT(forward(unsized, "main.tex", 9), boxes_near(ForwardBox{1, 10, 101, 0, 6}));
}

TEST(SyncTexForward, InnermostBoxesOnly) {
  auto data = parse(
      "Input:1:main.tex\n"
      "{1\n"
      "(1,4:10,100:300,20,5\n"   // holds the next one by more than the tolerance: dropped
      "(1,4:20,100:100,8,2\n"
      ")\n"
      ")\n"
      "(1,4:120,100:100,8,2\n"   // touches the inner box without holding it: kept
      ")\n"
      "}\n");
  EXPECT_THAT(forward(data, "main.tex", 4), boxes_near(box(1, 20, 92, 100, 10), box(1, 120, 92, 100, 10)));

  // Two boxes that hold each other within the tolerance: filtering would drop both, so neither is.
  const std::vector<ForwardBox> twins{{1, 10, 20, 100, 10}, {1, 10.005, 20, 100, 10}};
  EXPECT_EQ(innermost_boxes(twins), twins);
}

TEST(SyncTexInverse, ChoosesTheSmallestBoxThatHoldsThePointOrTheNearestOne) {
  auto data = parse(
      "Input:1:main.tex\n"
      "{1\n"
      "(1,10:0,100:400,50,10\n"       // outer: 0..400 x 50..110
      "(1,11:100,100:100,10,2\n"      // inner: 100..200 x 90..102
      ")\n"
      ")\n"
      "(1,12:0,300:400,10,0\n"        // 0..400 x 290..300
      ")\n"
      "(1,13:0,400:0,10,0\n"          // zero width: never a candidate
      ")\n"
      "}\n"
      "{2\n"
      "(1,20:0,100:0,10,0\n)\n"
      "(1,21:0,100:50,0,0\n)\n"
      "}\n"
      "{3\n"
      "(1,30:50,50:10,10,0\n)\n"
      "}\n");
  struct Case {
    std::uint32_t page;
    double x, y;
    std::optional<std::uint32_t> line;
  };
  const Case cases[] = {
      {1, 150, 95, 11},     // inside both: the inner one
      {1, 100, 102, 11},    // on the inner box's corner: inside
      {1, 50, 60, 10},      // only in the outer one
      {1, 500, 295, 12},    // in none: the nearest
      {1, 200, 200, 10},    // 90 below the outer, 90 above the third: the earlier
      {2, 10, 95, std::nullopt},   // no sized horizontal box on the page
      {3, 500, 500, 30},    // a single candidate, however far
      {9, 0, 0, std::nullopt},     // no such page
  };
  for (const auto& c : cases) {
    auto hit = native_inverse_search(data, c.page, c.x, c.y);
    ASSERT_EQ(hit.has_value(), c.line.has_value()) << c.page << " " << c.x << "," << c.y;
    if (hit) {
      EXPECT_EQ(hit->line, *c.line) << c.page << " " << c.x << "," << c.y;
      EXPECT_EQ(hit->input, "main.tex");
    }
  }
}

TEST(SyncTexInverse, RefinesToTheChildNearestInH) {
  auto data = parse(
      "Input:1:main.tex\n"
      "Input:2:other.tex\n"
      "{1\n"
      "(1,5:0,100:400,10,2\n"
      "g1,3:100,100\n"
      "h2,4:140,100:0,0,0\n"
      "x7,8:118,100\n"           // tag 7 is not declared: not a child
      "k1,0:119,100:1\n"         // line 0: not a child
      "(1,6:300,100:10,5,0\n"    // a box is never a child
      ")\n"
      ")\n"
      "(1,9:0,200:400,10,2\n"
      "x1,31:110,200\n"
      "x1,32:130,200\n"
      ")\n"
      "(1,40:0,300:400,10,2\n"
      "x1,0:110,300\n"
      ")\n"
      "(1,0:0,400:400,10,2\n"
      "x1,0:110,400\n"
      ")\n"
      "}\n");
  struct Case {
    double x, y;
    std::optional<std::pair<std::string, std::uint32_t>> hit;
  };
  const Case cases[] = {
      {110, 95, std::pair<std::string, std::uint32_t>{"main.tex", 3}},
      {125, 95, std::pair<std::string, std::uint32_t>{"other.tex", 4}},
      {120, 195, std::pair<std::string, std::uint32_t>{"main.tex", 31}},  // a tie: the earlier child
      {120, 295, std::pair<std::string, std::uint32_t>{"main.tex", 40}},  // children of line 0: the box
      {120, 395, std::nullopt},                                            // and a box of line 0: nothing
  };
  for (const auto& c : cases) {
    auto hit = native_inverse_search(data, 1, c.x, c.y);
    ASSERT_EQ(hit.has_value(), c.hit.has_value()) << c.x << "," << c.y;
    if (hit) {
      EXPECT_EQ(std::make_pair(hit->input, hit->line), *c.hit) << c.x << "," << c.y;
    }
  }
}

// Reading with a search's needs leaves records out but never changes its answer.
TEST(SyncTexNeeds, LeavingRecordsOutNeverChangesAnAnswer) {
  std::string text =
      "Input:1:main.tex\n"
      "Input:2:chapters/a.tex\n";
  for (int page = 1; page <= 4; ++page) {
    text += "{" + std::to_string(page) + "\n[1,1:0,0:400,600,0\n";
    for (int row = 0; row < 6; ++row) {
      const int tag = 1 + (row + page) % 2;
      const std::string v = std::to_string(100 + 20 * row);
      text += "(" + std::to_string(tag) + "," + std::to_string(10 + row) + ":10," + v + ":300,8,2\n";
      text += "x" + std::to_string(tag) + "," + std::to_string(row + page) + ":40," + v + "\n";
      text += "g" + std::to_string(3 - tag) + "," + std::to_string(row) + ":80," + v + "\n";
      text += "h" + std::to_string(tag) + "," + std::to_string(row * 2) + ":120," + v + ":0,0,0\n)\n";
    }
    text += "]\n}\n";
  }
  // The same page number twice: inverse search reads the first.
  text += "{2\n(1,99:0,0:1000,1000,0\n)\n}\n";
  const auto full = parse(text);
  for (const char* source : {"main.tex", "chapters/a.tex", "nothing.tex"}) {
    const auto partial = parse_synctex_text(kPreamble + text, forward_search_needs(kDir, kDir / source));
    for (std::uint32_t line = 0; line < 14; ++line)
      EXPECT_EQ(forward(partial, source, line), forward(full, source, line)) << source << ":" << line;
  }
  for (std::uint32_t page = 1; page <= 5; ++page) {
    const auto partial = parse_synctex_text(kPreamble + text, inverse_search_needs(page));
    for (double y = 90; y < 230; y += 7) {
      for (double x : {0.0, 45.0, 79.0, 119.0, 500.0}) {
        auto a = native_inverse_search(partial, page, x, y), b = native_inverse_search(full, page, x, y);
        ASSERT_EQ(a.has_value(), b.has_value());
        if (a) {
          EXPECT_EQ(std::make_pair(a->input, a->line), std::make_pair(b->input, b->line));
        }
      }
    }
  }
}

TEST(SyncTexNeeds, AnInputDeclaredAfterItsRecordsIsStillFound) {
  const std::string text =
      "{1\n"
      "(1,1:0,100:300,8,2\n"
      "x2,4:20,100\n"
      ")\n"
      "}\n"
      "Input:1:main.tex\n"
      "Input:2:late.tex\n";
  const auto expected = forward(parse(text), "late.tex", 4);
  ASSERT_EQ(expected.size(), 1u);
  const auto partial = parse_synctex_text(kPreamble + text, forward_search_needs(kDir, kDir / "late.tex"));
  EXPECT_EQ(forward(partial, "late.tex", 4), expected);
}

}  // namespace
}  // namespace vellora::test
