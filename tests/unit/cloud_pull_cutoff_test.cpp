// A pull or a download cut off by the program's end (a closed window, a killed process) at any
// moment of its writing: the next opening of the project, or the next download of it, finds one
// version or the other, never a mix, no temporary left behind, no "(2)" folder, and nothing that
// would make the page ask the user a question. The cut is made in a child process that ends just
// before its n-th file operation, for every n until the work runs to its end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "commands/cloud_files.h"
#include "commands/cloud_pull.h"
#include "platform/file_faults.h"
#include "platform/file_moves.h"
#include "server/server_project.h"
#include "support/cloud_test_files.h"
#include "support/test_app.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::file_entry;
using test::read_text;
using test::set_mtime;
using test::TempDir;
using test::value_of;
using test::write_text;

// Runs `work` in a child process that ends, as a killed program does, just before its `cut`-th
// file operation (a write's open, write, flush or rename, or a move); answers whether the work
// ran to its end first.
bool ends_before_cut(int cut, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    int calls = 0;
    const auto count = [&] {
      if (++calls == cut) ::_exit(0);
      return std::optional<platform::SimulatedFault>();
    };
    platform::ScopedFileFaults die_writing([&](const platform::FileCallSite&) { return count(); });
    platform::ScopedMoveFaults die_moving([&](std::string_view) { return count(); });
    work();
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 3;
}

// Every entry below `root`, by its path relative to it.
std::set<std::string> entries_below(const fs::path& root) {
  std::set<std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(root)) seen.insert(fs::relative(entry.path(), root).string());
  return seen;
}

// The files of both versions: the project's own (changed in the cloud copy) and one that only
// the cloud copy has, in a folder of its own.
const std::vector<std::string> kShared = {"main.tex", "a.tex", "b.tex", "chapters/one.tex", "chapters/two.tex"};
const std::string kAdded = "figures/new.tex";

class CloudCutOff : public test::ServerProjectTest {
 protected:
  void SetUp() override {
    test::ServerProjectTest::SetUp();
    Json cloud = Json::array();
    for (const auto& path : kShared) cloud.push_back(file_entry(path, "cloud " + path));
    cloud.push_back(file_entry(kAdded, "cloud " + kAdded));
    server_->seed_project({{"id", "p1"}, {"name", "Thesis"}, {"updated_at", 100}, {"files", cloud}});
  }

  // The project as its last sync left it.
  void synced_project() {
    fs::remove_all(root_);
    fs::create_directories(root_);
    const std::int64_t synced = now_millis() - 60'000;
    ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, synced}).ok());
    for (const auto& path : kShared) {
      write_text(root_ / path, "old " + path);
      set_mtime(root_ / path, synced - 5'000);
    }
    // b.tex has a second name outside the project, which must keep showing it.
    fs::remove(elsewhere_ / "b.tex");
    fs::create_hard_link(root_ / "b.tex", elsewhere_ / "b.tex");
  }

  // Whether b.tex still has its second name, showing the same text.
  void expect_second_name_kept() {
    EXPECT_EQ(fs::hard_link_count(root_ / "b.tex"), 2u);
    EXPECT_EQ(read_text(elsewhere_ / "b.tex"), read_text(root_ / "b.tex"));
  }

  TempDir elsewhere_;

  // "cloud" or "old" when every file of `folder` holds that version (its link saying so too),
  // else a description of the mix.
  std::string version_of(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& path : kShared) found[path] = read_text(folder / path);
    const bool added = fs::exists(folder / kAdded);
    auto link = read_cloud_link(folder);
    bool all_cloud = added && link && link->updated_at == 100, all_old = !added && link && link->updated_at == 50;
    for (const auto& path : kShared) {
      all_cloud = all_cloud && found[path] == "cloud " + path;
      all_old = all_old && found[path] == "old " + path;
    }
    if (all_cloud) return "cloud";
    if (all_old) return "old";
    std::string mix = added ? "added file present;" : "added file missing;";
    mix += link ? " link at " + std::to_string(link->updated_at) + ";" : " no link;";
    for (const auto& [path, content] : found) mix += " " + path + "=" + content + ";";
    return mix;
  }

  // No temporary of the program's anywhere in `folder`: the link file is its only name of ours.
  void expect_no_temporaries(const fs::path& folder) {
    for (const auto& path : entries_below(folder))
      for (const auto& part : fs::path(path))
        if (part.string().starts_with(".vellora") && part != kCloudLinkFileName) ADD_FAILURE() << "left behind: " << path;
  }

  ServerAuth direct_auth() const { return ServerAuth{server_->url(), "tok"}; }
};

