// The file commands of the open project, on real folders: containment, texts and the write,
// create and delete rules.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "commands/project.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "support/memory_limit.h"
#include "support/test_app.h"
#include "unit/project_trash.h"

namespace vellora::test {
namespace {

// A project folder and a folder outside it, with links in and out.
struct ProjectFixture {
  TestApp t;
  TempDir work;
  fs::path project = work / "project";
  fs::path outside = work / "outside";

  ProjectFixture() {
    write_text(project / "main.tex", "main");
    write_text(project / "inside" / "part.tex", "part");
    write_text(outside / "secret.tex", "secret");
    fs::create_directories(outside / "dir");
    fs::create_directory_symlink(outside, project / "link_out");
    fs::create_symlink(outside / "secret.tex", project / "out.tex");
    fs::create_symlink(project / "nothing", project / "dangling.tex");
    fs::create_directory_symlink(project / "inside", project / "link_in");
    open();
  }
  void open() { ASSERT_TRUE(call(t.app, "open_project", Json{{"path", project.string()}}.dump()).ok); }
  Reply run(const std::string& command, const Json& args) { return call(t.app, command, args.dump()); }
};

Json path_args(const std::string& command, const std::string& path) {
  if (command == "write_file") return {{"path", path}, {"content", "x"}};
  if (command == "import_files") return {{"sources", Json::array()}, {"destDir", path}};
  return {{"path", path}};
}

const char* const kPathCommands[] = {"read_file",   "write_file",  "create_file",    "create_directory", "delete_file",
                                     "file_exists", "read_pdf",    "list_directory", "import_files"};

TEST(ProjectFiles, EveryPathCommandStaysInsideTheProject) {
  ProjectFixture f;
  const std::string outside_abs = (f.outside / "secret.tex").string();
  struct Case {
    std::string path;
    std::string expected;
    bool names_a_link = false;  // delete_file trashes the link itself (DeleteTrashesAnyLinkItself)
  };
  const Case cases[] = {
      {"../outside/secret.tex", "Access denied: '../outside/secret.tex' is outside the open project"},
      {"inside/../../outside/dir", "Access denied: '../outside/dir' is outside the open project"},
      {outside_abs, "Access denied: '" + outside_abs + "' is outside the open project"},
      {"link_out/secret.tex", "Access denied: 'link_out/secret.tex' is outside the open project"},
      {"link_out/new/deeper.tex", "Access denied: 'link_out/new/deeper.tex' is outside the open project"},
      {"out.tex", "Access denied: 'out.tex' is outside the open project", true},
      {"dangling.tex", "Cannot resolve 'dangling.tex': a symbolic link on its path leads to nothing", true},
      {"dangling.tex/x", "Cannot resolve 'dangling.tex/x': a symbolic link on its path leads to nothing"},
  };
  for (const char* command : kPathCommands) {
    for (const auto& c : cases) {
      if (c.names_a_link && std::string_view(command) == "delete_file") continue;
      EXPECT_EQ(error_of(f.run(command, path_args(command, c.path))), c.expected) << command << " " << c.path;
    }
  }
  // Nothing was written or moved outside, nor through the dangling link.
  EXPECT_EQ(read_text(f.outside / "secret.tex"), "secret");
  EXPECT_EQ(std::distance(fs::directory_iterator(f.outside), fs::directory_iterator()), 2);
  EXPECT_FALSE(fs::exists(f.project / "nothing"));
}

TEST(ProjectFiles, EveryPathCommandNeedsAnOpenProject) {
  TestApp t;
  for (const char* command : kPathCommands)
    EXPECT_EQ(error_of(call(t.app, command, path_args(command, "a.tex").dump())), "No project is open") << command;
  EXPECT_EQ(error_of(call(t.app, "list_project_files")), "No project is open");
}

TEST(ProjectFiles, LinksInsideTheProjectAreFollowed) {
  ProjectFixture f;
  EXPECT_EQ(value_of(f.run("read_file", {{"path", "link_in/part.tex"}}))["content"], "part");
  EXPECT_TRUE(f.run("write_file", {{"path", "link_in/new.tex"}, {"content", "n"}}).ok);
  EXPECT_EQ(read_text(f.project / "inside" / "new.tex"), "n");
  const std::string abs = (f.project / "link_in" / "part.tex").string();
  EXPECT_EQ(value_of(f.run("file_exists", {{"path", abs}})), true);
}

TEST(ProjectFiles, ReadFileKeepsBytesAndRefusesInvalidText) {
  ProjectFixture f;
  write_text(f.project / "bom.tex", "\xEF\xBB\xBF" "a\r\nb");
  write_text(f.project / "latin1.tex", "caf\xe9");
  EXPECT_EQ(f.run("read_file", {{"path", "./bom.tex"}}).body,
            to_json_text(Json::parse(R"({"content":"\ufeffa\r\nb","path":"./bom.tex"})")));
  EXPECT_EQ(f.run("read_file", {{"path", "bom.tex"}}).body, "{\"content\":\"\xEF\xBB\xBF" "a\\r\\nb\",\"path\":\"bom.tex\"}");
  EXPECT_EQ(error_of(f.run("read_file", {{"path", "latin1.tex"}})),
            "Failed to read file 'latin1.tex': the file is not UTF-8 text");
  EXPECT_EQ(error_of(f.run("read_file", {{"path", "missing.tex"}})),
            "Failed to read file 'missing.tex': it does not exist");
  EXPECT_EQ(error_of(f.run("read_file", {{"path", "inside"}})),
            "Failed to read file 'inside': it is a folder");
}

// Files the editor cannot hold are refused by the size of the opened file, before any of it is
// read: the big ones are sparse, and the reads run where memory ends a little above what the test
// uses, so reading one whole would fail with "out of memory" instead.
TEST(ProjectFiles, ReadFileRefusesFilesTooLargeForTheEditorBeforeReadingThem) {
  ProjectFixture f;
  const std::string limit_text = "; it opens files of up to 32 MB)";
  struct Case {
    const char* name;
    std::uint64_t size;
    std::string expected;  // empty: read whole
  };
  const Case cases[] = {
      {"at-limit.dat", kEditorFileLimit, "'at-limit.dat' is not a text file, so it cannot be opened in the editor"},
      {"above-limit.log", kEditorFileLimit + 1, "'above-limit.log' is too large to open in the editor (33 MB" + limit_text},
      {"video.mp4", 200ull << 20, "'video.mp4' is too large to open in the editor (200 MB" + limit_text},
      {"disk.img", 3ull << 30, "'disk.img' is too large to open in the editor (3072 MB" + limit_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = f.project / c.name;
    write_text(file, "");
    fs::resize_file(file, c.size);
    const int outcome = run_with_memory_headroom(std::size_t{160} << 20, [&] {
      try {
        auto read = read_file(f.t.app.scope, c.name);
        if (c.expected.empty()) return read && read->content.size() == c.size ? 0 : 1;
        return !read && read.error() == c.expected ? 0 : 1;
      } catch (const std::bad_alloc&) {
        return 2;
      }
    });
    EXPECT_EQ(outcome, 0) << "1: a wrong answer, 2: out of memory, below 0: ended by a signal";
    fs::remove(file);
  }
  // Through the dispatcher too, and the command thread is free at once for the next file.
  write_text(f.project / "big.bib", "");
  fs::resize_file(f.project / "big.bib", 200ull << 20);
  EXPECT_EQ(error_of(f.run("read_file", {{"path", "big.bib"}})),
            "'big.bib' is too large to open in the editor (200 MB" + limit_text);
  EXPECT_EQ(value_of(f.run("read_file", {{"path", "main.tex"}}))["content"], "main");
}

// A file holding a NUL is not text whatever else it holds (a run of them froze the editor), and
// what the page is handed is bounded, not only the file: a control byte is sent as six
// characters, a quote, a backslash or a line end as two. Ordinary text at the file limit opens.
TEST(ProjectFiles, ReadFileRefusesNulBytesAndBoundsTheAnswer) {
  using namespace std::string_literals;
  ProjectFixture f;
  const std::string not_text = " is not a text file, so it cannot be opened in the editor";
  const std::string limit_text = " MB to pass to the editor; it opens files of up to 32 MB)";
  const std::size_t half = kEditorFileLimit / 2;
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // empty: opens
  };
  const Case cases[] = {
      {"zeros.tex", std::string(4096, '\0'), "'zeros.tex'" + not_text},
      {"one.tex", "\\documentclass{article}\0\n"s, "'one.tex'" + not_text},
      {"utf16.tex", "\xff\xfe\\\0d\0o\0c\0"s,
       "Failed to read file 'utf16.tex': the file is UTF-16 text, and the editor opens UTF-8 text only; save it as UTF-8 to open it here"},
      {"zeros-and-controls.log", "\x01\x02\0\x1b"s, "'zeros-and-controls.log'" + not_text},
      {"controls.log", std::string(6 << 20, '\x01'), "'controls.log' is too large to open in the editor (its text takes 37" + limit_text},
      {"backslashes.tex", std::string(half, '\\'), "'backslashes.tex' is too large to open in the editor (its text takes 33" + limit_text},
      {"fewer-backslashes.tex", std::string(half - 1, '\\'), ""},
      {"letters.tex", std::string(kEditorFileLimit - 2, 'a'), ""},
      {"form-feeds.sty", "\\makeatletter\f\x1a\n"s, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(f.project / c.name, c.bytes);
    const Reply reply = f.run("read_file", {{"path", c.name}});
    if (c.expected.empty()) {
      EXPECT_EQ(value_of(reply)["content"], c.bytes);
      EXPECT_LE(reply.body.size(), kEditorFileLimit + 64);
    } else {
      EXPECT_EQ(error_of(reply), c.expected);
    }
    fs::remove(f.project / c.name);
  }
}

// Files that are not text (a PDF, an image) say so; text in another encoding keeps the reader's
// own complaint, which names what is wrong with it.
TEST(ProjectFiles, ReadFileSaysWhenAFileIsNotText) {
  using namespace std::string_literals;
  ProjectFixture f;
  const std::string not_text = " is not a text file, so it cannot be opened in the editor";
  const std::string utf16 = ": the file is UTF-16 text, and the editor opens UTF-8 text only; save it as UTF-8 to open it here";
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"main.pdf", "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Length 4 /Filter /FlateDecode >>\nstream\n\x78\x9c\x00\x03"s,
       "'main.pdf'" + not_text},
      {"plain.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj << >> endobj\n", "'plain.pdf'" + not_text},
      {"logo.png", "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"s, "'logo.png'" + not_text},
      {"notes.tex", "r\xe9sum\xe9 en Latin-1", "Failed to read file 'notes.tex': the file is not UTF-8 text"},
      {"chapters/intro.tex", "Introduction \xe0 la th\xe8se", "Failed to read file 'chapters/intro.tex': the file is not UTF-8 text"},
      // Saved as "Unicode" by Windows editors: text, in another encoding, which the person can change.
      {"utf16.tex", "\xff\xfe\\\0d\0o\0c\0"s, "Failed to read file 'utf16.tex'" + utf16},
      {"chapters/utf16be.tex", "\xfe\xff\0\\\0d\0o\0c"s, "Failed to read file 'chapters/utf16be.tex'" + utf16},
  };
  for (const auto& c : cases) {
    write_text(f.project / c.name, c.bytes);
    EXPECT_EQ(error_of(f.run("read_file", {{"path", c.name}})), c.expected) << c.name;
  }
  // The interface names files by their absolute paths; the text names them as the project does.
  EXPECT_EQ(error_of(f.run("read_file", {{"path", (f.project / "chapters" / "intro.tex").string()}})),
            "Failed to read file 'chapters/intro.tex': the file is not UTF-8 text");
  EXPECT_EQ(error_of(f.run("read_file", {{"path", (f.project / "utf16.tex").string()}})),
            "Failed to read file 'utf16.tex'" + utf16);
  // A PDF written as plain text is text, and opens.
  write_text(f.project / "ascii.pdf", "%PDF-1.1\n1 0 obj << >> endobj\n");
  EXPECT_EQ(value_of(f.run("read_file", {{"path", "ascii.pdf"}}))["content"], "%PDF-1.1\n1 0 obj << >> endobj\n");
}

// What the person reads when a command refuses: the file named as the project names it, whether
// the interface sent the path absolute (as it does) or relative, and what happened in words, never
// the system's error number.
TEST(ProjectFiles, RefusalsNameTheFileAsTheProjectDoesAndSayWhy) {
  using platform::FileCall, platform::FileCallSite, platform::ScopedFileFaults, platform::SimulatedFault;
  ProjectFixture f;
  const std::string root = f.project.string();
  struct Case {
    const char* command;
    std::string path;  // below the project; sent absolute and, where `relative_too`, as written
    std::string expected;
    bool relative_too = true;
    std::optional<SimulatedFault> fault = std::nullopt;  // on opening the file's temporary
  };
  const Case cases[] = {
      {"create_file", "inside/part.tex", "'inside/part.tex' already exists; choose another name"},
      {"create_file", "inside/../main.tex", "'main.tex' already exists; choose another name"},
      // The New file dialog of a folder sends names that step out of it.
      {"create_file", "inside/../../escape.tex", "Access denied: '../escape.tex' is outside the open project"},
      {"create_file", "link_out/new.tex", "Access denied: 'link_out/new.tex' is outside the open project"},
      {"create_file", "inside/sub/../../../x.tex",
       "Path 'inside/sub/../../../x.tex' is not allowed: '..' cannot follow a folder that does not exist", false},
      {"create_file", "inside/sub/", "'inside/sub/' names no file: a file name cannot end with '/'"},
      {"create_file", "inside/..", "'inside/..' names a folder, not a file"},
      {"create_file", "main.tex/x.tex", "Failed to create directory for 'main.tex/x.tex': a file stands where a folder should be"},
      {"read_file", "inside/missing.tex", "Failed to read file 'inside/missing.tex': it does not exist"},
      {"read_file", "dangling.tex", "Cannot resolve 'dangling.tex': a symbolic link on its path leads to nothing"},
      {"write_file", "inside/part.tex",
       "Failed to write file 'inside/part.tex': the disk it is on is read-only, so nothing can be written there", true,
       SimulatedFault::ReadOnlyFileSystem},
      {"write_file", "inside", "Failed to write file 'inside': it is a folder"},
      {"list_directory", "main.tex", "'main.tex' is not a directory"},
      {"delete_file", "inside/gone.tex", "'inside/gone.tex' does not exist"},
      {"read_pdf", "inside/missing.pdf", "PDF not found 'inside/missing.pdf': it does not exist"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> sent = {root + "/" + c.path};
    if (c.relative_too) sent.push_back(c.path);
    for (const auto& path : sent) {
      SCOPED_TRACE(std::string(c.command) + " " + path);
      std::optional<ScopedFileFaults> faults;
      if (c.fault) faults.emplace([&](const FileCallSite& site) -> std::optional<SimulatedFault> {
        if (site.call == FileCall::Open) return c.fault;
        return std::nullopt;
      });
      EXPECT_EQ(error_of(f.run(c.command, path_args(c.command, path))), c.expected);
    }
  }
  EXPECT_FALSE(fs::exists(f.project / "inside" / "sub"));
  EXPECT_FALSE(fs::exists(f.work / "escape.tex"));
  EXPECT_EQ(read_text(f.project / "inside" / "part.tex"), "part");
}

TEST(ProjectFiles, WriteFileCreatesFoldersAndReplacesWholeContent) {
  ProjectFixture f;
  EXPECT_EQ(f.run("write_file", {{"path", "a/b/c.tex"}, {"content", "deep"}}).body, R"({"success":true,"path":"a/b/c.tex"})");
  EXPECT_EQ(read_text(f.project / "a" / "b" / "c.tex"), "deep");

  ::chmod((f.project / "main.tex").c_str(), 0640);
  EXPECT_TRUE(f.run("write_file", {{"path", "main.tex"}, {"content", ""}}).ok);
  EXPECT_EQ(read_text(f.project / "main.tex"), "");
  struct stat st {};
  ASSERT_EQ(::stat((f.project / "main.tex").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file keeps its permissions

  EXPECT_EQ(error_of(f.run("write_file", {{"path", "inside"}, {"content", "x"}})),
            "Failed to write file 'inside': it is a folder");
  EXPECT_EQ(error_of(f.run("write_file", {{"path", ""}, {"content", "x"}})),
            "Failed to write file '.': it is a folder");
  EXPECT_EQ(error_of(f.run("write_file", {{"path", "main.tex/x.tex"}, {"content", "x"}})),
            "Failed to create directory for 'main.tex/x.tex': a file stands where a folder should be");
  // No temporary file is left behind by either outcome.
  for (const auto& entry : fs::directory_iterator(f.project))
    EXPECT_EQ(entry.path().filename().string().find(".vellora-write"), std::string::npos);
  EXPECT_EQ(error_of(f.run("write_file", {{"path", "x.tex"}})),
            "invalid args `content` for command `write_file`: command write_file missing required key content");
}

TEST(ProjectFiles, FailedWriteLeavesTheOldContentWhole) {
  ProjectFixture f;
  const std::string old(10000, 'o');
  write_text(f.project / "big.tex", old);
  // A file-size limit makes the write fail half-way, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write_file(f.t.app.scope, "big.tex", std::string(20000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Failed to write file 'big.tex': it is too large for its disk");
  EXPECT_EQ(read_text(f.project / "big.tex"), old);
  for (const auto& entry : fs::directory_iterator(f.project))
    EXPECT_EQ(entry.path().filename().string().find(".vellora-write"), std::string::npos);
}

TEST(ProjectFiles, CreateFileNeverOverwrites) {
  ProjectFixture f;
  EXPECT_EQ(f.run("create_file", {{"path", "new/sub/empty.tex"}}).body, R"({"success":true,"path":"new/sub/empty.tex"})");
  EXPECT_TRUE(fs::is_regular_file(f.project / "new" / "sub" / "empty.tex"));
  EXPECT_EQ(fs::file_size(f.project / "new" / "sub" / "empty.tex"), 0u);
  for (const char* taken : {"main.tex", "inside", "link_in/part.tex"})
    EXPECT_EQ(error_of(f.run("create_file", {{"path", taken}})), "'" + std::string(taken) + "' already exists; choose another name");
  EXPECT_EQ(error_of(f.run("create_file", {{"path", "."}})), "'.' names a folder, not a file");
  EXPECT_EQ(read_text(f.project / "main.tex"), "main");
  EXPECT_EQ(error_of(f.run("create_file", {{"path", "main.tex/x"}})),
            "Failed to create directory for 'main.tex/x': a file stands where a folder should be");
}

TEST(ProjectFiles, CreateDirectoryAndFileExists) {
  ProjectFixture f;
  EXPECT_EQ(f.run("create_directory", {{"path", "figs/2024"}}).body, "null");
  EXPECT_TRUE(fs::is_directory(f.project / "figs" / "2024"));
  EXPECT_EQ(f.run("create_directory", {{"path", "figs"}}).body, "null");
  EXPECT_EQ(error_of(f.run("create_directory", {{"path", "main.tex"}})),
            "Failed to create directory 'main.tex': a file stands where a folder should be");

  const std::pair<std::string, bool> exists[] = {
      {"main.tex", true}, {"inside", true}, {"", true}, {"missing.tex", false}, {"inside/missing/x", false}};
  for (const auto& [path, expected] : exists) EXPECT_EQ(value_of(f.run("file_exists", {{"path", path}})), expected) << path;
}

TEST(ProjectFiles, DeleteMovesToTheTrash) {
  ProjectFixture f;
  TrashLocation location;
  const fs::path trash = location.dir;
  write_text(f.project / "chap" / "one.tex", "one");
  EXPECT_EQ(f.run("delete_file", {{"path", "chap"}}).body, "null");
  EXPECT_FALSE(fs::exists(f.project / "chap"));
  EXPECT_EQ(read_text(trash / "files" / "chap" / "one.tex"), "one");
  EXPECT_TRUE(fs::exists(trash / "info" / "chap.trashinfo"));

  // A link is trashed itself; what it points to stays.
  EXPECT_EQ(f.run("delete_file", {{"path", "link_in"}}).body, "null");
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.project / "link_in")));
  EXPECT_TRUE(fs::is_symlink(trash / "files" / "link_in"));
  EXPECT_EQ(read_text(f.project / "inside" / "part.tex"), "part");
  fs::create_symlink(f.project / "main.tex", f.project / "alias.tex");
  EXPECT_EQ(f.run("delete_file", {{"path", (f.project / "alias.tex").string()}}).body, "null");
  EXPECT_EQ(read_text(f.project / "main.tex"), "main");

  for (const char* root : {"", ".", "inside/..", "./"})
    EXPECT_EQ(error_of(f.run("delete_file", {{"path", root}})), "The project folder itself cannot be deleted from inside the app");
  EXPECT_EQ(error_of(f.run("delete_file", {{"path", "gone.tex"}})), "'gone.tex' does not exist");
  EXPECT_TRUE(fs::exists(f.project));
}

}  // namespace
}  // namespace vellora::test

