// Importing files into the project and reading its PDFs.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "commands/project.h"
#include "platform/file_faults.h"
#include "support/test_app.h"
#include "support/unprivileged.h"

namespace vellora::test {
namespace {

// Each test builds its own fixture: a temporary work folder holding a project folder, which
// becomes the app's root, and a separate "picked" folder standing for files chosen outside the
// project.
struct ImportFixture {
  TestApp t;
  TempDir work;
  // These members are declared after `work`, so they are initialised after it and can build on its
  // path.
  fs::path project = work / "project";
  fs::path picked = work / "picked";
  ImportFixture() {
    fs::create_directories(project / "figs");
    fs::create_directories(picked);
    // Relative destinations such as "figs" are then resolved against this root, as the tests below
    // show.
    EXPECT_TRUE(set_root(t.app.scope, project.string()).ok());
  }
  // Goes through the command layer with JSON, as the interface does, so argument parsing is tested
  // along with the import.
  Reply import(const std::vector<std::string>& sources, const std::string& dest) {
    return call(t.app, "import_files", Json{{"sources", sources}, {"destDir", dest}}.dump());
  }
  // Sources are always sent as absolute paths, so the helper returns the full path of the file it
  // wrote.
  std::string source(const std::string& name, const std::string& content = "data") {
    write_text(picked / name, content);
    return (picked / name).string();
  }
};

TEST(ImportFiles, TakenNamesGetTheNextFreeNumber) {
  ImportFixture f;
  struct Case {
    std::string name;
    std::vector<std::string> present;
    std::string expected;
  };
  // The number goes before the last extension only, so "archive.tar.gz" becomes "archive.tar
  // (2).gz". "Makefile" and ".gitignore" get it at the end, so a leading dot does not count as an
  // extension. A free name is kept unchanged.
  const Case cases[] = {
      {"fig.png", {"fig.png", "fig (2).png"}, "fig (3).png"},
      {"Makefile", {"Makefile"}, "Makefile (2)"},
      {".gitignore", {".gitignore"}, ".gitignore (2)"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (2).gz"},
      {"free.tex", {"other.tex"}, "free.tex"},
  };
  for (const auto& c : cases) {
    // Files already present hold "old", so the checks after the import prove that none was
    // overwritten.
    for (const auto& p : c.present) write_text(f.project / "figs" / p, "old");
    const std::string src = f.source(c.name, "new " + c.name);
    // Each returned path is destDir joined with the chosen name, here "figs/" plus the expected
    // name.
    EXPECT_EQ(value_of(f.import({src}, "figs")), Json::array({"figs/" + c.expected})) << c.name;
    EXPECT_EQ(read_text(f.project / "figs" / c.expected), "new " + c.name);
    for (const auto& p : c.present) EXPECT_EQ(read_text(f.project / "figs" / p), "old") << p;
  }
}

TEST(ImportFiles, SameNameTwiceAndAFileAlreadyInTheFolder) {
  ImportFixture f;
  const std::string a = f.source("x.tex", "one");
  write_text(f.work / "elsewhere" / "x.tex", "two");
  // Two sources with one name in the same call: the first copy takes "x.tex", so the second gets
  // "x (2).tex". With an empty destDir the returned paths have no prefix.
  EXPECT_EQ(value_of(f.import({a, (f.work / "elsewhere" / "x.tex").string()}, "")), Json::array({"x.tex", "x (2).tex"}));
  EXPECT_EQ(read_text(f.project / "x (2).tex"), "two");
  // Importing a file of the folder itself makes a numbered copy beside it.
  EXPECT_EQ(value_of(f.import({(f.project / "x.tex").string()}, "./")), Json::array({"./x (3).tex"}));
  // The source inside the folder is left as it was; its copy became "(3)" because "x.tex" and "x
  // (2).tex" were both taken.
  EXPECT_EQ(read_text(f.project / "x.tex"), "one");
  const std::string abs = (f.project / "figs").string();
  // With an absolute destDir, the returned path is that absolute path plus the name; "x.tex" is
  // free in figs, so it gets no number.
  EXPECT_EQ(value_of(f.import({a}, abs)), Json::array({abs + "/x.tex"}));
}

TEST(ImportFiles, StopsAtTheFirstBadSourceKeepingEarlierCopies) {
  ImportFixture f;
  const std::string a = f.source("a.tex");
  const std::string c = f.source("c.tex");
  fs::create_directories(f.picked / "b");
  const std::string b = (f.picked / "b").string();
  // Sources are handled in order. `a` is copied before `b` fails, and `c` is never reached. The
  // error names `b` by its last path component.
  EXPECT_EQ(error_of(f.import({a, b, c}, "figs")), "'b' is not a file");
  EXPECT_TRUE(fs::exists(f.project / "figs" / "a.tex"));
  EXPECT_FALSE(fs::exists(f.project / "figs" / "c.tex"));

  // A link to a file counts as the file; missing sources, FIFOs and devices are not files.
  fs::create_symlink(a, f.picked / "linked.tex");
  EXPECT_EQ(value_of(f.import({(f.picked / "linked.tex").string()}, "figs")), Json::array({"figs/linked.tex"}));
  // The copy follows the link and is a plain file, not a second link.
  EXPECT_FALSE(fs::is_symlink(f.project / "figs" / "linked.tex"));
  ASSERT_EQ(::mkfifo((f.picked / "pipe").c_str(), 0600), 0);
  // Each is named by its file name, as the person picked it.
  const std::pair<std::string, std::string> bad_sources[] = {
      {(f.picked / "pipe").string(), "pipe"}, {"/dev/zero", "zero"}, {(f.picked / "none").string(), "none"}, {"", ""}};
  // The empty source gives an empty name between the quotes.
  for (const auto& [bad, name] : bad_sources)
    EXPECT_EQ(error_of(f.import({bad}, "figs")), "'" + name + "' is not a file") << bad;
  EXPECT_FALSE(fs::exists(f.project / "figs" / "pipe"));
  EXPECT_FALSE(fs::exists(f.project / "figs" / "zero"));
}

TEST(ImportFiles, DestinationMustBeAProjectFolder) {
  ImportFixture f;
  write_text(f.project / "main.tex", "");
  // With no sources, a valid folder gives an empty list. So the failures below come from checking
  // the destination alone.
  EXPECT_EQ(value_of(f.import({}, "figs")), Json::array());
  EXPECT_EQ(error_of(f.import({}, "main.tex")), "'main.tex' is not a folder");
  EXPECT_EQ(error_of(f.import({}, "nope")), "'nope' is not a folder");
  // The interface sends the folder's absolute path; the text names it as the project does.
  EXPECT_EQ(error_of(f.import({}, (f.project / "figs" / ".." / "main.tex").string())), "'main.tex' is not a folder");
  // A request without `sources` is rejected while its arguments are parsed, with this exact text.
  EXPECT_EQ(error_of(call(f.t.app, "import_files", R"({"destDir":"figs"})")),
            "invalid args `sources` for command `import_files`: command import_files missing required key sources");
}

TEST(ImportFiles, FailedCopyLeavesNoPartialFile) {
  ImportFixture f;
  // 20000 bytes is well over the 4096-byte limit set below, so the write must fail part-way.
  const std::string big = f.source("big.tex", std::string(20000, 'b'));
  // A file-size limit makes the copy fail half-way, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. While it is
  // ignored, the write returns an error instead.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto imported = import_files(f.t.app.scope, {big}, "figs");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error(), "Failed to import 'big.tex': the folder 'figs' could not take it: it is too large for its disk");
  // An empty folder shows that the partial copy was removed rather than left truncated.
  EXPECT_TRUE(fs::is_empty(f.project / "figs"));
}

// A refusal names the file by its name and the folder as the project does, and says which of the
// two refused: the file picked, which could not be read, or the folder, which could not take it.
TEST(ImportFiles, ARefusalSaysWhetherTheFileOrTheFolderRefused) {
  using platform::FileCall;
  using platform::SimulatedFault;
  struct Case {
    std::string what;
    FileCall call;
    int nth;  // the nth call of that kind fails: the source is opened first, then the copy made
    SimulatedFault fault;
    std::string dest;
    std::string error;
  };
  // The destinations "figs" and "figs/" must both be named 'figs', and the project root must be
  // called "the project folder".
  const Case cases[] = {
      {"the folder's disk is read-only", FileCall::Open, 2, SimulatedFault::ReadOnlyFileSystem, "figs",
       "Failed to import 'appendix.tex': the folder 'figs' could not take it: the disk it is on is read-only, so "
       "nothing can be written there"},
      {"the project folder refuses", FileCall::Open, 2, SimulatedFault::PermissionDenied, "",
       "Failed to import 'appendix.tex': the project folder could not take it: permission denied"},
      {"the disk fills while copying", FileCall::Write, 1, SimulatedFault::NoSpace, "figs/",
       "Failed to import 'appendix.tex': the folder 'figs' could not take it: the disk is full"},
      {"the file picked cannot be opened", FileCall::Open, 1, SimulatedFault::PermissionDenied, "figs",
       "Failed to import 'appendix.tex': it could not be read: permission denied"},
      {"the file picked fails half-way", FileCall::Read, 1, SimulatedFault::IoError, "figs",
       "Failed to import 'appendix.tex': it could not be read: the disk could not read or write it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImportFixture f;
    const std::string source = f.source("appendix.tex", "the appendix");
    // An empty dest stands for the project root, sent as its absolute path.
    const std::string dest = c.dest.empty() ? f.project.string() : (f.project / c.dest).string();
    // `seen` counts only calls of the case's kind, so `nth` picks out, for example, the second
    // Open, which is the destination.
    int seen = 0;
    Reply reply;
    {
      // The block keeps the faults object alive only for the import; the checks after it run
      // outside the block.
      platform::ScopedFileFaults faults([&](const platform::FileCallSite& site) -> std::optional<SimulatedFault> {
        if (site.call == c.call && ++seen == c.nth) return c.fault;
        return std::nullopt;
      });
      reply = f.import({source}, dest);
    }
    EXPECT_EQ(error_of(reply), c.error);
    // The copy must not appear in either place the case could have targeted.
    EXPECT_FALSE(fs::exists(f.project / "figs" / "appendix.tex"));
    EXPECT_FALSE(fs::exists(f.project / "appendix.tex"));
  }
}

using ImportFilesUnprivileged = Unprivileged<>;

TEST_F(ImportFilesUnprivileged, AFolderOrAFileThePersonMayNotUseIsNamedAsTheOneThatRefused) {
  ImportFixture f;
  const std::string source = f.source("appendix.tex", "the appendix");
  fs::create_directories(f.project / "chapters");
  // Mode 0555 takes write permission away from chapters, so the copy cannot be created in it.
  ASSERT_EQ(::chmod((f.project / "chapters").c_str(), 0555), 0);
  EXPECT_EQ(error_of(f.import({source}, (f.project / "chapters").string())),
            "Failed to import 'appendix.tex': the folder 'chapters' could not take it: permission denied");
  EXPECT_FALSE(fs::exists(f.project / "chapters" / "appendix.tex"));
  // Write access comes back so that the second half reaches the source check, and so the temporary
  // folder can be removed.
  ASSERT_EQ(::chmod((f.project / "chapters").c_str(), 0755), 0);

  // Mode 0 makes the source unreadable while the folder is writable, so the refusal must come from
  // the file.
  ASSERT_EQ(::chmod(source.c_str(), 0), 0);
  EXPECT_EQ(error_of(f.import({source}, "chapters")), "Failed to import 'appendix.tex': it could not be read: permission denied");
  EXPECT_FALSE(fs::exists(f.project / "chapters" / "appendix.tex"));
}

TEST(ReadPdf, ChecksExtensionSizeAndHeaderInOrder) {
  ImportFixture f;
  write_text(f.project / "main.PDF", "%PDF-1.5\nbody");
  write_text(f.project / "notes.txt", "%PDF-");
  write_text(f.project / ".pdf", "%PDF-");
  write_text(f.project / "noext", "%PDF-");
  write_text(f.project / "short.pdf", "%PDF");
  write_text(f.project / "text.pdf", "hello world");
  fs::create_directories(f.project / "x.pdf");

  // "main.PDF" is accepted, so the extension check ignores case.
  const Reply ok = call(f.t.app, "read_pdf", R"({"path":"main.PDF"})");
  EXPECT_TRUE(ok.ok);
  // The reply is marked binary and its body holds the file's bytes exactly.
  EXPECT_TRUE(ok.binary);
  EXPECT_EQ(ok.body, "%PDF-1.5\nbody");

  // The extension is checked before existence: "missing.txt" fails as not a PDF, while
  // "missing.pdf" fails as not found. A name that is only ".pdf" has no extension. The folder
  // "x.pdf" passes the extension check and fails only when read. "%PDF" alone is too short for the
  // header check.
  const std::pair<std::string, std::string> cases[] = {
      {"notes.txt", "'notes.txt' is not a PDF file"},
      {".pdf", "'.pdf' is not a PDF file"},
      {"noext", "'noext' is not a PDF file"},
      {"missing.txt", "'missing.txt' is not a PDF file"},
      {"missing.pdf", "PDF not found 'missing.pdf': it does not exist"},
      {"x.pdf", "Failed to read PDF 'x.pdf': it is a folder"},
      {"short.pdf", "'short.pdf' is not a valid PDF (missing %PDF header)"},
      {"text.pdf", "'text.pdf' is not a valid PDF (missing %PDF header)"},
  };
  for (const auto& [path, message] : cases)
    EXPECT_EQ(error_of(call(f.t.app, "read_pdf", Json{{"path", path}}.dump())), message) << path;
}

TEST(ReadPdf, SizeLimitIsTwoHundredFiftySixMebibytes) {
  ImportFixture f;
  // truncate extends the file with a hole, so these large files take up little real disk space.
  // The content written first lets them pass the header check.
  auto sparse = [&](const std::string& name, off_t size) {
    write_text(f.project / name, "%PDF-1.7");
    ASSERT_EQ(::truncate((f.project / name).c_str(), size), 0);
  };
  // 268,435,456 is 256 × 1024 × 1024, the largest size accepted. One byte more is refused.
  sparse("limit.pdf", 268'435'456);
  sparse("over.pdf", 268'435'457);
  sparse("huge.pdf", 300'000'000);
  auto limit = read_pdf(f.t.app.scope, "limit.pdf");
  ASSERT_TRUE(limit.ok()) << limit.error();
  EXPECT_EQ(limit->size(), 268'435'456u);
  // The size is shown in whole mebibytes. 268,435,457 / 1,048,576 is just over 256, and
  // 300,000,000 / 1,048,576 is about 286.1, so they show as 256 and 286.
  EXPECT_EQ(read_pdf(f.t.app.scope, "over.pdf").error(), "PDF is too large to preview (256 MB)");
  EXPECT_EQ(read_pdf(f.t.app.scope, "huge.pdf").error(), "PDF is too large to preview (286 MB)");
}

}  // namespace
}  // namespace vellora::test
