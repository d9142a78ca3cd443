// A pull and a download against a real folder and the stand-in server: an answer that cannot be
// written whole changes nothing, and a folder with edits made here is never written over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>

#include "commands/cloud_files.h"
#include "platform/file_clock.h"
#include "platform/file_faults.h"
#include "platform/file_moves.h"
#include "server/server_project.h"
#include "support/cloud_test_files.h"
#include "support/test_app.h"
#include "support/unprivileged.h"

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
  // "Use the cloud version": whatever was changed here is replaced.
  Reply pull_replacing_changes() {
    return call(app_.app, "cloud_pull_current", to_json_text(Json{{"auth", auth()}, {"force", true}}));
  }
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
      // Spellings of one path are one file (here with the same bytes), and files beside a local
      // folder are fine.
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
    // Synced once the local files were written: none of them counts as changed here.
    ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, platform::file_clock_boundary_millis()}).ok());
    Json files = Json::array();
    for (const auto& path : c.server_paths) files.push_back(file_entry(path, "server " + fs::path(path).lexically_normal().string()));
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

// A server copy that lists one file twice with different bytes (the same path, or two spellings
// of it) cannot be written without losing one of them: a pull and a download are refused, naming
// both, and nothing is written. The same bytes twice are one file.
TEST_F(CloudPull, OneFileSentTwiceWithDifferentBytesIsRefused) {
  const std::string unreadable = "a\xEF\xBF\xBD.tex";
  struct Case {
    std::vector<std::pair<std::string, std::string>> server_files;  // path, bytes
    std::string refusal;                                            // empty: written
  };
  const std::vector<Case> cases = {
      {{{"main.tex", "m"}, {unreadable, "from a\xFF"}, {unreadable, "from a\xFE"}},
       "Cannot write " + unreadable + ": the server sends two different files under this name"},
      {{{"main.tex", "m"}, {"sub/a.tex", "one"}, {"sub//a.tex", "two"}},
       "Cannot write sub//a.tex: the server also sends sub/a.tex, a different file under the same name"},
      {{{"main.tex", "m"}, {"sub\\a.tex", "one"}, {"sub/a.tex", "two"}},
       "Cannot write sub/a.tex: the server also sends sub\\a.tex, a different file under the same name"},
      {{{"main.tex", "m"}, {unreadable, "same"}, {unreadable, "same"}}, ""},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server_files.back().first);
    ++round;
    fs::remove_all(root_);
    fs::create_directories(root_);
    write_text(root_ / "main.tex", "local");
    ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, platform::file_clock_boundary_millis()}).ok());
    Json files = Json::array();
    for (const auto& [path, bytes] : c.server_files) files.push_back(file_entry(path, bytes));
    for (const char* id : {"p1", "d1"})
      server_->seed_project({{"id", id}, {"name", "D"}, {"updated_at", 100 + round}, {"files", files}});
    const auto before = test::folder_snapshot(root_);
    TempDir parent;
    if (c.refusal.empty()) {
      EXPECT_EQ(value_of(pull())["file_count"], c.server_files.size());
      EXPECT_EQ(read_text(root_ / unreadable), "same");
      EXPECT_EQ(read_text(fs::path(value_of(download("d1", parent.path())).get<std::string>()) / unreadable), "same");
      continue;
    }
    EXPECT_EQ(error_of(pull()), c.refusal);
    EXPECT_EQ(test::folder_snapshot(root_), before);
    EXPECT_EQ(error_of(download("d1", parent.path())), c.refusal);
    EXPECT_TRUE(fs::is_empty(parent.path()));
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

