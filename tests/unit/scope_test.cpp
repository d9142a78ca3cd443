// The project root and the containment rule.
#include "modules/scope.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

// A scope made with no arguments has no root yet, so current_root yields its error text instead of
// a path.
TEST(Scope, NoProjectOpen) {
  ProjectScope scope;
  EXPECT_EQ(current_root(scope).error(), "No project is open");
}

// Each refused set_root must leave the scope as it was, so the last check expects the first root
// after two failures.
TEST(Scope, SetRootRefusesFilesAndMissingFoldersAndKeepsThePreviousRoot) {
  TempDir dir;
  fs::create_directories(dir / "proj");
  write_text(dir / "file.txt", "x");
  ProjectScope scope;
  ASSERT_TRUE(set_root(scope, (dir / "proj").string()).ok());
  EXPECT_EQ(set_root(scope, (dir / "file.txt").string()).error(), "'" + (dir / "file.txt").string() + "' is not a folder");
  // The message for a missing folder carries the operating system's own wording and error number
  // after the path as sent.
  auto missing = set_root(scope, (dir / "nope").string());
  EXPECT_EQ(missing.error(),
            "Cannot open project folder '" + (dir / "nope").string() + "': No such file or directory (os error 2)");
  EXPECT_EQ(*current_root(scope), dir / "proj");
}

TEST(Scope, SetRootStoresTheCanonicalPath) {
  TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "alias");
  ProjectScope scope;
  // The request goes through a directory link and ends in a separator, yet the stored root is the
  // real folder with neither.
  auto root = set_root(scope, (dir / "alias").string() + "/");
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(*root, dir / "real");
}

TEST(Scope, ResolveInProject) {
  TempDir dir;
  const fs::path root = dir / "proj";
  fs::create_directories(root / "chapters");
  fs::create_directories(root / "c:");  // an ordinary folder name here, not a drive
  fs::create_directories(dir / "proj2");
  fs::create_directories(dir / "outside");
  write_text(root / "main.tex", "x");
  write_text(dir / "outside" / "secret.tex", "x");
  fs::create_directory_symlink(dir / "outside", root / "linkout");
  fs::create_directory_symlink(root / "chapters", root / "linkin");
  fs::create_symlink(dir / "outside" / "not-there.tex", root / "dangling.tex");
  // The link points at itself, so following it never reaches a file; it backs the last case, whose
  // path cannot be followed.
  fs::create_symlink(root / "loop", root / "loop");

  // The % is replaced by the request text; messages without one, such as those naming '../x.tex',
  // are compared exactly as written.
  const std::string denied = "Access denied: '%' is outside the open project";
  struct Case {
    std::string requested;
    std::string expected;  // a path below the root ("=" + relative), or the message with % for the request
  };
  // Links are judged by their targets: linkin/x.tex resolves below chapters, while linkout/new.tex
  // is refused though new.tex does not exist. For c:/../../x.tex, c: is a real folder, so one ..
  // returns to the root and the next leaves it, and the refusal names the result relative to the
  // root, '../x.tex'.
  const Case cases[] = {
      {"main.tex", "=main.tex"},
      {"", "="},
      {".", "="},
      {"./chapters/new.tex", "=chapters/new.tex"},
      {"chapters/deeper/new.tex", "=chapters/deeper/new.tex"},
      {"chapters/../main.tex", "=main.tex"},
      {"chapters//x.tex", "=chapters/x.tex"},
      {"a\\b.tex", "=a\\b.tex"},  // a backslash is an ordinary character here
      {(root / "main.tex").string(), "=main.tex"},
      {"linkin/x.tex", "=chapters/x.tex"},
      {"c:/new.tex", "=c:/new.tex"},
      {"c:/../x.tex", "=x.tex"},
      {(root / "c:" / ".." / "x.tex").string(), "=x.tex"},
      {"c:/../../x.tex", "Access denied: '../x.tex' is outside the open project"},
      {"../other/x.tex", denied},
      {"../../../../../../../../../../etc/passwd", denied},
      {"../proj2/x.tex", denied},
      {"/etc/passwd", denied},
      {"linkout/secret.tex", denied},
      {"linkout/new.tex", denied},
      // Named as the project names them, with what happened in words.
      {(root / "nothing" / ".." / ".." / "x").string(),
       "Path 'nothing/../../x' is not allowed: '..' cannot follow a folder that does not exist"},
      {(root / "chapters" / ".." / ".." / "x.tex").string(), "Access denied: '../x.tex' is outside the open project"},
      {"dangling.tex", "Cannot resolve '%': a symbolic link on its path leads to nothing"},
      {"loop/x.tex", "Cannot resolve '%': its path leads through a symbolic link that cannot be followed"},
  };
  for (const auto& c : cases) {
    auto got = resolve_in_project(root, c.requested);
    // This checks that the expectation starts with "=". A bare "=" leaves rel empty and compares
    // against root itself, because root / "" would add a trailing separator.
    if (c.expected.rfind("=", 0) == 0) {
      std::string rel = c.expected.substr(1);
      ASSERT_TRUE(got.ok()) << c.requested << ": " << got.error();
      EXPECT_EQ(*got, rel.empty() ? root : root / rel) << c.requested;
    } else {
      std::string want = c.expected;
      if (const size_t at = want.find('%'); at != std::string::npos) want.replace(at, 1, c.requested);
      // gtest builds the streamed message only when the assertion fails, that is only when got
      // holds a path, so *got is read only then.
      ASSERT_FALSE(got.ok()) << c.requested << " resolved to " << *got;
      EXPECT_EQ(got.error(), want);
    }
  }
}

