// The two SyncTeX commands through the dispatcher, with a stand-in `synctex` program (or none)
// and SyncTeX data of our own making.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "modules/gzip.h"
#include "modules/synctex_native.h"
#include "platform/file_faults.h"
#include "support/repeated_gzip.h"
#include "support/processes.h"
#include "support/test_app.h"
#include "synctex_test_support.h"

namespace vellora::test {
namespace {

using namespace std::chrono_literals;

// Positions in big points (see the unit), records of `main.tex` and `chapters/one.tex`.
std::string sample_synctex(const fs::path& root) {
  return "SyncTeX Version:1\n"
         "Input:1:" + root.string() + "/./main.tex\n"
         "Input:2:chapters/one.tex\n"
         "Unit:65781.76\n"
         "Content:\n"
         "{1\n"
         "(1,5:72,100:400,8,2\n"
         "x1,4:80,100\n"
         ")\n"
         "(2,3:72,120:400,8,2\n"
         "x2,2:80,120\n"
         ")\n"
         "}\n";
}

class SyncTexCommand : public ::testing::Test {
 protected:
  TestApp t;
  TempDir bin;
  fs::path root = t.home.path() / "proj";
  std::optional<ScopedEnv> path;

  void SetUp() override {
    fs::create_directories(root / "chapters");
    ASSERT_TRUE(set_root(t.app.scope, root.string()).ok());
    write_text(root / "doc.synctex.gz", *gzip(sample_synctex(root)));
    without_tool();
  }
  // PATH holds only a folder without `synctex`: the program cannot start.
  void without_tool() {
    fs::remove(bin.path() / "synctex");
    path.emplace("PATH", bin.path().string());
  }
  fs::path with_tool(const std::string& output, int exit_code = 0) {
    return write_fake_synctex(bin.path(), output, exit_code);
  }

