// A save that says what it last read: write_file writes only while the file on disk still holds
// that text, so a change made by another program meanwhile is never silently replaced.
#include "commands/project.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

struct Project {
  TestApp t;
  TempDir work;
  fs::path root = work / "project";

  Project() {
    write_text(root / "main.tex", "read\r\nby the editor\n");
    fs::create_directories(root / "inside");
    EXPECT_TRUE(call(t.app, "open_project", Json{{"path", root.string()}}.dump()).ok);
  }
  Reply write(const Json& args) { return call(t.app, "write_file", args.dump()); }
};

const std::string kRead = "read\r\nby the editor\n";

TEST(WriteCheck, WritesOnlyWhileTheFileHoldsWhatWasRead) {
  struct Case {
    const char* label;
    std::optional<std::string> on_disk;  // what another program left there; none: deleted
    std::optional<Json> expected;        // the write's `expected`; none: not sent
    bool written;
  };
  const Case cases[] = {
      {"unchanged", kRead, Json(kRead), true},
      {"changed, same size", "READ\r\nby the editor\n", kRead, false},
      {"grown", kRead + "% another program\n", kRead, false},
      {"shortened", "read\n", kRead, false},
      {"emptied", "", kRead, false},
      {"line ends changed only", "read\nby the editor\n", kRead, false},
      {"was empty, now holds text", "text", "", false},
      {"deleted: nothing to lose, written again", std::nullopt, kRead, true},
      {"no expected text: written whatever is there", "another program's", std::nullopt, true},
      {"expected null: the same", "another program's", Json(nullptr), true},
  };
  for (const auto& c : cases) {
    Project p;
    if (c.on_disk) write_text(p.root / "main.tex", *c.on_disk);
    else fs::remove(p.root / "main.tex");
    Json args = {{"path", "main.tex"}, {"content", "new text"}};
    if (c.expected) args["expected"] = *c.expected;
    const Reply reply = p.write(args);
    if (c.written) {
      EXPECT_EQ(reply.body, R"({"success":true,"path":"main.tex"})") << c.label;
      EXPECT_EQ(read_text(p.root / "main.tex"), "new text") << c.label;
    } else {
      EXPECT_EQ(error_of(reply), "'main.tex' was changed on disk since you opened it.") << c.label;
      EXPECT_EQ(read_text(p.root / "main.tex"), *c.on_disk) << c.label;
    }
  }
}

TEST(WriteCheck, MessagesNameThePathAsSentAndOtherFailuresKeepTheirOwn) {
  Project p;
  const std::string absolute = (p.root / "main.tex").string();
  write_text(p.root / "main.tex", "changed");
  EXPECT_EQ(error_of(p.write({{"path", absolute}, {"content", "x"}, {"expected", kRead}})),
            "'" + absolute + "' was changed on disk since you opened it.");
  EXPECT_EQ(error_of(p.write({{"path", "inside"}, {"content", "x"}, {"expected", ""}})),
            "Failed to write file 'inside': Is a directory (os error 21)");
  EXPECT_EQ(error_of(p.write({{"path", "main.tex"}, {"content", "x"}, {"expected", 3}})),
            "invalid args `expected` for command `write_file`: invalid type: integer `3`, expected a string");
  // A new file in a new folder: nothing was there to read, nothing to lose.
  EXPECT_TRUE(p.write({{"path", "new/part.tex"}, {"content", "part"}, {"expected", ""}}).ok);
  EXPECT_EQ(read_text(p.root / "new" / "part.tex"), "part");
  // After a save, what was written is what the next save expects.
  EXPECT_TRUE(p.write({{"path", "main.tex"}, {"content", "one"}}).ok);
  EXPECT_TRUE(p.write({{"path", "main.tex"}, {"content", "two"}, {"expected", "one"}}).ok);
  EXPECT_FALSE(p.write({{"path", "main.tex"}, {"content", "three"}, {"expected", "one"}}).ok);
  EXPECT_EQ(read_text(p.root / "main.tex"), "two");
}

}  // namespace
}  // namespace vellora::test
