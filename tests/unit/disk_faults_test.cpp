// A disk that fills up or fails in the middle of a file, made on purpose through the file
// operations' test seam: a save, a pull and an export each fail, say in words what happened and
// leave the earlier file whole; a push stops at an unreadable file before sending anything.
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "commands/cloud_files.h"
#include "commands/project.h"
#include "modules/base64.h"
#include "platform/file_clock.h"
#include "platform/file_faults.h"
#include "server/server_project.h"
#include "unit/project_trash.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using platform::FileCall;
using platform::FileCallSite;
using platform::ScopedFileFaults;
using platform::SimulatedFault;
using test::call;
using test::error_of;
using test::holds_write_temporary;
using test::read_text;
using test::TempDir;
using test::value_of;
using test::write_text;

// Bytes that deflate cannot shrink, so an archive of them is as large as they are.
std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(generator());
  return bytes;
}

// Larger than one piece of file input or output, so that a fault can strike half-way.
constexpr std::size_t kBig = 3 * platform::kFileIoPiece;

// The disk is full once the first piece of a file called `name` has been written.
ScopedFileFaults full_disk_after_first_piece(std::string name) {
  return ScopedFileFaults([name](const FileCallSite& site) -> std::optional<SimulatedFault> {
    if (site.call == FileCall::Write && site.name == name && site.offset >= platform::kFileIoPiece)
      return SimulatedFault::NoSpace;
    return std::nullopt;
  });
}

class DiskFaults : public test::ServerProjectTest {};

// Replaced whole, or written in place (a file with a second link) where a full disk half-way
// gets the old text back. The text names the file as the project does and says what happened,
// whether the interface sent the path as it does (absolute) or relative.
TEST_F(DiskFaults, AFullDiskDuringASaveKeepsTheOldFileAndSaysSo) {
  TempDir elsewhere;
  const std::string old = noise(kBig, 1);
  const fs::path file = root_ / "chapters" / "intro.tex";
  for (const bool linked : {false, true}) {
    for (const std::string& path : {file.string(), std::string("chapters/intro.tex")}) {
      SCOPED_TRACE(path + (linked ? ", with a second link" : ""));
      write_text(file, old);
      if (linked) fs::create_hard_link(file, elsewhere / "intro.tex");
      {
        // Full only once: putting the old text back finds room again.
        std::atomic<bool> filled{false};
        ScopedFileFaults faults([&](const FileCallSite& site) -> std::optional<SimulatedFault> {
          if (site.call == FileCall::Write && site.name == "intro.tex" && site.offset >= platform::kFileIoPiece &&
              !filled.exchange(true))
            return SimulatedFault::NoSpace;
          return std::nullopt;
        });
        auto reply = call(app_.app, "write_file", Json{{"path", path}, {"content", std::string(kBig, 'n')}}.dump());
        EXPECT_EQ(error_of(reply), "Failed to write file 'chapters/intro.tex': the disk is full");
      }
      EXPECT_TRUE(read_text(file) == old) << "not the old text";
      if (linked) {
        EXPECT_TRUE(read_text(elsewhere / "intro.tex") == old) << "the other link: not the old text";
      }
      EXPECT_FALSE(holds_write_temporary(root_));
      fs::remove(elsewhere / "intro.tex");
    }
  }
}

TEST_F(DiskFaults, AFullDiskDuringAPullKeepsTheOldFileAndTheLink) {
  const std::string old = noise(kBig, 2);
  write_text(root_ / "main.tex", old);
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, platform::file_clock_boundary_millis()}).ok());
  const std::string link_text = read_text(root_ / kCloudLinkFileName);
  server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100},
                         {"files", {{{"path", "main.tex"}, {"content", base64_encode(std::string(kBig, 'n'))}}}}});
  auto faults = full_disk_after_first_piece("n0");  // the first file that comes down, as it is written aside
  auto reply = call(app_.app, "cloud_pull_current", Json{{"auth", auth()}}.dump());
  EXPECT_EQ(error_of(reply), "Cannot write main.tex: the disk is full");
  // Neither a cut file nor a moved link: the next sync still knows the file was not pulled.
  EXPECT_EQ(read_text(root_ / "main.tex"), old);
  EXPECT_EQ(read_text(root_ / kCloudLinkFileName), link_text);
  EXPECT_FALSE(holds_write_temporary(root_));
  EXPECT_FALSE(fs::exists(root_ / kPullStagingName));
}