// Messages name a path as the project does, whatever form the interface sent it in.
TEST(Scope, ProjectNameIsThePathBelowTheRoot) {
  // No such folder is made here; the expected names follow from the path text, or from resolved
  // where a case gives one.
  const fs::path root = "/home/ana/Thesis";
  struct Case {
    std::string requested;
    // Where the file was actually found. The Desktop case shows that a resolved path inside the
    // root sets the name even when the request's text lies elsewhere.
    std::optional<fs::path> resolved;
    std::string expected;
  };
  const Case cases[] = {
      {"chapters/intro.tex", std::nullopt, "chapters/intro.tex"},
      {"/home/ana/Thesis/chapters/intro.tex", std::nullopt, "chapters/intro.tex"},
      {"/home/ana/Thesis//chapters/./intro.tex", std::nullopt, "chapters/intro.tex"},
      {"/home/ana/Thesis/chapters/../escape.tex", std::nullopt, "escape.tex"},
      {"/home/ana/Thesis/chapters/../../escape.tex", std::nullopt, "../escape.tex"},
      {"inside/../../outside/dir", std::nullopt, "../outside/dir"},
      {"/home/ana/Thesis/c:/../escape.tex", std::nullopt, "escape.tex"},
      {"c:/../../escape.tex", std::nullopt, "../escape.tex"},
      {"/home/ana/Thesis", std::nullopt, "."},
      {"", std::nullopt, "."},
      // Another spelling of the root (a link to it): named by where the file was found.
      {"/home/ana/Desktop/Thesis/main.tex", fs::path("/home/ana/Thesis/main.tex"), "main.tex"},
      // Elsewhere on the disk, and a name that only begins as the root does: shown whole.
      {"/etc/passwd", fs::path("/etc/passwd"), "/etc/passwd"},
      {"/home/ana/Thesis2/main.tex", std::nullopt, "/home/ana/Thesis2/main.tex"},
  };
  // Example: /home/ana/Thesis/chapters/../../escape.tex reduces to /home/ana/escape.tex, one level
  // above the root, so it is named ../escape.tex.
  for (const auto& c : cases) EXPECT_EQ(project_name(root, c.requested, c.resolved), c.expected) << c.requested;
}

// /a/proj2 begins with the text /a/proj but not with its components, so it is outside; the root
// counts as inside itself.
TEST(Scope, IsInsideComparesComponents) {
  EXPECT_TRUE(is_inside("/a/proj", "/a/proj"));
  EXPECT_TRUE(is_inside("/a/proj", "/a/proj/x/y"));
  EXPECT_FALSE(is_inside("/a/proj", "/a/proj2"));
  EXPECT_FALSE(is_inside("/a/proj", "/a"));
}

TEST(Scope, DisplayPathDropsVerbatimPrefixesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\\\?\\C:\\work\\x.pdf", "C:\\work\\x.pdf"},
      {"\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x"},
      {"\\\\?\\unc\\server\\share", "unc\\server\\share"},
      {"\\\\?\\", ""},
      {"\\\\.\\device", "\\\\.\\device"},
      {"/home/u/doc.pdf", "/home/u/doc.pdf"},
      {"rel/x", "rel/x"},
      {std::string("/tmp/bad\xff.tex"), "/tmp/bad\xEF\xBF\xBD.tex"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(display_path(std::string_view(in)), out) << in;
}

}  // namespace
}  // namespace vellora::test