// The project as the last sync left it: `files` with times before the link's sync time, and the
// server's newer copy of the same files ("cloud " + path).
std::int64_t synced_project(const fs::path& root, test::StandIn& server, const std::vector<std::string>& files) {
  const std::int64_t synced = now_millis() - 60'000;
  EXPECT_TRUE(write_cloud_link(root, CloudLink{"p1", 50, synced}).ok());
  Json cloud = Json::array();
  for (const auto& path : files) {
    write_text(root / path, "synced " + path);
    set_mtime(root / path, synced - 5'000);
    cloud.push_back(file_entry(path, "cloud " + path));
  }
  server.seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100}, {"files", cloud}});
  return synced;
}

// A save that reaches the disk while the pull runs (after the project was opened and compared
// with the cloud, before the pull's files are in place) is never written over: the pull answers
// which file changed here, writes nothing and leaves the link as it was, so the edit still counts
// as unsynced and the page shows the conflict. Taking the cloud version on purpose replaces it.
TEST_F(CloudPull, ASaveWhileThePullRunsIsNeverWrittenOver) {
  for (const std::string saved : {"main.tex", "chapter.tex", "notes.tex"}) {
    SCOPED_TRACE(saved);
    fs::remove_all(root_);
    fs::create_directories(root_);
    synced_project(root_, *server_, {"chapter.tex", "main.tex"});
    write_text(root_ / "notes.tex", "notes kept here only");
    set_mtime(root_ / "notes.tex", read_cloud_link(root_)->synced_at - 5'000);
    const std::string link_text = read_text(root_ / ".vellora-cloud.json");
    Reply answer;
    {
      // The save lands as the pull writes its first byte.
      bool saved_once = false;
      platform::ScopedFileFaults save_meanwhile([&](const platform::FileCallSite& site) -> std::optional<platform::SimulatedFault> {
        if (site.call == platform::FileCall::Write && !saved_once) {
          saved_once = true;
          write_text(root_ / saved, "saved here during the pull");
        }
        return std::nullopt;
      });
      answer = pull();
    }
    EXPECT_EQ(value_of(answer), Json({{"changed", saved}, {"file_count", 0}, {"updated_at", 100}}));
    EXPECT_EQ(read_text(root_ / saved), "saved here during the pull");
    for (const std::string other : {"chapter.tex", "main.tex"}) {
      if (other != saved) {
        EXPECT_EQ(read_text(root_ / other), "synced " + other);
      }
    }
    EXPECT_EQ(read_text(root_ / ".vellora-cloud.json"), link_text);
    EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], true);

    EXPECT_EQ(value_of(pull_replacing_changes()), Json({{"file_count", 2}, {"updated_at", 100}}));
    EXPECT_EQ(read_text(root_ / "main.tex"), "cloud main.tex");
    EXPECT_EQ(read_cloud_link(root_)->updated_at, 100);
  }
}

// The moment that counts is the moment a file is replaced: a save that lands just before the file
// it changes is moved aside, or between that and the move of the cloud copy into its place, stops
// the pull as well; the files already moved in go back, and the saved text stays.
TEST_F(CloudPull, ASaveAsItsFileIsReplacedStopsThePullWhole) {
  for (const bool before_aside : {true, false}) {
    SCOPED_TRACE(before_aside ? "just before main.tex is moved aside" : "just before the cloud copy moves in");
    fs::remove_all(root_);
    fs::create_directories(root_);
    synced_project(root_, *server_, {"a.tex", "main.tex", "z.tex"});
    // a.tex has a second name elsewhere: it is written in place, and put back in place.
    TempDir elsewhere;
    fs::create_hard_link(root_ / "a.tex", elsewhere / "a.tex");
    const std::string link_text = read_text(root_ / ".vellora-cloud.json");
    Reply answer;
    {
      bool saved_once = false;
      platform::ScopedMoveFaults save_meanwhile([&](std::string_view name) -> std::optional<platform::SimulatedFault> {
        // The server's list is a.tex, main.tex, z.tex: the cloud main.tex came down second.
        if (!saved_once && name == (before_aside ? "main.tex" : "n1")) {
          saved_once = true;
          write_text(root_ / "main.tex", "saved at the last moment");
        }
        return std::nullopt;
      });
      answer = pull();
    }
    EXPECT_EQ(value_of(answer)["changed"], "main.tex");
    EXPECT_EQ(read_text(root_ / "main.tex"), "saved at the last moment");
    EXPECT_EQ(read_text(root_ / "a.tex"), "synced a.tex");
    EXPECT_EQ(read_text(elsewhere / "a.tex"), "synced a.tex");
    EXPECT_EQ(fs::hard_link_count(root_ / "a.tex"), 2u);
    EXPECT_EQ(read_text(root_ / "z.tex"), "synced z.tex");
    EXPECT_EQ(read_text(root_ / ".vellora-cloud.json"), link_text);
    EXPECT_FALSE(fs::exists(root_ / kPullStagingName));
    // Only the save counts as a change here: a.tex, put back, is as the last sync left it.
    EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], true);
    write_text(root_ / "main.tex", "synced main.tex");
    set_mtime(root_ / "main.tex", read_cloud_link(root_)->synced_at - 5'000);
    EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);
  }
}