namespace vellora::test {
namespace {

// What a link swapped in between the containment check and the write would do.
TEST(ProjectFilesPlatform, WalkingDownNeverFollowsALink) {
  TempDir work;
  fs::create_directories(work / "root" / "real");
  fs::create_directories(work / "elsewhere");
  fs::create_directory_symlink(work / "elsewhere", work / "root" / "swapped");
  auto through = platform::open_folder_beneath(work / "root", work / "root" / "swapped" / "new", true);
  ASSERT_FALSE(through.ok());
  EXPECT_EQ(through.error(), "Not a directory (os error 20)");
  EXPECT_TRUE(fs::is_empty(work / "elsewhere"));
  auto fine = platform::open_folder_beneath(work / "root", work / "root" / "real" / "a" / "b", true);
  ASSERT_TRUE(fine.ok()) << fine.error();
  EXPECT_TRUE(fs::is_directory(work / "root" / "real" / "a" / "b"));
  EXPECT_FALSE(platform::open_folder_beneath(work / "root", work / "elsewhere", false).ok());
}

TEST(ProjectFilesPlatform, ExclusiveCreationRefusesEveryTakenName) {
  TempDir work;
  write_text(work / "file", "kept");
  fs::create_symlink(work / "target-of-dangling", work / "dangling");
  auto folder = platform::open_folder_beneath(work.path(), work.path(), false);
  ASSERT_TRUE(folder.ok());
  for (const char* name : {"file", "dangling"}) {
    bool taken = false;
    EXPECT_FALSE(platform::create_new_file(*folder, name, 0666, &taken).ok()) << name;
    EXPECT_TRUE(taken) << name;
  }
  EXPECT_EQ(read_text(work / "file"), "kept");
  EXPECT_FALSE(fs::exists(work / "target-of-dangling"));
  // Replacing through a link replaces the link itself, never the file it points to.
  ASSERT_TRUE(platform::replace_file_atomically(*folder, "dangling", "new").ok());
  EXPECT_FALSE(fs::is_symlink(work / "dangling"));
  EXPECT_FALSE(fs::exists(work / "target-of-dangling"));
}

// A link is deleted itself wherever it points, even nowhere; what it points to stays.
TEST(ProjectFiles, DeleteTrashesAnyLinkItself) {
  ProjectFixture f;
  TrashLocation location;
  for (const char* link : {"dangling.tex", "out.tex", "link_out"}) {
    EXPECT_EQ(f.run("delete_file", {{"path", link}}).body, "null") << link;
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.project / link))) << link;
    EXPECT_TRUE(fs::is_symlink(location.dir / "files" / link)) << link;
  }
  EXPECT_EQ(read_text(f.outside / "secret.tex"), "secret");
  EXPECT_TRUE(fs::is_directory(f.outside / "dir"));
  // Below a dangling link there is nothing to delete.
  fs::create_symlink(f.project / "nothing", f.project / "again");
  EXPECT_EQ(error_of(f.run("delete_file", {{"path", "again/x"}})),
            "Cannot resolve 'again/x': a symbolic link on its path leads to nothing");
}

