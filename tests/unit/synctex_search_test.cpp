// Forward and inverse search over SyncTeX data read by our own reader.
#include <gmock/gmock.h>

#include <cmath>
#include <random>
#include <sstream>

#include "modules/synctex_reader.h"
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

// A source line that ends a paragraph before a display leaves only an empty line box: a width, no
// height. It is marked where it stands, as tall as the text line beside it in its list, and not
// by the block of text around it (which LuaTeX places by its top edge, so that block's mark lay
// above the page). Line 5 in every case; each text line reaches from 7 above to 2 below its
// baseline, the display from 10 above to 3 below.
TEST(SyncTexForward, ALineThatLeftOnlyAnEmptyLineBoxIsMarkedWhereItStands) {
  const std::string text_line = "(1,3:10,110:300,7,2\nx1,3:30,110\n)\n";
  const std::string empty_line = "(1,5:10,122:300,0,0\nh1,5:10,122:15,0,0\ng1,5:310,122\n)\n";
  const std::string display = "(1,7:100,140:100,10,3\n)\n";
  struct Case {
    const char* what;
    std::string records;
    std::vector<ForwardBox> expected;
  };
  const Case cases[] = {
      {"after a text line, in a block placed by its top edge",
       "[1,9:10,100:300,200,0\n" + text_line + empty_line + display + "]\n", {box(1, 10, 115, 300, 9)}},
      {"first in its block: the text line after it gives the height",
       "[1,9:10,100:300,200,0\n" + empty_line + "(2,3:10,134:300,7,2\n)\n]\n", {box(1, 10, 115, 300, 9)}},
      {"the nearest text line before it, past a vertical box between them",
       "[1,9:10,100:300,200,0\n(1,1:10,90:300,20,6\n)\n" + text_line + "[1,4:10,112:300,3,0\n]\n" + empty_line + display +
           "]\n",
       {box(1, 10, 115, 300, 9)}},
      {"no text line in its own list (one in a nested block): its own empty height",
       "[1,9:10,100:300,200,0\n[1,9:10,100:300,20,0\n" + text_line + "]\n" + empty_line + "]\n",
       {box(1, 10, 122, 300, 0)}},
      {"on the page itself, with a text line after it",
       empty_line + text_line, {box(1, 10, 115, 300, 9)}},
      {"an empty box inside a line of text is no line: the line is marked",
       "[1,9:10,100:300,200,0\n(1,5:10,122:300,7,2\n(1,5:40,122:50,0,0\n)\n)\n]\n", {box(1, 10, 115, 300, 9)}},
  };
  for (const auto& c : cases) {
    const auto data = parse("Input:1:main.tex\nInput:2:other.tex\n{1\n" + c.records + "}\n");
    EXPECT_THAT(forward(data, "main.tex", 5), ::testing::ElementsAreArray(c.expected)) << c.what;
    // Reading only what the search needs keeps the text line beside it, whichever input it is from.
    const auto partial = parse_synctex_text(kPreamble + "Input:1:main.tex\nInput:2:other.tex\n{1\n" + c.records + "}\n",
                                            forward_search_needs(kDir, kDir / "main.tex"));
    EXPECT_EQ(forward(partial, "main.tex", 5), forward(data, "main.tex", 5)) << c.what;
  }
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

// The containment filter against its definition, pair by pair, on lists whose edges often lie
// exactly at the tolerance: equal boxes, boxes equal but for the page, and boxes that are not
// numbers among them.
TEST(SyncTexForward, InnermostBoxesAgreeWithThePairwiseDefinition) {
  auto pairwise = [](const std::vector<ForwardBox>& boxes) {
    auto inside = [](const ForwardBox& b, const ForwardBox& a) {
      return b.h >= a.h - 0.01 && b.h + b.width <= a.h + a.width + 0.01 && b.v - b.height >= a.v - a.height - 0.01 &&
             b.v <= a.v + 0.01;
    };
    std::vector<ForwardBox> kept;
    for (const auto& a : boxes)
      if (std::none_of(boxes.begin(), boxes.end(), [&](const ForwardBox& b) { return !(b == a) && inside(b, a); }))
        kept.push_back(a);
    return kept.empty() ? boxes : kept;
  };
  std::mt19937 random(17);
  auto coordinate = [&] { return static_cast<double>(random() % 9) * 0.005 + static_cast<double>(random() % 3); };
  for (int round = 0; round < 3000; ++round) {
    std::vector<ForwardBox> boxes;
    const std::size_t count = 1 + random() % 24;
    for (std::size_t i = 0; i < count; ++i) {
      if (!boxes.empty() && random() % 8 == 0) {
        ForwardBox copy = boxes[random() % boxes.size()];
        if (random() % 2) copy.page += 1;
        boxes.push_back(copy);
        continue;
      }
      ForwardBox b{1, coordinate(), coordinate() + 3, coordinate() + 0.01, coordinate() + 0.01};
      if (random() % 40 == 0) b.width = std::nan("");
      boxes.push_back(b);
    }
    const auto expected = pairwise(boxes), found = innermost_boxes(boxes);
    ASSERT_EQ(found.size(), expected.size()) << "round " << round;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const bool same = (found[i] == expected[i]) || (std::isnan(found[i].width) && std::isnan(expected[i].width) &&
                                                      found[i].h == expected[i].h && found[i].v == expected[i].v);
      ASSERT_TRUE(same) << "round " << round << ", box " << i;
    }
  }
}

