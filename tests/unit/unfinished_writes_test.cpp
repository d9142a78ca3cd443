// A save written in place (a file with a second hard link, a file in a folder its user may not
// write) that a crash cuts off: a real child process makes the save and is killed (SIGKILL) at a
// chosen file operation. The next start, or opening the project, finishes a file left torn; a file
// that holds either text whole, or that another program changed since, is left as it is. Either
// way the record goes; the texts of a file removed or replaced since are kept for the person.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "commands/project.h"
#include "lib/app.h"
#include "platform/file_faults.h"
#include "support/test_app.h"
#include "support/unprivileged.h"

namespace vellora::test {
namespace {

using platform::FileCall;
using platform::FileCallSite;

constexpr std::size_t kPiece = platform::kFileIoPiece;

// The ways the program comes back to a file after a crash.
struct Return {
  const char* label;
  std::function<void(TestApp&, const fs::path& root)> come_back;
};
const Return kReturns[] = {
    {"at the next start", [](TestApp& t, const fs::path&) { ASSERT_TRUE(open_app_database(t.app).ok()); }},
    {"when the project is opened",
     [](TestApp& t, const fs::path& root) {
       ASSERT_TRUE(call(t.app, "open_project", Json{{"path", root.string()}}.dump()).ok);
     }},
};

// Saves `text` to main.tex in a child process that is killed at the first file operation
// `kill_at` picks; fails the test unless it was.
void save_killed_at(TestApp& t, const std::string& text, const std::function<bool(const FileCallSite&)>& kill_at) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::ScopedFileFaults faults([&](const FileCallSite& site) -> std::optional<platform::SimulatedFault> {
      if (kill_at(site)) ::kill(::getpid(), SIGKILL);
      return std::nullopt;
    });
    // Straight to the command: the child has none of the dispatcher's threads.
    (void)write_file(t.app.scope, "main.tex", text);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not cut off (status " << status << ")";
}

bool at_write_of_main(const FileCallSite& site, std::uint64_t offset) {
  return site.call == FileCall::Write && site.name == "main.tex" && site.offset >= offset;
}

// A text as runs of one character ("65536 n, 131172 o"): what a torn file holds, shortly.
std::string runs_of(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find_first_not_of(text[at], at), text.size());
    out += (out.empty() ? "" : ", ") + std::to_string(end - at) + " " + text[at];
    at = end;
  }
  return out.empty() ? "nothing" : out;
}

