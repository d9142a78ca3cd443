// Whole-file writes and the file's own rules, through every writer (a save, a pull, an export,
// the link file): a file its user may not write is refused and left as it is, a file with a
// second hard link keeps it, both names showing the new content, and a file in a folder its user
// may not write is written all the same when the file itself may be. Such writes in place never
// leave a file half new: a failure half-way puts the old text back.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "commands/cloud_files.h"
#include "commands/project.h"
#include "modules/base64.h"
#include "platform/file_faults.h"
#include "server/server_project.h"
#include "support/unprivileged.h"

namespace vellora::test {
namespace {

// What a writer did: its error message ("" on success) and the bytes a success leaves in the file.
struct Outcome {
  std::string error;
  std::string bytes;
};

struct Writer {
  std::string name;
  fs::path target;                                         // the file it writes
  std::function<Outcome(const std::string& text)> write;  // writes `text` (in its own form)
  std::string refusal;                                     // its message for a read-only target
};

std::string error_or_empty(const Reply& reply) { return reply.ok ? "" : error_of(reply); }

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

class FileWritesTest : public ServerProjectTest {
 protected:
  void SetUp() override {
    ServerProjectTest::SetUp();
    ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 1, 1}).ok());
  }

  std::vector<Writer> writers() {
    const fs::path pdf = out_ / "thesis.pdf";
    const fs::path link = root_ / kCloudLinkFileName;
    return {
        {"save", root_ / "chapters" / "intro.tex",
         [this](const std::string& text) {
           return Outcome{error_or_empty(call(app_.app, "write_file",
                                              Json{{"path", "chapters/intro.tex"}, {"content", text}}.dump())),
                          text};
         },
         "'chapters/intro.tex' is read-only"},
        // "Use the cloud version": the files written here by the other writers are replaced too.
        {"pull", root_ / "main.tex",
         [this](const std::string& text) {
           server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100},
                                  {"files", {{{"path", "main.tex"}, {"content", base64_encode(text)}}}}});
           const Json args{{"auth", auth()}, {"force", true}};
           return Outcome{error_or_empty(call(app_.app, "cloud_pull_current", args.dump())), text};
         },
         "Cannot write main.tex: it is read-only"},
        {"export", pdf,
         [this, pdf](const std::string& text) {
           const std::string bytes = "%PDF-" + text;
           write_text(root_ / "main.pdf", bytes);
           const Json args{{"kind", {{"kind", "pdf"}, {"path", "main.pdf"}}}, {"dest", pdf.string()}};
           return Outcome{error_or_empty(call(app_.app, "export_project", args.dump())), bytes};
         },
         "Cannot write the file: 'thesis.pdf' is read-only"},
        {"link file", link,
         [this](const std::string& text) {
           const CloudLink record{text, 7, 8};
           auto written = write_cloud_link(root_, record);
           return Outcome{written ? "" : written.error(), cloud_link_text(record)};
         },
         "Cannot save sync state: '.vellora-cloud.json' is read-only"},
    };
  }

  TempDir out_;
  TempDir elsewhere_;  // on the same file system, for second hard links
};

using FileWrites = FileWritesTest;
using FileWritesUnprivileged = Unprivileged<FileWritesTest>;

TEST_F(FileWritesUnprivileged, AReadOnlyFileIsRefusedByEveryWriterAndLeftAsItIs) {
  for (const auto& writer : writers()) {
    SCOPED_TRACE(writer.name);
    const Outcome first = writer.write("the first text");
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(::chmod(writer.target.c_str(), 0444), 0);

    EXPECT_EQ(writer.write("a second text").error, writer.refusal);
    EXPECT_EQ(read_text(writer.target), first.bytes);
    EXPECT_EQ(stat_of(writer.target).st_mode & 07777, 0444u);
    EXPECT_FALSE(holds_write_temporary(writer.target.parent_path()));

    // Made writable again, the same write goes through.
    ASSERT_EQ(::chmod(writer.target.c_str(), 0644), 0);
    const Outcome again = writer.write("a second text");
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(read_text(writer.target), again.bytes);
  }
}

// A folder its user may not write holds no temporary file: a file there that the user may write
// is written in place, by every writer; a read-only one is still refused, and a new one cannot be
// made.
TEST_F(FileWritesUnprivileged, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
  for (const auto& writer : writers()) {
    SCOPED_TRACE(writer.name);
    ASSERT_EQ(writer.write("the first text, longer than the next").error, "");
    const fs::path folder = writer.target.parent_path();
    const ino_t inode = stat_of(writer.target).st_ino;
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    const Outcome written = writer.write("a second text");
    EXPECT_EQ(written.error, "");
    EXPECT_EQ(read_text(writer.target), written.bytes);
    EXPECT_EQ(stat_of(writer.target).st_ino, inode);

    ASSERT_EQ(::chmod(writer.target.c_str(), 0444), 0);
    EXPECT_EQ(writer.write("a third text").error, writer.refusal);
    EXPECT_EQ(read_text(writer.target), written.bytes);

    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(writer.target.c_str(), 0644), 0);
    EXPECT_FALSE(holds_write_temporary(folder));
  }
}