// A generated source line can leave tens of thousands of boxes on one page: rows of small boxes
// in line boxes, nested in unsized boxes. Comparing the boxes pair by pair took minutes here.
TEST(SyncTexForward, ALineWithTensOfThousandsOfBoxes) {
  constexpr int kRows = 300, kPerRow = 200, kDepth = 3000;
  std::string text = "Input:1:main.tex\n{1\n[1,1:0,1000:600,1000,0\n";
  for (int row = 0; row < kRows; ++row) {
    const std::string v = std::to_string(10 + 3 * row);
    text += "(1,7:0," + v + ":600,2,0\n";
    for (int i = 0; i < kPerRow; ++i)
      text += "(1,7:" + std::to_string(3 * i) + "," + v + ":2,1,0\nx1,7:" + std::to_string(3 * i + 1) + "," + v + "\n)\n";
    text += ")\n";
  }
  // A deep chain of unsized boxes, each with a void box of the line: all lead to the page's box.
  for (int i = 0; i < kDepth; ++i) text += "[1,2:0,950:0,0,0\nh1,7:0,950:0,0,0\n";
  for (int i = 0; i < kDepth; ++i) text += "]\n";
  text += "]\n}\n";
  const auto data = parse(text);
  const auto boxes = forward(data, "main.tex", 7);
  EXPECT_EQ(boxes.size(), static_cast<std::size_t>(kRows * kPerRow));
  EXPECT_TRUE(std::all_of(boxes.begin(), boxes.end(), [](const ForwardBox& b) { return b.width == 2; }))
      << "the row boxes and the page's box hold other boxes";
}