// A file with a second name is written in place, and judged there too: a save that lands after
// its copy was kept aside and before it is written over stops the pull, and one that lands after
// it was written over stays when a later file stops the pull and the copy would go back.
TEST_F(CloudPull, ASaveOnAFileWrittenInPlaceIsNeverWrittenOver) {
  struct Case {
    std::string what;
    std::string save_at;  // the move that the save lands just before
    std::string changed;  // the file the pull names as changed here
  };
  const Case cases[] = {
      {"between its copy and its write", "t0", "a.tex"},
      {"after its write, with a later file changed here", "main.tex", "main.tex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(root_);
    synced_project(root_, *server_, {"a.tex", "main.tex"});
    TempDir elsewhere;
    fs::create_hard_link(root_ / "a.tex", elsewhere / "a.tex");
    const std::string link_text = read_text(root_ / ".vellora-cloud.json");
    Reply answer;
    {
      bool saved_once = false;
      platform::ScopedMoveFaults save_meanwhile([&](std::string_view name) -> std::optional<platform::SimulatedFault> {
        if (!saved_once && name == c.save_at) {
          saved_once = true;
          write_text(root_ / "a.tex", "a.tex saved here");
          if (c.changed == "main.tex") write_text(root_ / "main.tex", "main.tex saved here");
        }
        return std::nullopt;
      });
      answer = pull();
    }
    EXPECT_EQ(value_of(answer)["changed"], c.changed);
    EXPECT_EQ(read_text(root_ / "a.tex"), "a.tex saved here");
    EXPECT_EQ(read_text(elsewhere / "a.tex"), "a.tex saved here");
    EXPECT_EQ(fs::hard_link_count(root_ / "a.tex"), 2u);
    EXPECT_EQ(read_text(root_ / ".vellora-cloud.json"), link_text);
    EXPECT_FALSE(fs::exists(root_ / kPullStagingName));
  }
}

// A pull that fails at any step, the disk full as the files come down, a move refused, or the
// link that cannot be saved at the end, leaves the project as it was: every file of the earlier
// version, new folders gone, the old link, nothing of the pull's own.
TEST_F(CloudPull, AFailureAtAnyStepLeavesTheEarlierVersion) {
  struct Case {
    std::string what;
    std::function<std::optional<platform::SimulatedFault>(const platform::FileCallSite&)> on_write;
    std::function<std::optional<platform::SimulatedFault>(std::string_view)> on_move;
    std::string error;
  };
  const auto none_written = [](const platform::FileCallSite&) { return std::optional<platform::SimulatedFault>(); };
  const auto none_moved = [](std::string_view) { return std::optional<platform::SimulatedFault>(); };
  const std::vector<Case> cases = {
      {"the disk fills up as the second file comes down",
       [](const platform::FileCallSite& site) {
         return site.call == platform::FileCall::Write && site.name == "n1" ? std::optional(platform::SimulatedFault::NoSpace)
                                                                            : std::nullopt;
       },
       none_moved, "Cannot write main.tex: the disk is full"},
      {"the new file's move into its new folder fails", none_written,
       [](std::string_view name) { return name == "n3" ? std::optional(platform::SimulatedFault::IoError) : std::nullopt; },
       "Cannot write sub/new.tex: the disk could not read or write it"},
      {"the new link cannot be put in place once every file is", none_written,
       [](std::string_view name) { return name == "link" ? std::optional(platform::SimulatedFault::IoError) : std::nullopt; },
       "Cannot save sync state: the disk could not read or write it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(root_);
    synced_project(root_, *server_, {"a.tex", "main.tex", "z.tex"});
    Json cloud = Json::array();
    for (const char* path : {"a.tex", "main.tex", "z.tex", "sub/new.tex"}) cloud.push_back(file_entry(path, std::string("cloud ") + path));
    server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100}, {"files", cloud}});
    const auto before = test::folder_snapshot(root_);
    Reply answer;
    {
      platform::ScopedFileFaults writes(c.on_write);
      platform::ScopedMoveFaults moves(c.on_move);
      answer = pull();
    }
    EXPECT_EQ(error_of(answer), c.error);
    EXPECT_EQ(test::folder_snapshot(root_), before);
  }
}