TEST_F(FileWritesUnprivileged, ANewFileInAReadOnlyFolderIsRefusedAndTheRefusalNamesTheFile) {
  write_text(root_ / "chapters" / "intro.tex", "kept");
  ASSERT_EQ(::chmod((root_ / "chapters" / "intro.tex").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((root_ / "chapters").c_str(), 0555), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"chapters/new.tex", "Failed to write file 'chapters/new.tex': permission denied"},
      {(root_ / "chapters" / "intro.tex").string(), "'chapters/intro.tex' is read-only"},
      {"chapters/intro.tex", "'chapters/intro.tex' is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of(call(app_.app, "write_file", Json{{"path", c.path}, {"content", "x"}}.dump())), c.error);
  }
  EXPECT_FALSE(fs::exists(root_ / "chapters" / "new.tex"));
  EXPECT_EQ(read_text(root_ / "chapters" / "intro.tex"), "kept");
  ASSERT_EQ(::chmod((root_ / "chapters").c_str(), 0755), 0);
}

TEST_F(FileWritesUnprivileged, AReadOnlyFileWithASecondLinkIsRefusedToo) {
  write_text(root_ / "shared.bib", "@book{a}");
  fs::create_hard_link(root_ / "shared.bib", elsewhere_ / "shared.bib");
  ASSERT_EQ(::chmod((root_ / "shared.bib").c_str(), 0444), 0);
  EXPECT_EQ(error_of(call(app_.app, "write_file", Json{{"path", "shared.bib"}, {"content", "x"}}.dump())),
            "'shared.bib' is read-only");
  EXPECT_EQ(read_text(elsewhere_ / "shared.bib"), "@book{a}");
}

TEST_F(FileWrites, AFileWithASecondHardLinkKeepsItThroughEveryWriter) {
  for (const auto& writer : writers()) {
    SCOPED_TRACE(writer.name);
    ASSERT_EQ(writer.write("a first text, longer than the next").error, "");
    ASSERT_EQ(::chmod(writer.target.c_str(), 0640), 0);
    const fs::path other = elsewhere_ / (writer.target.filename().string() + ".link");
    fs::create_hard_link(writer.target, other);
    const ino_t inode = stat_of(writer.target).st_ino;

    // Shorter, then longer: the old content neither lingers at the end nor limits the new.
    for (const std::string text : {"short", "a third text, the longest of them all by far"}) {
      const Outcome written = writer.write(text);
      EXPECT_EQ(written.error, "");
      EXPECT_EQ(read_text(writer.target), written.bytes);
      EXPECT_EQ(read_text(other), written.bytes);
      const struct stat st = stat_of(writer.target);
      EXPECT_EQ(st.st_ino, inode);
      EXPECT_EQ(st.st_nlink, 2u);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    EXPECT_FALSE(holds_write_temporary(writer.target.parent_path()));
    fs::remove(other);
  }
}

// Written in place, a file with a second link is cut short by a disk that fails half-way: the
// failure is reported, the old text is put back from the copy kept meanwhile, and the links stay.
TEST_F(FileWrites, AFailedWriteInPlaceIsReportedAndKeepsTheOldTextAndTheLinks) {
  const std::string big(3 * platform::kFileIoPiece, 'o');
  write_text(root_ / "main.tex", big);
  fs::create_hard_link(root_ / "main.tex", elsewhere_ / "main.tex");
  std::atomic<bool> failed{false};
  platform::ScopedFileFaults faults([&](const platform::FileCallSite& site) -> std::optional<platform::SimulatedFault> {
    if (site.call == platform::FileCall::Write && site.name == "main.tex" && site.offset >= platform::kFileIoPiece &&
        !failed.exchange(true))
      return platform::SimulatedFault::IoError;
    return std::nullopt;
  });
  const Json args{{"path", "main.tex"}, {"content", std::string(big.size(), 'n')}};
  EXPECT_EQ(error_of(call(app_.app, "write_file", args.dump())),
            "Failed to write file 'main.tex': the disk could not read or write it");
  EXPECT_TRUE(read_text(root_ / "main.tex") == big) << "not the old text";
  EXPECT_EQ(stat_of(root_ / "main.tex").st_nlink, 2u);
  EXPECT_EQ(stat_of(root_ / "main.tex").st_ino, stat_of(elsewhere_ / "main.tex").st_ino);
  EXPECT_FALSE(holds_write_temporary(root_));
  EXPECT_FALSE(fs::exists(app_.data_dir() / "unfinished-writes") &&
               !fs::is_empty(app_.data_dir() / "unfinished-writes"));
}

}  // namespace
}  // namespace vellora::test