std::size_t left_in(const fs::path& folder) {
  if (!fs::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// A project whose main.tex has a second link elsewhere, so that saves write it in place.
struct LinkedProject {
  TestApp t;
  TempDir work, elsewhere;
  fs::path root = work / "project";
  fs::path file = root / "main.tex";

  explicit LinkedProject(const std::string& old_text) {
    write_text(file, old_text);
    fs::create_hard_link(file, elsewhere / "main.tex");
    EXPECT_TRUE(call(t.app, "open_project", Json{{"path", root.string()}}.dump()).ok);
  }
  fs::path records() const { return t.data_dir() / "unfinished-writes"; }
};

TEST(UnfinishedWrites, ASaveKilledHalfWayIsFinishedWhenTheProgramComesBack) {
  struct Texts {
    const char* label;
    std::string old_text, new_text;
  };
  const Texts texts[] = {
      {"a longer text", std::string(2 * kPiece + 100, 'o'), std::string(3 * kPiece + 7, 'n')},
      {"a shorter text", std::string(3 * kPiece + 7, 'o'), std::string(2 * kPiece + 100, 'n')},
  };
  for (const auto& back : kReturns) {
    for (const auto& c : texts) {
      SCOPED_TRACE(std::string(c.label) + ", " + back.label);
      LinkedProject p(c.old_text);
      const ino_t inode = inode_of(p.file);

      save_killed_at(p.t, c.new_text, [](const FileCallSite& site) { return at_write_of_main(site, kPiece); });
      // Cut off for real: the new text's first piece over the old text's rest.
      const std::string torn = read_text(p.file);
      ASSERT_TRUE(torn == c.new_text.substr(0, kPiece) + c.old_text.substr(kPiece)) << runs_of(torn);

      back.come_back(p.t, p.root);
      EXPECT_TRUE(read_text(p.file) == c.new_text) << runs_of(read_text(p.file));
      EXPECT_TRUE(read_text(p.elsewhere / "main.tex") == c.new_text) << runs_of(read_text(p.elsewhere / "main.tex"));
      EXPECT_EQ(inode_of(p.file), inode);
      EXPECT_EQ(left_in(p.records()), 0u);
    }
  }
}

// The one folder of kept texts in the data folder, or an empty path when there is none.
fs::path kept_texts_in(const TestApp& t) {
  const fs::path all = t.data_dir() / "kept-texts";
  if (left_in(all) != 1) return {};
  return fs::directory_iterator(all)->path();
}

// Only a write that was cut off is finished: a file holding the old text or the new one whole is
// left so, and so is a file another program wrote, replaced or removed after the crash. A file
// replaced or removed cannot be judged, and its other name still holds it torn: both texts are
// kept, with a note naming the file, at the next start and at every later one.
TEST(UnfinishedWrites, WhatIsNotACutOffWriteIsLeftAsItIs) {
  const std::string old_text(2 * kPiece + 100, 'o'), new_text(3 * kPiece + 7, 'n');
  struct Case {
    const char* label;
    std::function<bool(const FileCallSite&)> kill_at;
    std::function<void(const fs::path& file)> after;  // what another program does after the crash
    std::optional<std::string> expected;               // none: no file
    bool texts_kept = false;
  };
  const auto nothing = [](const fs::path&) {};
  const auto second_piece = [](const FileCallSite& site) { return at_write_of_main(site, kPiece); };
  const Case cases[] = {
      {"killed before its first byte", [](const FileCallSite& site) { return at_write_of_main(site, 0); }, nothing,
       old_text},
      {"killed once all of it was written, before it was synced",
       [](const FileCallSite& site) { return site.call == FileCall::Sync && site.name == "main.tex"; }, nothing,
       new_text},
      {"written over by another program since", second_piece,
       [](const fs::path& file) { ASSERT_EQ(std::system(("printf theirs > '" + file.string() + "'").c_str()), 0); },
       "theirs"},
      {"replaced by another program since", second_piece,
       [](const fs::path& file) {
         const std::string path = file.string();
         ASSERT_EQ(std::system(("printf theirs > '" + path + ".new' && mv '" + path + ".new' '" + path + "'").c_str()), 0);
       },
       "theirs", true},
      {"removed since", second_piece, [](const fs::path& file) { fs::remove(file); }, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LinkedProject p(old_text);
    save_killed_at(p.t, new_text, c.kill_at);
    c.after(p.file);
    ASSERT_TRUE(open_app_database(p.t.app).ok());
    if (c.expected) {
      EXPECT_TRUE(read_text(p.file) == *c.expected) << runs_of(read_text(p.file));
    } else {
      EXPECT_FALSE(fs::exists(p.file));
    }
    EXPECT_EQ(left_in(p.records()), 0u);
    if (!c.texts_kept) {
      EXPECT_EQ(left_in(p.t.data_dir() / "kept-texts"), 0u);
      continue;
    }
    const std::string torn = new_text.substr(0, kPiece) + old_text.substr(kPiece);
    EXPECT_TRUE(read_text(p.elsewhere / "main.tex") == torn) << runs_of(read_text(p.elsewhere / "main.tex"));
    for (int start = 0; start < 2; ++start) {
      const fs::path kept = kept_texts_in(p.t);
      ASSERT_FALSE(kept.empty()) << left_in(p.t.data_dir() / "kept-texts") << " folders of kept texts";
      EXPECT_TRUE(read_text(kept / "new" / "main.tex") == new_text) << runs_of(read_text(kept / "new" / "main.tex"));
      EXPECT_TRUE(read_text(kept / "old" / "main.tex") == old_text) << runs_of(read_text(kept / "old" / "main.tex"));
      const std::string named = (fs::canonical(p.root) / "main.tex").string();
      EXPECT_NE(read_text(kept / "README.txt").find(named), std::string::npos) << read_text(kept / "README.txt");
      ASSERT_TRUE(open_app_database(p.t.app).ok());
    }
  }
}

using UnfinishedWritesUnprivileged = Unprivileged<>;

// A folder its user may not write holds no temporary file, so its files are written in place too.
TEST_F(UnfinishedWritesUnprivileged, ASaveKilledHalfWayInAReadOnlyFolderIsFinishedAtTheNextStart) {
  const std::string old_text(2 * kPiece + 100, 'o'), new_text(3 * kPiece + 7, 'n');
  TestApp t;
  TempDir work;
  const fs::path root = work / "project", file = root / "main.tex";
  write_text(file, old_text);
  ASSERT_TRUE(call(t.app, "open_project", Json{{"path", root.string()}}.dump()).ok);
  ASSERT_EQ(::chmod(root.c_str(), 0555), 0);
  save_killed_at(t, new_text, [](const FileCallSite& site) { return at_write_of_main(site, kPiece); });
  ASSERT_TRUE(read_text(file) == new_text.substr(0, kPiece) + old_text.substr(kPiece)) << runs_of(read_text(file));
  ASSERT_TRUE(open_app_database(t.app).ok());
  EXPECT_TRUE(read_text(file) == new_text) << runs_of(read_text(file));
  EXPECT_EQ(left_in(t.data_dir() / "unfinished-writes"), 0u);
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
}

// Without room for the copy a write in place does not begin: the file keeps its text, and the
// answer says why.
TEST_F(UnfinishedWritesUnprivileged, ASaveInPlaceThatCannotBeKeptIsRefused) {
  LinkedProject p("the old text");
  ASSERT_EQ(::chmod(p.t.data_dir().c_str(), 0555), 0);
  const Reply reply = call(p.t.app, "write_file", Json{{"path", "main.tex"}, {"content", "the new text"}}.dump());
  ASSERT_EQ(::chmod(p.t.data_dir().c_str(), 0755), 0);
  EXPECT_EQ(error_of(reply), "Failed to write file 'main.tex': it was left as it was, since it must be written in place "
                            "(it has other names, or its folder cannot be written) and no copy of it could be kept "
                            "first in the program's own folder: permission denied");
  EXPECT_EQ(read_text(p.file), "the old text");
  EXPECT_EQ(read_text(p.elsewhere / "main.tex"), "the old text");
}

}  // namespace
}  // namespace vellora::test
