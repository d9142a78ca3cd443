// The link file, the upload collector and the writer of server files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "commands/cloud_files.h"
#include "modules/base64.h"
#include "support/test_app.h"
#include "support/unprivileged.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// The expected text is exactly 51 bytes: 2 for the opening brace line, 14 for the id line, 18 for
// the updatedAt line, 16 for the syncedAt line and 1 for the closing brace, with no trailing
// newline.
TEST(CloudLinkFile, WritesTheExactFiveLineForm) {
  TempDir dir;
  ASSERT_TRUE(write_cloud_link(dir.path(), CloudLink{"p1", 5, 7}).ok());
  const std::string text = read_text(dir / ".vellora-cloud.json");
  EXPECT_EQ(text, "{\n  \"id\": \"p1\",\n  \"updatedAt\": 5,\n  \"syncedAt\": 7\n}");
  EXPECT_EQ(text.size(), 51u);
  // The id holds two raw UTF-8 bytes, a quote and a newline. The bytes are written unchanged,
  // while the quote and newline are escaped as \" and \n. A negative updatedAt is written as a
  // plain signed integer.
  ASSERT_TRUE(write_cloud_link(dir.path(), CloudLink{"\xD9\x85\"\n", -1, 9}).ok());
  EXPECT_EQ(read_text(dir / ".vellora-cloud.json"),
            "{\n  \"id\": \"\xD9\x85\\\"\\n\",\n  \"updatedAt\": -1,\n  \"syncedAt\": 9\n}");
  // Reading the file back undoes the escapes, so the id round-trips byte for byte.
  auto back = read_cloud_link(dir.path());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, "\xD9\x85\"\n");
  // Replaced by rename: no temporary file stays behind.
  int entries = 0;
  // Exactly one entry must remain after two writes: the link file itself.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// The symlink at the link file's name is replaced by a regular file. The file it pointed to keeps
// its contents.
TEST(CloudLinkFile, ReplacesALinkFileThatIsASymbolicLinkInsteadOfWritingThroughIt) {
  TempDir dir;
  write_text(dir / "outside.json", "keep");
  fs::create_symlink(dir / "outside.json", dir / ".vellora-cloud.json");
  ASSERT_TRUE(write_cloud_link(dir.path(), CloudLink{"p", 1, 2}).ok());
  EXPECT_EQ(read_text(dir / "outside.json"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / ".vellora-cloud.json"));
}

TEST(CloudLinkFile, FailsWithTheSyncStateMessage) {
  TempDir dir;
  // Writing into a folder that does not exist fails, and the reason is appended to the fixed
  // sync-state prefix.
  auto missing = write_cloud_link(dir / "nope", CloudLink{"p", 1, 2});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Cannot save sync state: it does not exist");
}

TEST(CloudLinkFile, ReadsOnlyWellFormedLinks) {
  struct Case {
    std::string text;
    bool linked;
  };
  // Accepted forms are an object with exactly one each of id (a string), updatedAt and syncedAt
  // (both integers), with any other keys, or a three-element array. Integers must fit in int64:
  // the minimum and maximum pass, and one past the maximum fails. Fractions, exponents, a
  // byte-order mark, non-UTF-8 bytes and trailing text all fail.
  const std::vector<Case> cases = {
      {R"({"id":"p1","updatedAt":5,"syncedAt":7})", true},
      {R"( {"id":"p1","updatedAt":5,"syncedAt":7,"extra":[1]} )" "\n", true},
      {R"(["p1",5,7])", true},
      {R"({"id":"p1","updatedAt":-9223372036854775808,"syncedAt":9223372036854775807})", true},
      {R"({"id":"p1","updatedAt":1.5,"syncedAt":7})", false},
      {R"({"id":"p1","updatedAt":1e3,"syncedAt":7})", false},
      {R"({"id":"p1","updatedAt":9223372036854775808,"syncedAt":7})", false},
      {R"({"id":1,"updatedAt":5,"syncedAt":7})", false},
      {R"({"id":"p1","updatedAt":5})", false},
      {R"({"id":"p1","id":"p2","updatedAt":5,"syncedAt":7})", false},
      {R"({"ID":"p1","updatedAt":5,"syncedAt":7})", false},
      {R"(["p1",5])", false},
      {R"({"id":"p1","updatedAt":5,"syncedAt":7} x)", false},
      {"", false},
      {"\xEF\xBB\xBF{\"id\":\"p1\",\"updatedAt\":5,\"syncedAt\":7}", false},
      {"{\"id\":\"\xFF\",\"updatedAt\":5,\"syncedAt\":7}", false},
      // A repeated key of the link is refused wherever it stands; other keys may repeat.
      {R"({"x":1,"x":2,"id":"p1","id":"p2","updatedAt":5,"syncedAt":7})", false},
      {R"({"x":{"a":1,"a":2},"id":"p1","updatedAt":5,"syncedAt":7,"syncedAt":8})", false},
      {R"({"id":"p1","updatedAt":5,"syncedAt":7,"extra":1,"extra":2})", true},
      // Nothing may follow the value, a NUL byte included; nesting is bounded.
      {std::string(R"({"id":"p1","updatedAt":5,"syncedAt":7})") + '\0' + "\xFF", false},
      {R"({"id":"p1","updatedAt":5,"syncedAt":7,"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       false},
  };
  TempDir dir;
  // An empty folder has no link file, so the read yields no value rather than an error.
  EXPECT_FALSE(read_cloud_link(dir.path()));
  for (const auto& c : cases) {
    // Each case overwrites the same file, so every case is read on its own.
    write_text(dir / ".vellora-cloud.json", c.text);
    EXPECT_EQ(read_cloud_link(dir.path()).has_value(), c.linked) << c.text;
  }
}

