// A pull and a download against a real folder and the stand-in server: an answer that cannot be
// written whole changes nothing, and a folder with edits made here is never written over.
#include <gtest/gtest.h>

#include <map>

#include "commands/cloud_files.h"
#include "server/server_project.h"
#include "support/cloud_test_files.h"
#include "support/test_app.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::error_of;
using test::file_entry;
using test::read_text;
using test::set_mtime;
using test::TempDir;
using test::value_of;
using test::write_text;

// Every entry below `root` with its content ("" for a folder), to compare a folder before and after.
class CloudPull : public test::ServerProjectTest {
 protected:
  Reply pull() { return call(app_.app, "cloud_pull_current", to_json_text(Json{{"auth", auth()}})); }
  Reply download(const std::string& id, const fs::path& parent) {
    return call(app_.app, "cloud_download", to_json_text(Json{{"auth", auth()}, {"id", id}, {"parentDir", parent.string()}}));
  }
};

// Server paths that clash with each other, with what is already in the folder, or that the file
// system refuses: the pull is refused naming the path before the first write, so the local files
// stay as they were, and a download into the same kind of folder makes nothing.
TEST_F(CloudPull, AnAnswerThatCannotBeWrittenWholeChangesNothing) {
  const std::string long_name = std::string(300, 'n') + ".tex";
  struct Case {
    std::vector<std::string> local_files;    // written before the pull
    std::vector<std::string> local_folders;  // made before the pull
    std::vector<std::string> server_paths;
    std::string refusal;  // empty: the answer is written
  };
  const std::vector<Case> cases = {
      {{"main.tex"}, {}, {"main.tex", "a", "a/b"}, "Cannot write a/b: the server also sends a file a"},
      {{"main.tex"}, {}, {"main.tex", "a/b", "a"}, "Cannot write a/b: the server also sends a file a"},
      {{"main.tex"}, {}, {"main.tex", "x/a", "x/a/b/c.tex"}, "Cannot write x/a/b/c.tex: the server also sends a file x/a"},
      {{"main.tex", "notes"}, {}, {"main.tex", "notes/x.tex"}, "Cannot write notes/x.tex: the project has a file notes"},
      {{"main.tex", "sub/deep"}, {}, {"main.tex", "sub/deep/x.tex"}, "Cannot write sub/deep/x.tex: the project has a file sub/deep"},
      {{"main.tex"}, {"figs"}, {"main.tex", "figs"}, "Cannot write figs: the project has a folder figs"},
      {{"main.tex"}, {}, {"main.tex", long_name}, "Cannot write " + long_name + ": a name in it is longer than 255 bytes"},
      {{"main.tex"}, {}, {"main.tex", long_name + "/x.tex"}, "Cannot write " + long_name + "/x.tex: a name in it is longer than 255 bytes"},
      // Spellings of one path are one file, and files beside a local folder are fine.
      {{"main.tex", "notes"}, {"figs"}, {"main.tex", "a/./b.tex", "a//b.tex", "figs/f.png", "notes"}, ""},
      {{"main.tex"}, {}, {"main.tex", std::string(255, 'n')}, ""},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server_paths.back());
    ++round;
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const auto& path : c.local_files) write_text(root_ / path, "local " + path);
    for (const auto& path : c.local_folders) fs::create_directories(root_ / path);
    ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, 1}).ok());
    Json files = Json::array();
    for (const auto& path : c.server_paths) files.push_back(file_entry(path, "server " + path));
    server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100 + round}, {"files", files}});
    server_->seed_project({{"id", "d1"}, {"name", "D"}, {"updated_at", 100 + round}, {"files", files}});
    const auto before = test::folder_snapshot(root_);
    TempDir parent;
    if (c.refusal.empty()) {
      EXPECT_EQ(value_of(pull())["file_count"], c.server_paths.size());
      EXPECT_EQ(read_text(root_ / "main.tex"), "server main.tex");
      EXPECT_EQ(value_of(download("d1", parent.path())), (parent / "D").string());
      continue;
    }
    EXPECT_EQ(error_of(pull()), c.refusal);
    EXPECT_EQ(test::folder_snapshot(root_), before);
    // A download into a new folder is refused the same way, except for clashes with local
    // entries, which a new folder cannot have; a refused one leaves no folder behind.
    const Reply downloaded = download("d1", parent.path());
    if (c.local_files.size() == 1 && c.local_folders.empty()) {
      EXPECT_EQ(error_of(downloaded), c.refusal);
      EXPECT_TRUE(fs::is_empty(parent.path()));
    }
  }
}

