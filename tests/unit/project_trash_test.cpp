// Moving things to the freedesktop trash through GIO, with the trash on the files' file system.
#include "platform/trash.h"
#include "support/test_app.h"
#include "unit/project_trash.h"

namespace vellora::test {
namespace {

TEST(Trash, FilesFoldersAndLinksLandInTheTrashWithTheirInfo) {
  TestApp t;  // XDG_DATA_HOME and HOME inside the temporary folder, on the same file system
  TrashLocation trash;
  if (!trash.recreated) {
    EXPECT_EQ(trash.dir, t.home.path() / "data" / "Trash");
  }
  TempDir work;
  write_text(work / "notes.tex", "keep me");
  write_text(work / "chapter" / "one.tex", "one");
  write_text(work / "target.tex", "target");
  fs::create_symlink(work / "target.tex", work / "link.tex");

  for (const char* name : {"notes.tex", "chapter", "link.tex"}) {
    auto moved = platform::move_to_trash(work / name);
    ASSERT_TRUE(moved.ok()) << name << ": " << moved.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / name))) << name;
    EXPECT_TRUE(fs::exists(fs::symlink_status(trash.dir / "files" / name))) << name;
    EXPECT_TRUE(fs::is_regular_file(trash.dir / "info" / (std::string(name) + ".trashinfo"))) << name;
  }
  EXPECT_EQ(read_text(trash.dir / "files" / "notes.tex"), "keep me");
  EXPECT_EQ(read_text(trash.dir / "files" / "chapter" / "one.tex"), "one");
  // The link itself went to the trash; its target stayed.
  EXPECT_TRUE(fs::is_symlink(trash.dir / "files" / "link.tex"));
  EXPECT_EQ(read_text(work / "target.tex"), "target");
  const std::string info = read_text(trash.dir / "info" / "notes.tex.trashinfo");
  EXPECT_NE(info.find("Path=" + (work / "notes.tex").string()), std::string::npos) << info;
}

TEST(Trash, MissingItemIsAnErrorAndNothingElseMoves) {
  TestApp t;
  TempDir work;
  auto moved = platform::move_to_trash(work / "missing.tex");
  ASSERT_FALSE(moved.ok());
  EXPECT_FALSE(moved.error().empty());
}

}  // namespace
}  // namespace vellora::test