// Another program swaps a file of the project for a link to a file outside it, again and again,
// while the project reads it: no read ever returns the outside file.
TEST(ProjectFiles, AReadNeverFollowsALinkSwappedIn) {
  ProjectFixture f;
  write_text(f.project / "race.tex", "inside");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (unsigned i = 0; !stop; ++i) {
      const fs::path staged = f.project / ("staged-" + std::to_string(i % 2));
      std::error_code ec;
      if (i % 2 == 0) fs::create_symlink(f.outside / "secret.tex", staged, ec);
      else write_text(staged, "inside");
      fs::rename(staged, f.project / "race.tex", ec);
    }
  });
  int inside = 0, outside = 0;
  // On a busy machine the swapper can sit still with the link in place for a whole batch of
  // reads: keep reading until the file has been seen at least once.
  for (int i = 0; i < 5000 || (inside == 0 && i < 5'000'000); ++i) {
    auto read = read_file(f.t.app.scope, "race.tex");
    if (!read) continue;  // refused: the check or the open met the link
    if (read->content == "secret") ++outside;
    else if (read->content == "inside") ++inside;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 0);
}

// Temporary files that a killed save left behind are removed when the project opens (once no save
// can still be writing them) and never shown.
TEST(ProjectFiles, OpeningAProjectRemovesStaleTemporaries) {
  ProjectFixture f;
  const fs::path stale = f.project / "inside" / ".vellora-write-0123456789abcdef";
  const fs::path fresh = f.project / ".vellora-write-fedcba9876543210";
  const fs::path look_alike = f.project / ".vellora-write-notes";
  for (const auto& path : {stale, fresh, look_alike}) write_text(path, std::string(1000, 'x'));
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(5));

  Json listing = value_of(f.run("list_directory", {{"path", ""}}));
  for (const auto& entry : listing["files"]) EXPECT_NE(entry["name"], fresh.filename().string());
  f.open();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));       // young: a save may still be writing it
  EXPECT_TRUE(fs::exists(look_alike));  // not one of ours
}

// A NUL in a path would cut it short at the system: such a path is refused and nothing is written.
TEST(ProjectFiles, APathHoldingANulIsRefused) {
  ProjectFixture f;
  const std::string cut("main.tex\0.bak", 13);
  const std::string expected = "Invalid path 'main.tex\\0.bak': a path cannot hold a NUL character";
  for (const char* command : kPathCommands)
    EXPECT_EQ(error_of(f.run(command, path_args(command, cut))), expected) << command;
  EXPECT_EQ(read_text(f.project / "main.tex"), "main");
  EXPECT_EQ(error_of(f.run("import_files", {{"sources", {cut}}, {"destDir", ""}})), expected);
  EXPECT_EQ(error_of(f.run("open_project", {{"path", f.project.string() + std::string("\0x", 2)}})),
            "Invalid path '" + f.project.string() + "\\0x': a path cannot hold a NUL character");
}

}  // namespace
}  // namespace vellora::test