// Files are ordered by raw bytes: '.' (0x2E) and capitals sort before lowercase, and '-' < '.' <
// '/' puts a-b.tex before a.tex before a/z.tex. Build-output extensions are matched
// case-insensitively, as with main.AUX. node_modules is matched only in its exact case. Symlinks
// to files or folders and empty folders yield nothing.
TEST(CloudCollect, SkipsTheLinkGitNodeModulesLinksAndBuildOutputsAndSortsByBytes) {
  TempDir dir;
  TempDir outside;
  write_text(outside / "secret.tex", "s");
  const fs::path root = dir / "p";
  write_text(root / "b.tex", "b");
  write_text(root / "a.tex", "a");
  write_text(root / "a" / "z.tex", "z");
  write_text(root / "a-b.tex", "ab");
  write_text(root / "B.tex", "B");
  write_text(root / ".vellora-cloud.json", "{}");
  write_text(root / ".git" / "config", "x");
  write_text(root / ".latexmkrc", "$pdf_mode = 1;");
  write_text(root / "node_modules" / "m.js", "x");
  write_text(root / "sub" / "node_modules" / "m.js", "x");
  write_text(root / "Node_Modules" / "kept.js", "k");
  write_text(root / "main.AUX", "x");
  write_text(root / "paper.SyncTeX.GZ", "x");
  write_text(root / "paper.synctex(busy)", "busy");
  write_text(root / "build.aux" / "inside.tex", "i");
  write_text(root / "main.pdf", "%PDF");
  write_text(root / "empty.txt", "");
  fs::create_directories(root / "empty-folder");
  fs::create_directory_symlink(outside.path(), root / "linked-folder");
  fs::create_symlink(outside / "secret.tex", root / "linked.tex");

  // The exclusion path holds "sub/..", so it does not equal root/main.pdf part by part, and
  // main.pdf stays in the list.
  auto files = collect_project_files(root, {root / "sub" / ".." / "main.pdf"});
  ASSERT_TRUE(files.ok()) << files.error();
  std::vector<std::string> paths;
  for (const auto& f : *files) paths.push_back(f.path);
  // main.pdf is collected: the exclusion compares paths part by part without resolving "..".
  EXPECT_EQ(paths, (std::vector<std::string>{".latexmkrc", "B.tex", "Node_Modules/kept.js", "a-b.tex", "a.tex", "a/z.tex",
                                             "b.tex", "build.aux/inside.tex", "empty.txt", "main.pdf",
                                             "paper.synctex(busy)"}));
  // Index 1 is B.tex in byte order, and its content is carried base64-encoded.
  EXPECT_EQ((*files)[1].content, base64_encode("B"));
  // Index 8 is empty.txt, and zero bytes encode to an empty string.
  EXPECT_EQ((*files)[8].content, "");

  // Given the exact path, main.pdf is left out, and only that one entry is dropped.
  auto without_pdf = collect_project_files(root, {root / "main.pdf"});
  ASSERT_TRUE(without_pdf.ok());
  EXPECT_EQ(without_pdf->size(), paths.size() - 1);
}

