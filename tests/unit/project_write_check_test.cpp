// A save that says what it last read: write_file writes only while the file on disk still holds
// that text, so a change made by another program meanwhile is never silently replaced, not even
// one that lands while the save itself runs.
#include <atomic>

#include "commands/project.h"
#include "platform/file_faults.h"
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
            "Failed to write file 'inside': it is a folder");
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

// Another program writes the file after the save's first look at it, while the save runs: the
// file is judged again right before the new text takes its place (before the rename, or before
// the first byte written in place), and the save is refused as a change found earlier is. The
// other program is a real one, run at a known moment of the save: while the save syncs its
// temporary file, or as it opens a file with a second link to write it in place.
TEST(WriteCheck, AChangeThatLandsWhileTheSaveRunsIsKept) {
  struct Case {
    const char* label;
    bool second_link;
    platform::FileCall when;
    int nth;               // the how-manieth such call on main.tex
    const char* command;   // the other program, run in the project folder
  };
  const Case cases[] = {
      {"replaced by renaming, as editors save", false, platform::FileCall::Sync, 1,
       "printf 'theirs' > main.tex.new && mv main.tex.new main.tex"},
      {"written over in place, as a shell does", false, platform::FileCall::Sync, 1, "printf 'theirs' > main.tex"},
      // The first opening is the save's first look.
      {"written over while the save opens a file with a second link", true, platform::FileCall::Open, 2,
       "printf 'theirs' > main.tex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Project p;
    TempDir elsewhere;
    if (c.second_link) fs::create_hard_link(p.root / "main.tex", elsewhere / "main.tex");
    std::atomic<int> seen{0};
    {
      platform::ScopedFileFaults other_program([&](const platform::FileCallSite& site)
                                                   -> std::optional<platform::SimulatedFault> {
        if (site.call == c.when && site.name == "main.tex" && ++seen == c.nth) {
          EXPECT_EQ(std::system(("cd '" + p.root.string() + "' && " + c.command).c_str()), 0);
        }
        return std::nullopt;
      });
      EXPECT_EQ(error_of(p.write({{"path", "main.tex"}, {"content", "mine"}, {"expected", kRead}})),
                "'main.tex' was changed on disk since you opened it.");
    }
    EXPECT_GE(seen.load(), c.nth);
    EXPECT_EQ(read_text(p.root / "main.tex"), "theirs");
    if (c.second_link) {
      EXPECT_EQ(read_text(elsewhere / "main.tex"), "theirs");
    }
    for (const auto& entry : fs::directory_iterator(p.root))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".vellora-write-")) << entry.path();
  }
}

}  // namespace
}  // namespace vellora::test