// A file made read-only here is checked before the first write, whatever its place in the list:
// the pull is refused naming it as the project names it, and nothing is replaced.
using CloudPullUnprivileged = test::Unprivileged<CloudPull>;

TEST_F(CloudPullUnprivileged, AReadOnlyFileStopsThePullBeforeTheFirstWrite) {
  synced_project(root_, *server_, {"aa.tex", "sub/zz.tex"});
  fs::permissions(root_ / "sub" / "zz.tex", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  set_mtime(root_ / "sub" / "zz.tex", read_cloud_link(root_)->synced_at - 5'000);
  const std::string link_text = read_text(root_ / ".vellora-cloud.json");
  EXPECT_EQ(error_of(pull()), "Cannot write sub/zz.tex: it is read-only");
  EXPECT_EQ(read_text(root_ / "aa.tex"), "synced aa.tex");
  EXPECT_EQ(read_text(root_ / "sub" / "zz.tex"), "synced sub/zz.tex");
  EXPECT_EQ(read_text(root_ / ".vellora-cloud.json"), link_text);
  EXPECT_EQ(error_of(pull_replacing_changes()), "Cannot write sub/zz.tex: it is read-only");
  EXPECT_EQ(read_text(root_ / "aa.tex"), "synced aa.tex");
}

// A folder that takes no new entry (its user may not write it) still has its writable files
// replaced, in place; a file that cannot be made there refuses the whole pull, and the file
// already written in place is put back.
TEST_F(CloudPullUnprivileged, AFolderThatTakesNoNewEntryIsWrittenInPlaceOrNotAtAll) {
  synced_project(root_, *server_, {"main.tex", "locked/ch.tex"});
  const auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat((root_ / "locked" / "ch.tex").c_str(), &st), 0);
    return st.st_ino;
  };
  const auto before = inode();
  fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(value_of(pull())["file_count"], 2);
  EXPECT_EQ(read_text(root_ / "main.tex"), "cloud main.tex");
  EXPECT_EQ(read_text(root_ / "locked" / "ch.tex"), "cloud locked/ch.tex");
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);

  server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 200},
                         {"files", {file_entry("main.tex", "v2"), file_entry("locked/ch.tex", "v2"),
                                    file_entry("locked/new.tex", "v2")}}});
  const auto files_before = test::folder_snapshot(root_);
  EXPECT_EQ(error_of(pull()), "Cannot write locked/new.tex: permission denied");
  EXPECT_EQ(test::folder_snapshot(root_), files_before);
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);
  fs::permissions(root_ / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace vellora