// What a pull brings down goes back up with the next upload, so an upload never drops a file
// from the server's copy; only the link file, a repository's .git, our own temporaries of
// interrupted saves and build outputs stay here.
TEST(CloudCollect, SendsBackTheDotFilesAPullWrites) {
  // The pulled files are written through write_server_files so that they match what a pull leaves
  // on disk.
  TempDir dir;
  const std::vector<std::string> pulled = {".chktexrc", ".gitignore", ".style/x.sty", "main.tex", "sub/.latexmkrc"};
  std::vector<WireFile> server;
  for (const auto& path : pulled) server.push_back({path, base64_encode("content of " + path)});
  ASSERT_TRUE(write_server_files(dir.path(), server).ok());
  // The link file and .git are skipped in any folder and any case, even when .git is a plain file.
  // Temporaries named .vellora-write- plus 16 hex digits are skipped too, as are build outputs
  // even inside hidden names.
  for (const char* kept_here : {".vellora-cloud.json", "sub/.vellora-cloud.json", "sub/.VELLORA-CLOUD.JSON",
                                ".git/config", "sub/.GIT/HEAD", "other/.git", ".vellora-write-0123456789abcdef",
                                "sub/.vellora-write-fedcba9876543210", ".main.aux", ".hidden/out.synctex.gz"})
    write_text(dir / kept_here, "x");
  auto files = collect_project_files(dir.path(), {});
  ASSERT_TRUE(files.ok()) << files.error();
  std::vector<std::string> paths;
  for (const auto& f : *files) paths.push_back(f.path);
  // The pulled order is already byte order (".chktexrc" < ".gitignore" < ".style" < "main.tex" <
  // "sub"), so equality also checks the sort.
  ASSERT_EQ(paths, pulled);
  EXPECT_EQ((*files)[1].content, base64_encode("content of .gitignore"));
}

// The limit is inclusive: two files totalling exactly kUploadLimitBytes pass, and one more byte
// fails.
TEST(CloudCollect, HoldsTheSizeLimitExactly) {
  TempDir dir;
  write_text(dir / "a.bin", std::string(kUploadLimitBytes - 10, 'x'));
  write_text(dir / "b.bin", std::string(10, 'y'));
  EXPECT_TRUE(collect_project_files(dir.path(), {}).ok());
  write_text(dir / "c.bin", "z");
  auto over = collect_project_files(dir.path(), {});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "The project is larger than 25 MB");
}

// Files whose paths would arrive as one on the server (names that differ only in bytes that are not
// UTF-8, as an old Latin-1 archive leaves them, or "\\" against "/") are never collected as two
// files under one path: the collection fails naming both, with such bytes written out, before
// anything is read; a caller that asks hears of it instead, with every file collected.
TEST(CloudCollect, FilesThatWouldArriveAsOneAreNamed) {
  // The UTF-8 encoding of U+FFFD, which a name's non-UTF-8 bytes become on arrival.
  const std::string unreadable = "\xEF\xBF\xBD";
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::string refusal;  // empty: collected
    bool utf8;
  };
  // In each refusal, the non-UTF-8 bytes of the sent names are written as \x with two uppercase
  // hex digits. The arriving name shows the replacement character. A backslash counts as a folder
  // separator on arrival, so sub\a.tex meets sub/a.tex.
  const std::vector<Case> cases = {
      {"two names that differ in one byte that is not UTF-8",
       {"a\xff.tex", "a\xfe.tex", "main.tex"},
       "Cannot send 'a\\xFE.tex' and 'a\\xFF.tex' to the server: both would arrive as 'a" + unreadable +
           ".tex'. Rename one of them.",
       false},
      {"folders whose names differ so",
       {"ch\xe9/one.tex", "ch\xe8/one.tex"},
       "Cannot send 'ch\\xE8/one.tex' and 'ch\\xE9/one.tex' to the server: both would arrive as 'ch" + unreadable +
           "/one.tex'. Rename one of them.",
       false},
      {"a name holding a backslash beside the folder it reads as",
       {"sub\\a.tex", "sub/a.tex"},
       "Cannot send 'sub/a.tex' and 'sub\\a.tex' to the server: both would arrive as 'sub/a.tex'. Rename one of them.",
       true},
      {"one name that is not UTF-8", {"a\xff.tex", "main.tex"}, "", false},
      {"a name that is U+FFFD itself beside one that reads so",
       {"a" + unreadable + ".tex", "a\xff.tex"},
       "Cannot send 'a\\xFF.tex' and 'a" + unreadable + ".tex' to the server: both would arrive as 'a" + unreadable +
           ".tex'. Rename one of them.",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // On this platform a backslash is an ordinary filename byte, so "sub\a.tex" becomes one file
    // beside the folder sub.
    for (const auto& name : c.names) write_text(dir / name, "text of " + name);
    // The same folder is collected twice: without a CollectedNames it refuses, and with one it
    // collects every file and records the clash.
    auto refused = collect_project_files(dir.path(), {});
    CollectedNames names;
    auto told = collect_project_files(dir.path(), {}, &names);
    ASSERT_TRUE(told.ok()) << told.error();
    EXPECT_EQ(told->size(), c.names.size());
    // every_name_utf8 is false whenever any name has a byte that is not UTF-8, even when nothing
    // clashes. The backslash case has only UTF-8 names.
    EXPECT_EQ(names.every_name_utf8, c.utf8);
    // A lone non-UTF-8 name has nothing to clash with, so both calls succeed and no clash is
    // recorded.
    if (c.refusal.empty()) {
      EXPECT_TRUE(refused.ok());
      EXPECT_EQ(names.arriving_as_one, std::nullopt);
      continue;
    }
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.refusal);
    EXPECT_EQ(names.arriving_as_one, c.refusal);
  }
}