TEST_F(CloudCutOff, APullCutOffAnywhereLeavesOneVersionOnTheNextOpening) {
  bool finished = false;
  std::string seen;  // the version found after each cut: once everything had arrived, it is finished
  for (int cut = 1; !finished && cut < 1000; ++cut) {
    SCOPED_TRACE("cut before file operation " + std::to_string(cut));
    synced_project();
    finished = ends_before_cut(cut, [&] { (void)cloud_pull_current(app_.app.scope, direct_auth()); });
    // A file of the cloud copy already in its place: the pull had passed the point where it is
    // finished, not undone.
    bool begun = false;
    for (const auto& path : kShared) begun = begun || read_text(root_ / path) == "cloud " + path;

    // The next opening of the project finishes or undoes what was cut off, without a question.
    ASSERT_TRUE(call(app_.app, "open_project", Json{{"path", root_.string()}}.dump()).ok);
    const std::string version = version_of(root_);
    EXPECT_TRUE(version == "cloud" || version == "old") << version;
    if (begun) {
      EXPECT_EQ(version, "cloud");
    }
    EXPECT_FALSE(version == "old" && seen.ends_with("cloud ")) << "finished after an earlier cut, undone after this one";
    seen += version + " ";
    expect_no_temporaries(root_);
    expect_second_name_kept();
    EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);

    // And a pull then brings the cloud copy whole.
    ASSERT_TRUE(value_of(call(app_.app, "cloud_pull_current", to_json_text(Json{{"auth", auth()}}))).is_object());
    EXPECT_EQ(version_of(root_), "cloud");
    expect_no_temporaries(root_);
    expect_second_name_kept();
  }
  EXPECT_TRUE(finished) << "the pull never ran to its end";
  EXPECT_TRUE(seen.starts_with("old ")) << seen;
  EXPECT_NE(seen.find("cloud "), std::string::npos) << "no cut was finished on the next opening: " << seen;
}

TEST_F(CloudCutOff, ADownloadCutOffAnywhereLeavesNoHalfFolderAndNoNumberedOne) {
  bool finished = false;
  for (int cut = 1; !finished && cut < 1000; ++cut) {
    SCOPED_TRACE("cut before file operation " + std::to_string(cut));
    TempDir parent;
    finished = ends_before_cut(cut, [&] { (void)cloud_download(direct_auth(), "p1", parent.path().string()); });

    // What shows under its name, if anything, is the whole project.
    if (fs::exists(parent / "Thesis")) {
      EXPECT_EQ(version_of(parent / "Thesis"), "cloud");
    }

    // The next download of it takes the project's own folder, whole, and leaves nothing else.
    const Reply again = call(app_.app, "cloud_download",
                             to_json_text(Json{{"auth", auth()}, {"id", "p1"}, {"parentDir", parent.path().string()}}));
    EXPECT_EQ(value_of(again), (parent / "Thesis").string());
    EXPECT_EQ(version_of(parent / "Thesis"), "cloud");
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(parent.path())) top.insert(entry.path().filename().string());
    EXPECT_EQ(top, std::set<std::string>{"Thesis"});
    expect_no_temporaries(parent / "Thesis");
    ASSERT_TRUE(call(app_.app, "open_project", Json{{"path", (parent / "Thesis").string()}}.dump()).ok);
    EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);
  }
  EXPECT_TRUE(finished) << "the download never ran to its end";
}

}  // namespace
}  // namespace vellora