// A download refused for a name the file system would not take leaves no half folder, so the
// next try, once the server's copy is mended, takes the project's own folder name, not "… (2)".
TEST_F(CloudPull, ARefusedDownloadLeavesNoFolderToNumberAround) {
  TempDir parent;
  server_->seed_project({{"id", "t"}, {"name", "Thesis"}, {"updated_at", 1},
                         {"files", {file_entry("main.tex", "A"), file_entry(std::string(300, 'x'), "B")}}});
  EXPECT_EQ(error_of(download("t", parent.path())),
            "Cannot write " + std::string(300, 'x') + ": a name in it is longer than 255 bytes");
  EXPECT_FALSE(fs::exists(parent / "Thesis"));
  server_->seed_project({{"id", "t"}, {"name", "Thesis"}, {"updated_at", 2}, {"files", {file_entry("main.tex", "A")}}});
  EXPECT_EQ(value_of(download("t", parent.path())), (parent / "Thesis").string());
  EXPECT_EQ(read_text(parent / "Thesis" / "main.tex"), "A");
}

// Opening a cloud project again reuses its earlier download. When that folder holds edits made
// after its last sync (an upload that failed, or automatic sync off), the server's files must not
// overwrite them and the link must keep its sync time, so the edits still count as unsynced and
// the open project asks before taking the cloud version. Without local edits the download
// brings the folder up to date.
TEST_F(CloudPull, DownloadingAgainKeepsEditsMadeSinceTheLastSync) {
  TempDir parent;
  const fs::path folder = parent / "Thesis";
  server_->seed_project({{"id", "t"}, {"name", "Thesis"}, {"updated_at", 10},
                         {"files", {file_entry("main.tex", "v1"), file_entry("ch.tex", "c1")}}});
  ASSERT_EQ(value_of(download("t", parent.path())), folder.string());

  // No edits here: the newer cloud copy is taken.
  const CloudLink first = *read_cloud_link(folder);
  set_mtime(folder / "main.tex", first.synced_at - 5000);
  set_mtime(folder / "ch.tex", first.synced_at - 5000);
  server_->seed_project({{"id", "t"}, {"name", "Thesis"}, {"updated_at", 20},
                         {"files", {file_entry("main.tex", "v2"), file_entry("ch.tex", "c2")}}});
  ASSERT_EQ(value_of(download("t", parent.path())), folder.string());
  EXPECT_EQ(read_text(folder / "main.tex"), "v2");
  EXPECT_EQ(read_cloud_link(folder)->updated_at, 20);

  // An edit saved after the last sync stays, and so does the link.
  const CloudLink second = *read_cloud_link(folder);
  set_mtime(folder / "ch.tex", second.synced_at - 5000);
  write_text(folder / "main.tex", "edited here");
  set_mtime(folder / "main.tex", second.synced_at + 5000);
  const std::string link_text = read_text(folder / ".vellora-cloud.json");
  server_->seed_project({{"id", "t"}, {"name", "Thesis"}, {"updated_at", 30},
                         {"files", {file_entry("main.tex", "v3"), file_entry("ch.tex", "c3")}}});
  ASSERT_EQ(value_of(download("t", parent.path())), folder.string());
  EXPECT_EQ(read_text(folder / "main.tex"), "edited here");
  EXPECT_EQ(read_text(folder / "ch.tex"), "c2");
  EXPECT_EQ(read_text(folder / ".vellora-cloud.json"), link_text);
}

// What a pull or a download writes is the cloud copy, not a change here: its sync time is taken
// once the files are written, on the clock the files are stamped with. Taken from the precise
// clock cut to the millisecond, a file written in that same millisecond after a tick of the file
// clock counted as changed; over many rounds some fall there.
TEST_F(CloudPull, WhatAPullOrADownloadWritesIsNoChangeHere) {
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"t", 1, 0}));
  for (int round = 2; round < 80; ++round) {
    server_->seed_project({{"id", "t"}, {"name", "Thesis"}, {"updated_at", round},
                           {"files", {file_entry("main.tex", "v" + std::to_string(round))}}});
    ASSERT_TRUE(pull().ok) << "round " << round;
    ASSERT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false) << "round " << round;
  }
  for (int round = 0; round < 20; ++round) {
    TempDir parent;
    ASSERT_EQ(value_of(download("t", parent.path())), (parent / "Thesis").string());
    ASSERT_TRUE(call(app_.app, "open_project", Json{{"path", (parent / "Thesis").string()}}.dump()).ok);
    ASSERT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false) << "download " << round;
  }
}

}  // namespace
}  // namespace vellora