using CloudCollectUnprivileged = test::Unprivileged<>;

TEST_F(CloudCollectUnprivileged, ReportsUnreadableFilesAndFolders) {
  TempDir dir;
  write_text(dir / "locked.tex", "x");
  // With no permission bits, opening the file for reading fails. The error names the path relative
  // to the project and the system's reason.
  fs::permissions(dir / "locked.tex", fs::perms::none);
  auto failed = collect_project_files(dir.path(), {});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Cannot read locked.tex: permission denied");
}

// The files of a reply text, decoded as a pull decodes them.
std::optional<std::vector<WireFile>> decode_text(const std::string& text) {
  auto document = parse_json(text);
  EXPECT_TRUE(document.ok()) << text;
  return decode_wire_files(document->value, document->repeated);
}

TEST(CloudWireFiles, DecodesObjectsAndPairs) {
  // An object entry may repeat keys other than path and content. A two-string array is read as a
  // path and a content pair.
  auto files = decode_text(R"([{"path":"a","content":"","x":1,"x":2},["b","YQ=="]])");
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ((*files)[1].path, "b");
  // Refused: a non-array top level, an object missing content, a non-string path, pairs of other
  // than two elements, a non-entry element, and a repeated path or content key, even in a later
  // entry.
  for (const char* bad : {"null", "{}", R"([{"path":"a"}])", R"([{"path":1,"content":""}])", R"([["a"]])",
                          R"([["a","b","c"]])", "[1]", R"([{"path":"a","path":"b","content":""}])",
                          R"([["x","eA=="],{"path":"a","content":"","content":"YQ=="}])"}) {
    EXPECT_FALSE(decode_text(bad)) << bad;
  }
  // The encoded object's keys come out sorted, so content precedes path.
  EXPECT_EQ(to_json_text(wire_files_to_json({{"p", "Yw=="}})), R"([{"content":"Yw==","path":"p"}])");
}

// Every file of the project listed, with its contents, for comparing a folder before and after.
TEST(CloudServerFiles, WritesOrdinaryPathsDotFilesIncluded) {
  TempDir dir;
  // Empty and "." parts are dropped, and a backslash separates folders. "..b" and "c..tex" are
  // ordinary names, and ".vellora-cloud.json.bak" is not the link file, so all eight are written.
  auto written = write_server_files(dir.path(), {{"a//b.tex", base64_encode("1")}, {"a/./c.tex", base64_encode("2")},
                                                 {"d\\e.tex", base64_encode("3")}, {".gitignore", base64_encode("*.aux")},
                                                 {"sub/.latexmkrc", base64_encode("$pdf_mode = 1;")},
                                                 {".style/x.sty", base64_encode("4")}, {"a/..b/c..tex", base64_encode("5")},
                                                 {".vellora-cloud.json.bak", base64_encode("7")}});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(*written, 8u);
  EXPECT_EQ(read_text(dir / "a" / "b.tex"), "1");
  EXPECT_EQ(read_text(dir / "a" / "c.tex"), "2");
  EXPECT_EQ(read_text(dir / "d" / "e.tex"), "3");
  EXPECT_EQ(read_text(dir / ".gitignore"), "*.aux");
  EXPECT_EQ(read_text(dir / "sub" / ".latexmkrc"), "$pdf_mode = 1;");
  EXPECT_EQ(read_text(dir / ".style" / "x.sty"), "4");
  EXPECT_EQ(read_text(dir / "a" / "..b" / "c..tex"), "5");
  EXPECT_EQ(read_text(dir / ".vellora-cloud.json.bak"), "7");
}