TEST_F(DiskFaults, AFullDiskDuringAnExportKeepsTheEarlierArchive) {
  write_text(root_ / "figure.png", noise(kBig, 3));
  TempDir out;
  const fs::path dest = out / "project.zip";
  write_text(dest, "the archive of last week");
  auto faults = full_disk_after_first_piece("project.zip");
  auto reply = call(app_.app, "export_project", Json{{"kind", {{"kind", "zip"}}}, {"dest", dest.string()}}.dump());
  EXPECT_EQ(error_of(reply), "Cannot write the file: the disk is full");
  EXPECT_EQ(read_text(dest), "the archive of last week");
  EXPECT_FALSE(holds_write_temporary(out.path()));
}

TEST_F(DiskFaults, AReadErrorInTheMiddleOfAPushSendsNothing) {
  write_text(root_ / "a.tex", "first");
  write_text(root_ / "figure.png", noise(kBig, 4));
  ScopedFileFaults failing_disk([](const FileCallSite& site) -> std::optional<SimulatedFault> {
    if (site.call == FileCall::Read && site.name == "figure.png" && site.offset > 0) return SimulatedFault::IoError;
    return std::nullopt;
  });
  auto reply = call(app_.app, "cloud_push", Json{{"auth", auth()}, {"name", "P"}, {"force", false}}.dump());
  EXPECT_EQ(error_of(reply), "Cannot read figure.png: the disk could not read or write it");
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(fs::exists(root_ / kCloudLinkFileName));
}

// Each command that writes or reads the project's files, or a file the person chose, says what
// the system refused in words and names the file as the project does: never the system's error
// number, never a path from the root of the disk.
TEST_F(DiskFaults, EveryCommandSaysWhatTheSystemRefusedInWords) {
  struct Fault {
    SimulatedFault fault;
    std::string words;
  };
  const std::vector<Fault> write_faults = {
      {SimulatedFault::NoSpace, "the disk is full"},
      {SimulatedFault::ReadOnlyFileSystem, "the disk it is on is read-only, so nothing can be written there"},
      {SimulatedFault::PermissionDenied, "permission denied"},
  };
  const std::vector<Fault> read_faults = {
      {SimulatedFault::PermissionDenied, "permission denied"},
      {SimulatedFault::IoError, "the disk could not read or write it"},
  };
  TempDir out;
  const std::string pdf_reply = base64_encode("%PDF-from the server");
  struct Case {
    std::string what;
    FileCall call;
    std::string name;  // the file the fault strikes
    std::function<Json()> run;
    std::string text;  // with {} for the words
  };
  const std::vector<Case> cases = {
      {"export as ZIP", FileCall::Write, "project.zip",
       [&] { return Json{{"kind", {{"kind", "zip"}}}, {"dest", (out / "project.zip").string()}}; },
       "Cannot write the file: {}"},
      {"export as ZIP, a project file unreadable", FileCall::Open, "figure.png",
       [&] { return Json{{"kind", {{"kind", "zip"}}}, {"dest", (out / "project.zip").string()}}; },
       "Cannot read chapters/figure.png: {}"},
      {"export the PDF", FileCall::Write, "copy.pdf",
       [&] { return Json{{"kind", {{"kind", "pdf"}, {"path", "main.pdf"}}}, {"dest", (out / "copy.pdf").string()}}; },
       "Cannot write the file: {}"},
      {"export the PDF, it unreadable", FileCall::Open, "main.pdf",
       [&] { return Json{{"kind", {{"kind", "pdf"}, {"path", "main.pdf"}}}, {"dest", (out / "copy.pdf").string()}}; },
       "Cannot read the PDF: {}"},
      {"pull", FileCall::Write, "n0", [&] { return Json{{"auth", auth()}}; }, "Cannot write chapters/one.tex: {}"},
      {"pull, the sync state", FileCall::Write, "link", [&] { return Json{{"auth", auth()}}; },
       "Cannot save sync state: {}"},
      {"download", FileCall::Write, "n0",
       [&] { return Json{{"auth", auth()}, {"id", "p1"}, {"parentDir", (out / "downloads").string()}}; },
       "Cannot write chapters/one.tex: {}"},
      {"push", FileCall::Open, "figure.png", [&] { return Json{{"auth", auth()}, {"name", "P"}, {"force", true}}; },
       "Cannot read chapters/figure.png: {}"},
      {"compile on the server", FileCall::Write, "main.pdf",
       [&] { return Json{{"auth", auth()}, {"sourcePath", "main.tex"}, {"engine", "xelatex"}}; },
       "Cannot save the PDF: {}"},
  };
  const std::map<std::string, std::string> command_of = {
      {"export", "export_project"}, {"pull", "cloud_pull_current"}, {"download", "cloud_download"},
      {"push", "cloud_push"}, {"compile", "remote_compile"}};
  for (const auto& c : cases) {
    for (const auto& f : c.call == FileCall::Write ? write_faults : read_faults) {
      SCOPED_TRACE(c.what + ": " + f.words);
      write_text(root_ / "main.tex", "\\documentclass{article}");
      write_text(root_ / "main.pdf", "%PDF-1.5 here");
      write_text(root_ / "chapters" / "figure.png", "png");
      ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, platform::file_clock_boundary_millis()}).ok());
      server_->reset();
      server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100},
                             {"files", {{{"path", "chapters/one.tex"}, {"content", base64_encode("one")}}}}});
      server_->script({{"path", "/v1/compile"}, {"json", {{"workdir", "/srv/job"}, {"log", "ok"}, {"pdf", pdf_reply}}}});
      Reply reply;
      {
        ScopedFileFaults faulty([&](const FileCallSite& site) -> std::optional<SimulatedFault> {
          if (site.call == c.call && site.name == c.name) return f.fault;
          return std::nullopt;
        });
        const std::string command = command_of.at(c.what.substr(0, c.what.find_first_of(" ,")));
        reply = call(app_.app, command, c.run().dump());
      }
      std::string expected = c.text;
      expected.replace(expected.find("{}"), 2, f.words);
      EXPECT_EQ(error_of(reply), expected);
    }
  }
}