  Reply forward(const std::string& source, std::uint32_t line, const std::string& pdf = "doc.pdf",
                std::optional<bool> wait = std::nullopt) {
    Json args{{"pdfPath", pdf}, {"sourcePath", source}, {"line", line}};
    if (wait) args["waitForReading"] = *wait;
    return call(t.app, "synctex_forward", to_json_text(args));
  }
  Reply inverse(std::uint32_t page, double x, double y, const std::string& pdf = "doc.pdf",
                std::optional<bool> wait = std::nullopt) {
    Json args{{"pdfPath", pdf}, {"page", page}, {"x", x}, {"y", y}};
    if (wait) args["waitForReading"] = *wait;
    return call(t.app, "synctex_inverse", to_json_text(args));
  }
};

// The answers our reader gives on sample_synctex.
constexpr const char* kLineFourBox = R"([{"page":1,"h":72.0,"v":102.0,"width":400.0,"height":10.0}])";

// What makes a SyncTeX file large while it holds little: each put after sample_synctex's page as
// gzip members of their own, small on disk, going on for more than a piece of reading past the mark
// (so that a file damaged at its end is found large before it is found damaged).
struct LargeShape {
  const char* what;
  std::string chunk;  // repeated
  std::size_t copies;
};
std::vector<LargeShape> large_shapes() {
  auto times = [](const std::string& line, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += line;
    return out;
  };
  const std::size_t lines = kLargeSyncTexLines / 100'000 + 3;
  return {
      {"millions of the shortest records", times("x1,3:0,0\n", 100'000), lines},
      {"millions of sheets, each inside the one before", times("{3\n", 100'000), lines},
      {"a hundred thousand input declarations", times("Input:9:x.tex\n", 1'000), kLargeSyncTexInputs / 1'000 + 40},
  };
}
std::string large_synctex_gz(const fs::path& root, const LargeShape& shape) {
  return *gzip(sample_synctex(root)) + *gzip("{2\n") + repeated_member(shape.chunk, {.copies = shape.copies}) +
         *gzip("}2\n");
}

// The same bytes but for the last member's checksum: the same size, and refused if read.
std::string with_bad_checksum(std::string packed) {
  packed[packed.size() - 8] = static_cast<char>(packed[packed.size() - 8] ^ 1);
  return packed;
}

std::string view_block(const std::vector<std::string>& records) {
  std::string out = "This is SyncTeX command line utility, version 1.5\nSyncTeX result begin\n";
  for (const auto& r : records) out += r;
  return out + "SyncTeX result end\n";
}

TEST_F(SyncTexCommand, FindsTheDataBesideThePdfOrSaysWhy) {
  fs::create_directories(root / "folder.synctex");  // a folder named like the plain file passes
  fs::create_directories(root / "gzfolder.synctex.gz");  // one named like the compressed file does not
  write_text(t.home.path() / "outside.synctex.gz", "x");
  const std::string none = "No SyncTeX data for this PDF. Compile the document first.";
  const std::pair<std::string, std::string> cases[] = {
      {"doc.PDF", ""},
      {(root / "doc.Pdf").string(), ""},
      {"doc.pdf.bak", "'doc.pdf.bak' is not a PDF file"},
      {".pdf", "'.pdf' is not a PDF file"},
      {"doc", "'doc' is not a PDF file"},
      {"../outside.pdf", "Access denied: '../outside.pdf' is outside the open project"},
      {"missing.pdf", none},
      {"gzfolder.pdf", none},
      {"folder.pdf", "Cannot read SyncTeX data: Is a directory (os error 21)"},
  };
  for (const auto& [pdf, error] : cases) {
    for (auto reply : {forward("main.tex", 4, pdf), inverse(1, 100, 96, pdf)}) {
      if (error.empty()) EXPECT_TRUE(reply.ok) << pdf << ": " << reply.body;
      else EXPECT_EQ(error_of(reply), error) << pdf;
    }
  }
  EXPECT_EQ(error_of(forward("../x.tex", 4)), "Access denied: '../x.tex' is outside the open project");

  TestApp fresh;
  EXPECT_EQ(error_of(call(fresh.app, "synctex_forward", R"({"pdfPath":"a.pdf","sourcePath":"a.tex","line":1})")),
            "No project is open");
  EXPECT_EQ(error_of(call(fresh.app, "synctex_inverse", R"({"pdfPath":"a.pdf","page":1,"x":1,"y":1})")),
            "No project is open");
}

TEST_F(SyncTexCommand, DecodesItsArguments) {
  const std::string prefix = "invalid args `column` for command `synctex_forward`: ";
  auto args = [](const std::string& column) {
    return R"({"pdfPath":"doc.pdf","sourcePath":"main.tex","line":4,"column":)" + column + "}";
  };
  EXPECT_EQ(error_of(call(t.app, "synctex_forward", args("-1"))).substr(0, prefix.size()), prefix);
  EXPECT_EQ(error_of(call(t.app, "synctex_forward", args("2.5"))).substr(0, prefix.size()), prefix);
  EXPECT_TRUE(call(t.app, "synctex_forward", args("null")).ok);
  EXPECT_EQ(error_of(call(t.app, "synctex_forward", R"({"pdfPath":"doc.pdf","line":4})")),
            "invalid args `sourcePath` for command `synctex_forward`: command synctex_forward missing required key sourcePath");
  // An integer is a fine coordinate.
  EXPECT_TRUE(call(t.app, "synctex_inverse", R"({"pdfPath":"doc.pdf","page":1,"x":100,"y":96})").ok);
}

TEST_F(SyncTexCommand, WithoutTheProgramOurReaderAnswers) {
  EXPECT_EQ(forward("main.tex", 4).body, R"([{"page":1,"h":72.0,"v":102.0,"width":400.0,"height":10.0}])");
  EXPECT_EQ(forward("chapters/one.tex", 1).body, R"([{"page":1,"h":72.0,"v":122.0,"width":400.0,"height":10.0}])");
  EXPECT_EQ(forward("other.tex", 1).body, "[]");
  EXPECT_EQ(value_of(inverse(1, 100, 96)), (Json{{"file", (root / "main.tex").string()}, {"line", 4}, {"column", nullptr}}));
  // A relative input name is taken below the PDF's folder.
  EXPECT_EQ(value_of(inverse(1, 90, 118))["file"], (root / "chapters/one.tex").string());
  EXPECT_EQ(inverse(7, 100, 96).body, "null");
}

TEST_F(SyncTexCommand, ForwardAsksTheProgramUnderEveryNameOfTheSource) {
  auto log = with_tool(view_block({}));  // runs, finds nothing
  EXPECT_EQ(forward("chapters/one.tex", 1).body, R"([{"page":1,"h":72.0,"v":122.0,"width":400.0,"height":10.0}])");
  const std::string pdf = (root / "doc.pdf").string(), source = (root / "chapters/one.tex").string();
  const std::vector<std::vector<std::string>> expected{
      {root.string(), "view", "-i", "1:0:" + source, "-o", pdf},
      {root.string(), "view", "-i", "1:0:./chapters/one.tex", "-o", pdf},
      {root.string(), "view", "-i", "1:0:chapters/one.tex", "-o", pdf},
      {root.string(), "view", "-i", "1:0:chapters/one.tex", "-o", pdf},
  };
  EXPECT_EQ(fake_synctex_calls(log), expected);

  // A source outside the PDF's folder is known by its full path only.
  fs::create_directories(root / "out");
  fs::copy_file(root / "doc.synctex.gz", root / "out/doc.synctex.gz");
  fs::remove(log);
  call(t.app, "synctex_forward", R"({"pdfPath":"out/doc.pdf","sourcePath":"main.tex","line":9,"column":3})");
  EXPECT_EQ(fake_synctex_calls(log), (std::vector<std::vector<std::string>>{
                                         {(root / "out").string(), "view", "-i", "9:3:" + (root / "main.tex").string(),
                                          "-o", (root / "out/doc.pdf").string()}}));
}

TEST_F(SyncTexCommand, ForwardTakesTheProgramsBoxesOnThePageOfTheFirstOne) {
  auto log = with_tool(view_block({
      "Page:9\nh:1\nv:1\n",                                              // before any Output: dropped
      "Output:doc.pdf\nPage:2\nh:1\n",                                  // no v: no box
      "Output:doc.pdf\nPage:3\nh:10.5\nv:20\nW:30\nH:4\nbefore:\n",
      "Output:doc.pdf\nPage:2\nh:1\nv:2\nW:3\nH:4\n",                   // another page: left out
      "Output:doc.pdf\nPage: 3 \nh:11\nv:40\nPage:9\nh:1\n",            // no W, H: 0; first keys count
  }));
  EXPECT_EQ(forward("main.tex", 4).body,
            R"([{"page":3,"h":10.5,"v":20.0,"width":30.0,"height":4.0},{"page":3,"h":11.0,"v":40.0,"width":0.0,"height":0.0}])");
  EXPECT_EQ(fake_synctex_calls(log).size(), 1u);

  // Output of a program that failed does not count.
  with_tool(view_block({"Output:doc.pdf\nPage:3\nh:1\nv:2\n"}), 1);
  EXPECT_EQ(forward("main.tex", 4).body, R"([{"page":1,"h":72.0,"v":102.0,"width":400.0,"height":10.0}])");
}

TEST_F(SyncTexCommand, InverseAsksTheProgramOnceAndTakesItsAnswerAsFinal) {
  auto log = with_tool(view_block({
      "Output:doc.pdf\nInput:" + (root / "main.tex").string() + "\nLine:0\nColumn:2\n",
      "Output:doc.pdf\nInput: " + (root / "./chapters/one.tex").string() + " \nLine:+7\nColumn:-1\n",
  }));
  EXPECT_EQ(value_of(inverse(3, 72.5, 100)),
            (Json{{"file", (root / "chapters/one.tex").string()}, {"line", 7}, {"column", nullptr}}));
  EXPECT_EQ(fake_synctex_calls(log), (std::vector<std::vector<std::string>>{
                                         {root.string(), "edit", "-o", "3:72.50:100.00:" + (root / "doc.pdf").string()}}));
  fs::remove(log);
  inverse(1, -0.004, 1e-9);
  EXPECT_EQ(fake_synctex_calls(log)[0][3], "1:-0.00:0.00:" + (root / "doc.pdf").string());

  with_tool(view_block({"Output:doc.pdf\nInput:main.tex\nLine:12\nColumn:5\n"}));
  EXPECT_EQ(value_of(inverse(1, 1, 1)), (Json{{"file", (root / "main.tex").string()}, {"line", 12}, {"column", 5}}));

  // The program ran but named nothing usable: null, although our reader would find line 4.
  with_tool(view_block({"Output:doc.pdf\nInput:main.tex\nLine:-3\n", "Output:doc.pdf\nLine:4\n"}));
  EXPECT_EQ(inverse(1, 100, 96).body, "null");
  with_tool("SyncTeX result end\n");
  EXPECT_EQ(inverse(1, 100, 96).body, "null");
}

TEST_F(SyncTexCommand, InverseRefusesFilesOutsideTheProject) {
  const std::string outside = (t.home.path() / "elsewhere.tex").string();
  for (const std::string& name : {outside, std::string("../../etc/passwd")}) {
    with_tool(view_block({"Output:doc.pdf\nInput:" + name + "\nLine:3\n"}));
    EXPECT_EQ(error_of(inverse(1, 1, 1)), "This part of the PDF comes from '" + name + "', which is outside the project");
  }
  // The same from our own reading of the data.
  without_tool();
  write_text(root / "doc.synctex.gz",
             *gzip("Input:1:" + outside + "\nUnit:65781.76\nContent:\n{1\n(1,5:72,100:400,8,2\n)\n}\n"));
  EXPECT_EQ(error_of(inverse(1, 100, 96)), "This part of the PDF comes from '" + outside + "', which is outside the project");
}

TEST_F(SyncTexCommand, AFrenchLocaleChangesNoNumber) {
  const auto forward_before = forward("main.tex", 4).body;
  const auto inverse_before = inverse(1, 100.5, 96.25).body;
  FrenchNumbers french;
  if (!french.available()) GTEST_SKIP() << "no French locale could be set up (localedef missing?)";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  ASSERT_STREQ(buf, "1,5") << "the locale is not in effect";

  EXPECT_EQ(forward("main.tex", 4).body, forward_before);
  EXPECT_EQ(inverse(1, 100.5, 96.25).body, inverse_before);
  auto log = with_tool(view_block({"Output:doc.pdf\nPage:1\nh:1.5\nv:2.25\nW:3\nH:4\n"}));
  EXPECT_EQ(forward("main.tex", 4).body, R"([{"page":1,"h":1.5,"v":2.25,"width":3.0,"height":4.0}])");
  inverse(1, 100.5, 96.25);
  EXPECT_EQ(fake_synctex_calls(log).back()[3], "1:100.50:96.25:" + (root / "doc.pdf").string());
}

// A record whose line lies past the end of its file (LuaTeX writes kerns with such lines) is never
// the answer, whether our reader or the program gives it; a file's last line may be the empty one
// after its final line end.
TEST_F(SyncTexCommand, ALineBeyondItsFilesEndIsNeverTheAnswer) {
  std::string ten_lines;
  for (int i = 1; i <= 10; ++i) ten_lines += "line " + std::to_string(i) + "\n";
  write_text(root / "main.tex", ten_lines);
  // A line box of line `box`: a glue of line 7 at its start, then a kern of line `kern` that is
  // the child nearest to the click at its right end.
  const auto data = [&](std::uint32_t box, std::optional<std::uint32_t> glue, std::uint32_t kern) {
    return "Input:1:" + (root / "main.tex").string() + "\nUnit:65781.76\nContent:\n{1\n(1," + std::to_string(box) +
           ":72,100:400,8,2\n" + (glue ? "g1," + std::to_string(*glue) + ":100,100\n" : "") + "k1," + std::to_string(kern) +
           ":110,100\n)\n}\n";
  };
  struct Case {
    const char* what;
    std::uint32_t box;
    std::optional<std::uint32_t> glue;
    std::uint32_t kern;
    std::optional<std::uint32_t> answer;  // nothing: null
  };
  const Case cases[] = {
      {"a line of the file", 5, 7, 3, 3},
      {"the empty line after the last line end", 5, 7, 11, 11},
      {"one line past the end", 5, 7, 12, 7},
      {"far past the end", 5, 7, 242842, 7},
      {"past the end, no other child: the box's own line", 5, std::nullopt, 242842, 5},
      {"the box's own line past the end too", 242840, std::nullopt, 242842, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(root / "doc.synctex.gz", *gzip(data(c.box, c.glue, c.kern)));
    const Json answer = value_of(inverse(1, 300, 98));
    if (!c.answer) {
      EXPECT_TRUE(answer.is_null()) << answer.dump();
      continue;
    }
    EXPECT_EQ(answer, (Json{{"file", (root / "main.tex").string()}, {"line", *c.answer}, {"column", nullptr}}));
  }

  // The program's records are judged alike: the first one with a line of its file is taken.
  const std::string main_tex = "Output:doc.pdf\nInput:" + (root / "main.tex").string();
  with_tool(view_block({main_tex + "\nLine:242842\nColumn:0\n", main_tex + "\nLine:9\nColumn:0\n"}));
  EXPECT_EQ(value_of(inverse(1, 300, 98)), (Json{{"file", (root / "main.tex").string()}, {"line", 9}, {"column", 0}}));
  with_tool(view_block({main_tex + "\nLine:242842\nColumn:0\n"}));
  EXPECT_EQ(inverse(1, 300, 98).body, "null");
}

// Whatever names lead to a file of the project, its lines are counted once a search: a small file
// may name one source in thousands of ways (2,000 names of a 10 MB file, each on a child of the box
// clicked with a line past its end, took 6.8 s a search, one read each).
TEST_F(SyncTexCommand, ASourceIsReadOnceASearchWhateverNamesLeadToIt) {
  std::string ten_lines;
  for (int i = 1; i <= 10; ++i) ten_lines += "line " + std::to_string(i) + "\n";
  write_text(root / "main.tex", ten_lines);
  std::string data = "Unit:65781.76\n";
  std::string children;
  for (int tag = 1; tag <= 300; ++tag) {
    std::string dots;
    for (int i = 0; i < tag; ++i) dots += "./";
    data += "Input:" + std::to_string(tag) + ":" + dots + "main.tex\n";
    children += "g" + std::to_string(tag) + ",242842:" + std::to_string(100 + tag) + ",100\n";
  }
  write_text(root / "doc.synctex.gz", *gzip(data + "Content:\n{1\n(1,5:72,100:400,8,2\n" + children + ")\n}\n"));
  std::atomic<int> opened{0};
  platform::ScopedFileFaults count_opens([&](const platform::FileCallSite& site) -> std::optional<platform::SimulatedFault> {
    if (site.call == platform::FileCall::Open && site.name == "main.tex") ++opened;
    return std::nullopt;
  });
  EXPECT_EQ(value_of(inverse(1, 300, 98))["line"], 5);  // no child's line is in the file: the box's own
  EXPECT_EQ(opened.load(), 1);
}

// A compressed file found corrupt is refused again without being read while its size and time
// stay as they were: one whose trailer understates its size can take seconds to find out.
TEST_F(SyncTexCommand, ACorruptFileIsReadOnceUntilItChanges) {
  const fs::path gz = root / "doc.synctex.gz";
  const std::string packed = *gzip(sample_synctex(root));
  std::string understated = packed;
  understated[understated.size() - 4] = static_cast<char>(understated[understated.size() - 4] - 1);  // one byte less
  write_text(gz, understated);
  const std::string refused = "Corrupt SyncTeX data: incorrect length check";
  EXPECT_EQ(error_of(inverse(1, 100, 96)), refused);

  // The same size and time, but whole now: the file is not read again, and the searches give the
  // verdict they gave.
  const auto stamp = fs::last_write_time(gz);
  write_text(gz, packed);
  fs::last_write_time(gz, stamp);
  EXPECT_EQ(error_of(inverse(1, 100, 96)), refused);
  EXPECT_EQ(error_of(forward("main.tex", 4)), refused);

  // Once it changes, it is read again.
  fs::last_write_time(gz, stamp + std::chrono::seconds(1));
  EXPECT_EQ(value_of(inverse(1, 100, 96))["line"], 4);
  EXPECT_EQ(forward("main.tex", 4).body, R"([{"page":1,"h":72.0,"v":102.0,"width":400.0,"height":10.0}])");
}

// A file that holds more than our reader reads, in bytes of text or in records, is never handed to
// the program: the program reads the whole file into memory in every search (a file whose trailer
// understates its size takes as long as reading to the limit to find out; 72 MB of the shortest
// records, packed into 140 KB, take the program 10 s and 630 MB). Our reader judges each version
// of the file first and refuses it; the refusal is remembered until the file changes, and then
// both read it again.
TEST_F(SyncTexCommand, AFileOfMoreThanOurReaderReadsIsNeverHandedToTheProgram) {
  const std::string limit = std::to_string(kMaxSyncTexBytes);
  const std::string too_many = "Corrupt SyncTeX data: the file holds more than 8 million records, too many to read";
  const std::string records_header = "SyncTeX Version:1\nInput:1:" + root.string() + "/main.tex\nContent:\n";
  std::string blank_megabyte;  // long lines keep our reader's own work small
  while (blank_megabyte.size() < (std::size_t{1} << 20)) blank_megabyte += std::string(1023, ' ') + "\n";
  struct Case {
    const char* what;
    std::string pdf;
    fs::path file;  // its SyncTeX data
    std::function<void()> write_oversize;
    std::string refusal;
    int tool_exit;  // the stand-in program runs and finds nothing (0), or fails
    bool first_inverse;
  };
  const Case cases[] = {
      {"compressed, its trailer announcing one megabyte of what it holds", "big.pdf", root / "big.synctex.gz",
       [&] {
         write_text(root / "big.synctex.gz",
                    *gzip(sample_synctex(root)) +
                        repeated_member(blank_megabyte, {.copies = (kMaxSyncTexBytes >> 20) + 1,
                                                         .announced = static_cast<std::uint32_t>(blank_megabyte.size())}));
       },
       "Corrupt SyncTeX data: decompressed data exceeds " + limit + " bytes", 0, false},
      {"plain, larger than we read", "plain.pdf", root / "plain.synctex",
       [&] {
         write_text(root / "plain.synctex", sample_synctex(root));
         fs::resize_file(root / "plain.synctex", kMaxSyncTexBytes + 1);  // sparse: nothing written
       },
       "Corrupt SyncTeX data: data exceeds " + limit + " bytes", 1, true},
      {"compressed, of more records than we read", "records.pdf", root / "records.synctex.gz",
       [&] { write_text(root / "records.synctex.gz", shortest_records_gz(records_header, kMaxSyncTexRecords + 1)); },
       too_many, 0, false},
      {"plain, of more records than we read", "plainrecords.pdf", root / "plainrecords.synctex",
       [&] {
         write_text(root / "plainrecords.synctex",
                    *gunzip(shortest_records_gz(records_header, kMaxSyncTexRecords + 1), kMaxSyncTexBytes));
       },
       too_many, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.write_oversize();
    const fs::path log = with_tool(view_block({}), c.tool_exit);
    fs::remove(log);
    const auto asked = [&] { return fs::exists(log) ? fake_synctex_calls(log).size() : 0; };
    EXPECT_EQ(error_of(c.first_inverse ? inverse(1, 100, 96, c.pdf) : forward("main.tex", 4, c.pdf)), c.refusal);
    EXPECT_EQ(error_of(forward("main.tex", 4, c.pdf)), c.refusal);
    EXPECT_EQ(error_of(inverse(1, 100, 96, c.pdf)), c.refusal);
    EXPECT_EQ(asked(), 0u) << "the program was handed the file";

    // Rewritten whole: the program is asked (it finds nothing) and our reader answers.
    const auto stamp = fs::last_write_time(c.file);
    write_text(c.file, c.file.extension() == ".gz" ? *gzip(sample_synctex(root)) : sample_synctex(root));
    fs::last_write_time(c.file, stamp + std::chrono::seconds(1));
    EXPECT_EQ(forward("main.tex", 4, c.pdf).body, R"([{"page":1,"h":72.0,"v":102.0,"width":400.0,"height":10.0}])");
    const std::size_t asked_for_the_whole_file = asked();
    EXPECT_GT(asked_for_the_whole_file, 0u);

    // Judged within our bounds as it was, and judged again once it changes.
    c.write_oversize();
    fs::last_write_time(c.file, stamp + std::chrono::seconds(2));
    EXPECT_EQ(error_of(inverse(1, 100, 96, c.pdf)), c.refusal);
    EXPECT_EQ(asked(), asked_for_the_whole_file) << "the program was handed the file";
  }
}

// A file our reader refuses for another reason is still handed to the program, which may read it:
// a file cut in its trailer is one the program answers from.
// A large file (millions of lines or records, or a hundred thousand inputs, in a few kilobytes) is
// never handed to the program, which would read it whole again in every search, and our reader
// reads it once for each version: later searches answer from what it kept, however often they
// come, until the file changes.
TEST_F(SyncTexCommand, ALargeFileIsReadOnceForEachVersion) {
  for (const auto& shape : large_shapes()) {
    SCOPED_TRACE(shape.what);
    const fs::path gz = root / "doc.synctex.gz";
    const std::string packed = large_synctex_gz(root, shape);
    write_text(gz, packed);
    const fs::path log = with_tool(view_block({"Output:doc.pdf\nPage:5\nh:1\nv:2\n"}));
    fs::remove(log);
    EXPECT_EQ(forward("main.tex", 4).body, kLineFourBox);
    EXPECT_EQ(value_of(inverse(1, 100, 96))["line"], 4);
    EXPECT_FALSE(fs::exists(log)) << "the program was handed the file";

    // Other bytes of the same size and time: what the first reading kept answers.
    const auto stamp = fs::last_write_time(gz);
    write_text(gz, with_bad_checksum(packed));
    fs::last_write_time(gz, stamp);
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(forward("main.tex", 4).body, kLineFourBox);
      EXPECT_EQ(value_of(inverse(1, 100, 96))["line"], 4);
    }
    EXPECT_FALSE(fs::exists(log)) << "the program was handed the file";

    // Once it changes, it is read again.
    fs::last_write_time(gz, stamp + std::chrono::seconds(1));
    EXPECT_EQ(error_of(forward("main.tex", 4)), "Corrupt SyncTeX data: incorrect data check");
  }
}

// A search may choose not to wait for a large file's first reading: it is then told that the data
// is being read ({"reading":true}), at once, and a search that waits reads it. Once read, or
// refused, every search answers at once.
TEST_F(SyncTexCommand, ASearchNeedNotWaitForALargeFilesFirstReading) {
  const LargeShape inputs = large_shapes().back();
  const fs::path gz = root / "doc.synctex.gz";
  const std::string reading = R"({"reading":true})";
  for (const bool program : {false, true}) {
    SCOPED_TRACE(program ? "with the program" : "without it");
    if (program) with_tool(view_block({}));
    write_text(gz, large_synctex_gz(root, inputs));
    EXPECT_EQ(forward("main.tex", 4, "doc.pdf", false).body, reading);
    EXPECT_EQ(inverse(1, 100, 96, "doc.pdf", false).body, reading);
    EXPECT_EQ(value_of(inverse(1, 100, 96, "doc.pdf", true))["line"], 4);
    EXPECT_EQ(forward("main.tex", 4, "doc.pdf", false).body, kLineFourBox);
    EXPECT_EQ(value_of(inverse(1, 100, 96, "doc.pdf", false))["line"], 4);

    // Refused when read whole: the refusal is the answer from then on.
    write_text(gz, with_bad_checksum(large_synctex_gz(root, inputs)));
    fs::last_write_time(gz, fs::last_write_time(gz) + std::chrono::seconds(1));
    EXPECT_EQ(forward("main.tex", 4, "doc.pdf", false).body, reading);
    EXPECT_EQ(error_of(forward("main.tex", 4)), "Corrupt SyncTeX data: incorrect data check");
    EXPECT_EQ(error_of(inverse(1, 100, 96, "doc.pdf", false)), "Corrupt SyncTeX data: incorrect data check");

    // A small file is read by the search that asks, waiting or not.
    write_text(gz, *gzip(sample_synctex(root)));
    EXPECT_EQ(forward("main.tex", 4, "doc.pdf", false).body, kLineFourBox);
    without_tool();
  }
}

// The program prefers `{stem}.synctex` to `{stem}.synctex.gz`, our reader the other way round:
// beside each other (the plain one is what an earlier build left), the program is not asked,
// and every answer comes from the file our reader reads.
TEST_F(SyncTexCommand, TheProgramIsNeverAskedAboutAnotherFileThanOurs) {
  std::string stale = sample_synctex(root);
  stale.replace(stale.find("(1,5:"), 5, "(1,9:");
  stale.replace(stale.find("x1,4:"), 5, "x1,8:");
  write_text(root / "doc.synctex", stale);
  const fs::path log = with_tool(view_block({"Output:doc.pdf\nPage:5\nh:1\nv:2\n"}));
  EXPECT_EQ(forward("main.tex", 4).body, kLineFourBox);
  EXPECT_EQ(value_of(inverse(1, 100, 96))["line"], 4);
  EXPECT_FALSE(fs::exists(log)) << "the program was asked, and read the other file";

  fs::remove(root / "doc.synctex");
  EXPECT_EQ(forward("main.tex", 4).body, R"([{"page":5,"h":1.0,"v":2.0,"width":0.0,"height":0.0}])");
}

// An answer of the program longer than any answer about a line of a document is not taken: the
// program is stopped once it has written kMaxToolOutput, and our reader answers.
TEST_F(SyncTexCommand, AProgramThatWritesWithoutEndGivesWayToOurReader) {
  const std::string junk(1023, 'j');
  write_text(bin.path() / "synctex", "#!/bin/sh\nprintf '%s\\n' 'SyncTeX result begin' 'Output:doc.pdf' 'Page:5' 'h:1' 'v:2'\n"
                                     "i=0\nwhile [ $i -lt " + std::to_string(kMaxToolOutput / 1024 + 64) +
                                     " ]; do echo " + junk + "; i=$((i + 1)); done\n"
                                     "echo 'SyncTeX result end'\n");
  fs::permissions(bin.path() / "synctex", fs::perms::owner_all);
  EXPECT_EQ(forward("main.tex", 4).body, kLineFourBox);
}

TEST_F(SyncTexCommand, AFileRefusedForAnotherReasonIsStillHandedToTheProgram) {
  const std::string packed = *gzip(sample_synctex(root));
  write_text(root / "doc.synctex.gz", packed.substr(0, packed.size() - 1));
  const fs::path log = with_tool(view_block({}));
  const std::string refused = "Corrupt SyncTeX data: unexpected end of stream";
  EXPECT_EQ(error_of(forward("main.tex", 4)), refused);
  const std::size_t asked = fake_synctex_calls(log).size();
  EXPECT_EQ(error_of(forward("main.tex", 4)), refused);
  EXPECT_EQ(fake_synctex_calls(log).size(), 2 * asked);
  with_tool(view_block({"Output:doc.pdf\nPage:1\nh:1\nv:2\nW:3\nH:4\n"}));
  EXPECT_EQ(forward("main.tex", 4).body, R"([{"page":1,"h":1.0,"v":2.0,"width":3.0,"height":4.0}])");
}

// A search waits on the program and may read a large file: other commands are answered
// meanwhile.
TEST_F(SyncTexCommand, OtherCommandsAreAnsweredWhileASearchRuns) {
  const fs::path started = bin.path() / "started", gate = bin.path() / "gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  // Built-ins only: it says it started, then waits until the test writes a line into the gate.
  write_text(bin.path() / "synctex", "#!/bin/sh\n: > '" + started.string() + "'\nread line < '" + gate.string() +
                                         "'\nprintf '%s\\n' 'SyncTeX result begin' 'Output:doc.pdf' 'Input:main.tex' "
                                         "'Line:2' 'SyncTeX result end'\n");
  fs::permissions(bin.path() / "synctex", fs::perms::owner_all);

  auto promise = std::make_shared<std::promise<Reply>>();
  auto searched = promise->get_future();
  ASSERT_TRUE(dispatch_command(t.app, make_request("synctex_inverse", R"({"pdfPath":"doc.pdf","page":1,"x":1,"y":1})", false,
                                                   [promise](Reply r) { promise->set_value(std::move(r)); })));
  for (int i = 0; i < 6000 && !fs::exists(started); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(started)) << "the program did not start";

  // A limit that only a held command reaches.
  EXPECT_TRUE(call(t.app, "get_settings", "{}", 60s).ok);
  EXPECT_EQ(call(t.app, "read_file", to_json_text(Json{{"path", "chapters"}}), 60s).ok, false);
  EXPECT_EQ(searched.wait_for(0s), std::future_status::timeout);

  // Never blocks: when the program was already stopped, no one reads the gate.
  if (const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
    EXPECT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
  }
  EXPECT_EQ(value_of(searched.get()), (Json{{"file", (root / "main.tex").string()}, {"line", 2}, {"column", nullptr}}));
}

// SyncTeX data that is a named pipe: nothing waits on it, neither the program nor our reader.
TEST_F(SyncTexCommand, APipeNamedLikeTheDataIsNeverWaitedOn) {
  ASSERT_EQ(::mkfifo((root / "piped.synctex").c_str(), 0600), 0);
  auto log = with_tool(view_block({"Output:piped.pdf\nPage:1\nh:1\nv:2\n"}));
  // Our reader's own refusal (its wording is the reader's).
  EXPECT_NE(error_of(forward("main.tex", 4, "piped.pdf")).find("not a regular file"), std::string::npos);
  EXPECT_NE(error_of(inverse(1, 100, 96, "piped.pdf")).find("not a regular file"), std::string::npos);
  EXPECT_FALSE(fs::exists(log)) << "the program was asked to read the pipe";
}

// A program that never answers is stopped after the tools' time limit, and our own reading of
// the data answers instead.
TEST_F(SyncTexCommand, AProgramThatNeverEndsGivesWayToOurReader) {
  write_text(bin.path() / "synctex", "#!/bin/sh\necho $$ > '" + (bin.path() / "pid").string() + "'\nexec /bin/sleep 600\n");
  fs::permissions(bin.path() / "synctex", fs::perms::owner_all);
  EXPECT_EQ(forward("main.tex", 4).body, R"([{"page":1,"h":72.0,"v":102.0,"width":400.0,"height":10.0}])");
  EXPECT_TRUE(gone_within(read_pid(bin.path() / "pid"), 30s));
}

}  // namespace
}  // namespace vellora::test