TEST(CloudServerFiles, AListWithOneUnsafePathWritesNothing) {
  TempDir dir;
  write_text(dir / "main.tex", "mine");
  const auto before = test::folder_snapshot(dir.path());
  // Escapes, prefixes, the link file in any folder and in any case, a repository's own folder
  // (its hooks and settings run programs), and names the file system cannot hold as sent.
  const std::vector<std::string> unsafe = {"../evil.tex", "a/../../x", "a/..", "..", "C:/x.tex", "c:x.tex", "/x.tex",
                                           "\\x.tex", "//server/share/x", "\\\\?\\C:\\x", "", "/", "./x.tex",
                                           ".vellora-cloud.json", "sub/.vellora-cloud.json", ".VELLORA-Cloud.json",
                                           ".vellora-cloud.json/x.tex", "a/.vellora-cloud.json/b/c.tex",
                                           ".git/config", ".git/hooks/pre-commit", "sub/.GIT/config", ".git",
                                           std::string("a\0b.tex", 7)};
  for (const auto& path : unsafe) {
    // The unsafe path comes after two valid entries, yet the snapshot stays unchanged. Every path
    // is checked before anything is written, and main.tex keeps "mine". The error repeats the path
    // as sent, including the embedded NUL.
    auto refused = write_server_files(dir.path(), {{"main.tex", base64_encode("first")}, {"new/ok.tex", base64_encode("x")},
                                                   {path, base64_encode("evil")}});
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_EQ(refused.error(), "Refusing unsafe path from server: " + path);
    EXPECT_EQ(test::folder_snapshot(dir.path()), before) << path;
  }
  // Content that is not base64, even in the last file, is found before anything is written too.
  auto corrupt = write_server_files(dir.path(), {{"main.tex", base64_encode("first")}, {"z.tex", "YQ"}});
  ASSERT_FALSE(corrupt.ok());
  EXPECT_EQ(corrupt.error(), "Corrupt file from server: z.tex");
  EXPECT_EQ(test::folder_snapshot(dir.path()), before);
}

TEST(CloudServerFiles, NeverWritesThroughSymbolicLinks) {
  TempDir dir;
  TempDir outside;
  write_text(outside / "target.tex", "keep");
  fs::create_directory_symlink(outside.path(), dir / "linked");
  fs::create_symlink(outside / "target.tex", dir / "file.tex");
  // Refused: a new file under a directory symlink, a file path that is itself a symlink, and a
  // deeper folder that would have to be created through the symlink.
  for (const char* path : {"linked/new.tex", "file.tex", "linked/deeper/new.tex"}) {
    auto refused = write_server_files(dir.path(), {{"before.tex", base64_encode("x")}, {path, base64_encode("evil")}});
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_EQ(refused.error(), std::string("Refusing unsafe path from server: ") + path);
    // before.tex never appears, so the symlink check also runs before the first write.
    EXPECT_FALSE(fs::exists(dir / "before.tex")) << path;
  }
  EXPECT_EQ(read_text(outside / "target.tex"), "keep");
  EXPECT_FALSE(fs::exists(outside / "new.tex"));
}

TEST(CloudServerFiles, ReportsCorruptContentAndWriteFailures) {
  TempDir dir;
  // Refused: missing padding, a newline inside padding, an inner space, and "YR==", whose second
  // character leaves nonzero bits beyond the one decoded byte ("YQ==" decodes to "a").
  for (const char* bad : {"YQ", "YQ=\n=", "Y Q==", "YR=="}) {
    auto corrupt = write_server_files(dir.path(), {{"a.tex", bad}});
    ASSERT_FALSE(corrupt.ok());
    EXPECT_EQ(corrupt.error(), "Corrupt file from server: a.tex");
  }
  EXPECT_FALSE(fs::exists(dir / "a.tex"));
  write_text(dir / "plain", "x");
  // A file named plain stands where a folder is needed, and the error names that file.
  auto blocked = write_server_files(dir.path(), {{"plain/b.tex", ""}});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Cannot write plain/b.tex: the project has a file plain");
  fs::create_directories(dir / "folder.tex");
  // An existing folder cannot be replaced by a file of the same name.
  auto not_file = write_server_files(dir.path(), {{"folder.tex", ""}});
  ASSERT_FALSE(not_file.ok());
  EXPECT_EQ(not_file.error(), "Cannot write folder.tex: the project has a folder folder.tex");
  // Existing files are replaced, and the count is answered.
  write_text(dir / "r.tex", "old old old");
  // The old contents are replaced whole. Empty content is valid base64 and writes an empty file,
  // so both count and the answer is 2.
  auto replaced = write_server_files(dir.path(), {{"r.tex", base64_encode("new")}, {"s.tex", ""}});
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(*replaced, 2u);
  EXPECT_EQ(read_text(dir / "r.tex"), "new");
}

}  // namespace
}  // namespace vellora