// A file that cannot go to the trash stays, and the refusal names it as the project does, in
// words of its own rather than the trash library's (which give the full path).
TEST_F(DiskFaults, ADeleteThatTheTrashRefusesNamesTheFileAsTheProjectDoes) {
  test::TrashLocation trash;
  write_text(root_ / "chapters" / "intro.tex", "keep");
  // A file where the trash folder must be: nothing can be moved there.
  fs::remove_all(trash.dir);
  fs::create_directories(trash.dir.parent_path());
  write_text(trash.dir, "not a folder");
  const std::string text = error_of(call(app_.app, "delete_file", Json{{"path", (root_ / "chapters" / "intro.tex").string()}}.dump()));
  fs::remove(trash.dir);
  // GIO could not make the trash's folders there: a file stands where one should be.
  EXPECT_EQ(text, "Failed to delete 'chapters/intro.tex': a file stands where a folder should be");
  EXPECT_EQ(read_text(root_ / "chapters" / "intro.tex"), "keep");
}

// The upload limit is reached by the files' sizes alone: not one byte of a too large project is read.
TEST_F(DiskFaults, APushOfATooLargeProjectReadsNothing) {
  write_text(root_ / "main.tex", "text");
  { std::ofstream(root_ / "video.mp4"); }
  fs::resize_file(root_ / "video.mp4", kUploadLimitBytes);  // sparse: no disk space taken
  std::atomic<int> reads{0};
  ScopedFileFaults counting([&](const FileCallSite& site) -> std::optional<SimulatedFault> {
    if (site.call == FileCall::Read) ++reads;
    return std::nullopt;
  });
  auto reply = call(app_.app, "cloud_push", Json{{"auth", auth()}, {"name", "P"}, {"force", false}}.dump());
  EXPECT_EQ(error_of(reply), "The project is larger than 25 MB");
  EXPECT_EQ(reads.load(), 0);
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace vellora