// Past tens of thousands, a line's first records and the first of their distinct boxes stand for
// it: a crafted file of millions of boxes on one line cost seconds and gigabytes in every search.
TEST(SyncTexForward, ALineOfMillionsOfBoxesIsMarkedByItsFirstOnes) {
  // Distinct boxes side by side, one more than are answered.
  std::string text = "Input:1:main.tex\n{1\n";
  for (std::size_t i = 0; i <= kMaxForwardBoxes; ++i) text += "(1,7:" + std::to_string(3 * i) + ",10:2,1,0\n)\n";
  text += "}\n";
  auto boxes = forward(parse(text), "main.tex", 7);
  ASSERT_EQ(boxes.size(), kMaxForwardBoxes);
  EXPECT_THAT(boxes.front(), BoxNear(box(1, 0, 9, 2, 1)));
  EXPECT_THAT(boxes.back(), BoxNear(box(1, 3.0 * (kMaxForwardBoxes - 1), 9, 2, 1)));

  // A box whose nodes alone make more records of the line than are read: a box after them is not.
  text = "Input:1:main.tex\n{1\n(1,7:0,10:2,1,0\n";
  for (std::size_t i = 0; i < kMaxForwardRecords; ++i) text += "x1,7:1,10\n";
  text += ")\n(1,7:50,10:2,1,0\n)\n}\n";
  boxes = forward(parse(text), "main.tex", 7);
  EXPECT_THAT(boxes, boxes_near(box(1, 0, 9, 2, 1)));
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

// Of the two children nearest to the point, one on each side, the one with the earlier line.
TEST(SyncTexInverse, RefinesToTheEarlierLineBesideThePoint) {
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
      {125, 95, std::pair<std::string, std::uint32_t>{"main.tex", 3}},    // between lines 3 and 4
      {145, 95, std::pair<std::string, std::uint32_t>{"other.tex", 4}},   // right of every child
      {120, 195, std::pair<std::string, std::uint32_t>{"main.tex", 31}},  // only opening records: those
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

// A line box as LuaLaTeX writes it (sections/01-3.tex, lines 86 to 94 of a paragraph that ends
// at line 95), and where the distribution's `synctex` program places clicks on it. The records
// of the current position that open the line and those after a font kern carry line 95.
TEST(SyncTexInverse, LuaLaTeXLineBoxesAnswerTheLineOfTheWord) {
  auto data = parse_synctex_text(
      "Input:72:/usr/share/texlive/texmf-dist/tex/generic/pgf/basiclayer/pgfcorelayers.code.tex\n"
      "Input:107:/doc/./sections/01-3.tex\n"
      "Content:\n"
      "{28\n"
      "(107,95:10568990,40261221:22609920,533465,162667\n"
      "x107,95:11626741,40261221\n"
      "g107,86:11854547,40261221\n"
      "$107,95:11854547,40261221\n"
      "x107,95:12229103,40261221\n"
      "[107,86:12229103,39727756:294003,696132,0\n"
      "(107,86:12229103,40023396:294003,295640,0\n"
      "x107,86:12490338,40023396\n"
      ")\n"
      "(107,86:12229103,40423888:294003,295640,0\n"
      "x107,86:12490338,40423888\n"
      ")\n"
      "]\n"
      "$107,95:12523106,40261221\n"
      "g107,86:12750912,40261221\n"
      "x107,86:13846674,40261221\n"
      "x107,86:14720269,40261221\n"
      "k72,23549:12750912,40261221:18350\n"
      "x107,95:15102999,40261221\n"
      "g107,86:15330806,40261221\n"
      "x107,86:15803976,40261221\n"
      "k72,23717:15330806,40261221:-54395\n"
      "x107,95:16077261,40261221\n"
      "x107,95:16404941,40261221\n"
      "x107,95:17296886,40261221\n"
      "g107,86:17524692,40261221\n"
      "x107,86:18908157,40261221\n"
      "g107,86:19135963,40261221\n"
      "x107,86:19481993,40261221\n"
      "k72,84542:19135963,40261221:-18350\n"
      "x107,95:19754623,40261221\n"
      "x107,95:21174788,40261221\n"
      "g107,86:21402594,40261221\n"
      "x107,86:21938679,40261221\n"
      "g107,86:22211706,40261221\n"
      "x107,86:23123967,40261221\n"
      "x107,95:24325897,40261221\n"
      "g107,86:24553703,40261221\n"
      "x107,86:25973213,40261221\n"
      "g107,86:26201019,40261221\n"
      "x107,86:26547049,40261221\n"
      "x107,95:26856379,40261221\n"
      "x107,95:27657884,40261221\n"
      "x107,95:28787069,40261221\n"
      "g107,86:29106763,40261221\n"
      "x107,86:30399788,40261221\n"
      "x107,86:30581978,40261221\n"
      "x107,86:31656768,40261221\n"
      "g107,87:31884574,40261221\n"
      "x107,87:32230604,40261221\n"
      "k72,67928:31884574,40261221:-36700\n"
      "x107,95:33178910,40261221\n"
      "g107,95:33178910,40261221\n"
      ")\n"
      "}28\n");
  // (x, the program's line); the child nearest in h would answer 95 at 165.7, 229.7, 265.7,
  // 297.7, 369.7, 437.7 and 497.7.
  const std::pair<double, std::uint32_t> cases[] = {
      {161.7, 86}, {165.7, 86}, {177.7, 86}, {185.7, 86}, {189.7, 95}, {193.7, 86}, {209.7, 86}, {225.7, 86},
      {229.7, 86}, {233.7, 86}, {241.7, 86}, {245.7, 95}, {261.7, 95}, {265.7, 86}, {297.7, 86}, {301.7, 95},
      {337.7, 86}, {369.7, 86}, {405.7, 86}, {409.7, 95}, {437.7, 86}, {481.7, 86}, {485.7, 87}, {497.7, 87},
  };
  for (const auto& [x, line] : cases) {
    auto hit = native_inverse_search(data, 28, x, 608.63);
    ASSERT_TRUE(hit) << x;
    EXPECT_EQ(hit->input, "/doc/./sections/01-3.tex");
    EXPECT_EQ(hit->line, line) << x;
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

// LuaTeX writes kerns with stray tags, tens of thousands of distinct ones in a book, and a large
// document declares thousands of inputs. Keeping track of them one by one in a list took
// minutes here.
TEST(SyncTexNeeds, ThousandsOfInputsAndStrayTags) {
  constexpr int kInputs = 20000, kStrayTags = 100000;
  std::string text = "Input:1:main.tex\n";
  for (int i = 0; i < kInputs; ++i) text += "Input:" + std::to_string(10 + i) + ":/texmf/package" + std::to_string(i) + ".sty\n";
  text += "{1\n[1,1:0,1000:600,1000,0\n";
  for (int i = 0; i < kStrayTags; ++i) {
    const std::string v = std::to_string(10 + i % 900);
    text += "(1," + std::to_string(3 + i % 50) + ":0," + v + ":600,2,0\n";
    text += "x" + std::to_string(10 + i % kInputs) + ",4:20," + v + "\n";               // a package's record
    text += "k" + std::to_string(1000000 + i) + "," + std::to_string(i) + ":30," + v + ":1\n";  // a stray tag
    text += ")\n";
  }
  text += "]\n}\n";
  const auto full = parse(text);
  const auto partial = parse_synctex_text(kPreamble + text, forward_search_needs(kDir, kDir / "main.tex"));
  for (std::uint32_t line : {3u, 30u, 52u}) EXPECT_EQ(forward(partial, "main.tex", line), forward(full, "main.tex", line));
}

// A record whose input is declared only later is kept while reading, so the file is read once;
// only an input declared unwanted and later wanted again (engines never redeclare) needs a
// second reading.
TEST(SyncTexNeeds, RecordsBeforeTheirDeclarationNeedNoSecondReading) {
  auto read = [](const std::string& text, const std::string& source) {
    const auto needs = forward_search_needs(kDir, kDir / source);
    synctex_detail::SyncTexReader reader(needs, kMaxSyncTexRecords);
    std::istringstream in(kPreamble + text);
    for (std::string line; std::getline(in, line);) reader.line(line);
    const bool incomplete = reader.incomplete();
    return std::make_pair(incomplete, forward(reader.take(), source, 4));
  };
  const std::string late =
      "{1\n(1,1:0,100:300,8,2\nx2,4:20,100\n)\n}\n"
      "Input:1:main.tex\n"
      "Input:2:late.tex\n";
  const auto [incomplete, boxes] = read(late, "late.tex");
  EXPECT_FALSE(incomplete);
  EXPECT_EQ(boxes, forward(parse(late), "late.tex", 4));
  EXPECT_EQ(boxes.size(), 1u);

  const std::string redeclared =
      "Input:2:other.tex\n"
      "{1\n(1,1:0,100:300,8,2\nx2,4:20,100\n)\n}\n"
      "Input:2:late.tex\n";
  EXPECT_TRUE(read(redeclared, "late.tex").first);
  EXPECT_EQ(forward(parse_synctex_text(kPreamble + redeclared, forward_search_needs(kDir, kDir / "late.tex")), "late.tex", 4),
            forward(parse(redeclared), "late.tex", 4));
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
