// The explorer's folder listing, the project file listing and the case-insensitive order.
#include "commands/project.h"
#include "modules/unicode_order.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

// Fixture giving a test app with a fresh project folder open as its root. The helpers below drive
// the commands the way the app calls them and unwrap their JSON results.
struct OpenProject {
  TestApp t;
  TempDir work;
  // Initialised from `work`, so `work` must stay declared before this member: members are built in
  // declaration order.
  fs::path project = work / "project";
  OpenProject() {
    fs::create_directories(project);
    // A new TestApp has no root, so whatever the listings see comes from the root set on the next
    // line.
    EXPECT_TRUE(current_root(t.app.scope).ok() == false);
    EXPECT_TRUE(set_root(t.app.scope, project.string()).ok());
  }
  Json list(const std::string& path) { return value_of(call(t.app, "list_directory", Json{{"path", path}}.dump())); }
  // Keeps the order of the "files" array, which is what the ordering checks compare.
  std::vector<std::string> names(const std::string& path) {
    std::vector<std::string> out;
    const Json listing = list(path);
    for (const auto& e : listing["files"]) out.push_back(e["name"].get<std::string>());
    return out;
  }
  std::vector<std::string> files() {
    return value_of(call(t.app, "list_project_files")).get<std::vector<std::string>>();
  }
};

using Names = std::vector<std::string>;

TEST(UnicodeOrder, FullLowerCaseForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"ABC.Tex", "abc.tex"},
      {"\xC3\x89lan", "\xC3\xA9lan"},                          // É
      {"\xC4\xB0", "i\xCC\x87"},                               // İ becomes two code points
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                // a leading sigma is not final
      {"\xD8\xA8\xD8\xAD\xD8\xAB", "\xD8\xA8\xD8\xAD\xD8\xAB"},  // Arabic has no case
      {"bad\xff", "bad\xEF\xBF\xBD"},
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(unicode_lower(text), lower) << text;

  // Sorting compares lower-case forms. Where two names lower to the same text, as "B" and "b",
  // byte order decides, so "B" (0x42) precedes "b" (0x62). Names starting with a multi-byte letter
  // end up after every ASCII name because their first byte is above 'z'. Between the two of them
  // the second letter decides, 'a' before 'l'.
  Names names = {"b", "\xC3\x89lan", "B", "eclair", "Zoo", "\xC3\xA9" "a", "zeta", "a"};
  sort_case_insensitive(names);
  EXPECT_EQ(names, (Names{"a", "B", "b", "eclair", "zeta", "Zoo", "\xC3\xA9" "a", "\xC3\x89lan"}));
}

TEST(ListDirectory, FoldersFirstThenNamesWithoutCase) {
  OpenProject p;
  for (const char* file : {"b.tex", "A.tex", "a.tex", "\xC3\x89lan.tex", "eclair.tex", "zeta.tex", "badz.tex"})
    write_text(p.project / file, "");
  // Two names that differ only in an invalid byte both come back with the same replacement
  // sequence, so the expected list holds that name twice.
  write_text(p.project / "bad\xff.tex", "");
  write_text(p.project / "bad\xfe.tex", "");
  for (const char* folder : {"figures", "Chapters", "\xC3\xA9tudes"}) fs::create_directories(p.project / folder);
  // A link to a folder is not listed as a folder: it sorts among the files and reports neither
  // isDir nor isFile.
  fs::create_directory_symlink(p.project / "figures", p.project / "alpha");

  const Json listing = p.list("");
  // Worked order: the three folders come first, then "A.tex" before "a.tex" by bytes. "alpha"
  // follows "a.tex" because '.' (0x2E) is below 'l'. "badz.tex" precedes the replaced names
  // because 'z' is below the replacement's lead byte.
  EXPECT_EQ(p.names(""), (Names{"Chapters", "figures", "\xC3\xA9tudes", "A.tex", "a.tex", "alpha", "b.tex", "badz.tex",
                                "bad\xEF\xBF\xBD.tex", "bad\xEF\xBF\xBD.tex", "eclair.tex", "zeta.tex",
                                "\xC3\x89lan.tex"}));
  // Index 5 is the link: three folders, "A.tex", "a.tex", then "alpha".
  const Json& alpha = listing["files"][5];
  // The parsed Json dumps its keys alphabetically, unlike the ordered parse in the next test.
  EXPECT_EQ(alpha.dump(), R"({"extension":null,"isDir":false,"isFile":false,"name":"alpha","path":"alpha"})");
  // Same listing every time, whatever the enumeration order.
  EXPECT_EQ(p.list(""), listing);
}

TEST(ListDirectory, EntryFieldsAndPaths) {
  OpenProject p;
  const char* const files[] = {"archive.tar.gz", "README", "Figure.PNG", ".hidden", "notes.", ".vellora-cloud.json",
                               ".Vellora-cloud.json"};
  for (const char* file : files) write_text(p.project / "sub" / file, "");
  fs::create_directories(p.project / "sub" / "dir.d");

  const Json listing = p.list("sub");
  // Parsing the raw body as OrderedJson checks the key order the command actually sends. The
  // folder comes first, and its extension is taken from its name just as a file's is.
  EXPECT_EQ(to_json_text(OrderedJson::parse(call(p.t.app, "list_directory", R"({"path":"sub"})").body)["files"][0]),
            R"({"name":"dir.d","path":"sub/dir.d","isDir":true,"isFile":false,"extension":"d"})");
  std::map<std::string, Json> by_name;
  for (const auto& e : listing["files"]) by_name[e["name"].get<std::string>()] = e;
  // Only the exact lower-case spelling is hidden; the other spelling is listed.
  EXPECT_EQ(by_name.count(".vellora-cloud.json"), 0u);
  EXPECT_EQ(by_name.count(".Vellora-cloud.json"), 1u);
  // The extension is what follows the last dot, with its case kept. No dot, or only a leading dot,
  // gives null; a trailing dot gives an empty string.
  EXPECT_EQ(by_name["archive.tar.gz"]["extension"], "gz");
  EXPECT_TRUE(by_name["README"]["extension"].is_null());
  EXPECT_EQ(by_name["Figure.PNG"]["extension"], "PNG");
  EXPECT_TRUE(by_name[".hidden"]["extension"].is_null());
  EXPECT_EQ(by_name["notes."]["extension"], "");
  EXPECT_EQ(by_name["README"]["isFile"], true);
  EXPECT_EQ(listing["path"], "sub");

  // A trailing slash in the request does not double the separator in entry paths.
  EXPECT_EQ(p.list("sub/")["files"][0]["path"], "sub/dir.d");
  const std::string abs = (p.project / "sub").string();
  // An absolute request yields absolute entry paths; a relative one yields paths relative to the
  // root.
  EXPECT_EQ(p.list(abs)["files"][0]["path"], abs + "/dir.d");
  // Checked before "empty" is made on the next line, since "empty" would otherwise sort ahead of
  // "sub".
  EXPECT_EQ(p.list("")["files"][0]["path"], "sub");
  fs::create_directories(p.project / "empty");
  EXPECT_EQ(call(p.t.app, "list_directory", R"({"path":"empty"})").body, R"({"files":[],"path":"empty"})");

  // A path naming a file and a path naming nothing fail with the same message.
  for (const char* bad : {"sub/README", "missing"})
    EXPECT_EQ(error_of(call(p.t.app, "list_directory", Json{{"path", bad}}.dump())),
              "'" + std::string(bad) + "' is not a directory");
}

TEST(ListProjectFiles, OrderSkipsAndDepth) {
  OpenProject p;
  for (const char* file : {"B.tex", "a.tex", "Chapters.tex", "chapters/Intro.tex"}) write_text(p.project / file, "");
  // "Chapters.tex" precedes "chapters/Intro.tex" because their lower forms first differ at '.'
  // (0x2E) against '/' (0x2F).
  EXPECT_EQ(p.files(), (Names{"a.tex", "B.tex", "Chapters.tex", "chapters/Intro.tex"}));

  TempDir other;
  // The free function takes the root directly, so no project needs to be open.
  const fs::path root = other.path();
  // "Dist" is listed while "dist" is skipped, so skipped folder names are matched with their case,
  // and a plain "minted" folder is kept.
  const char* const listed[] = {"main.tex", "main.pdf", "refs.bib", "Makefile", "notes.", "Dist/x.tex", "minted/y.tex",
                                "fig/caf\xC3\xA9.png"};
  // Build products are skipped whatever the case of their extension, as "main.AUX" and "x.Bcf"
  // show.
  const char* const skipped[] = {"main.synctex.gz", "main.AUX", "main.fdb_latexmk", "main.log", "x.Bcf",
                                 "node_modules/a.tex", "dist/a.tex", "target/a.tex", "__pycache__/a.tex",
                                 "_minted-main/a.tex", ".git/config", ".vellora-cloud.json", ".hidden/a.tex"};
  for (const char* file : listed) write_text(root / file, "");
  for (const char* file : skipped) write_text(root / file, "");
  write_text(root / "odd\xff.tex", "");
  fs::create_directory_symlink(root / "fig", root / "fig-link");
  fs::create_symlink(root / "main.tex", root / "alias.tex");
  // Folders down to ten levels below the root are read; the eleventh is not.
  fs::path deep = root;
  // Each level holds a file, so d10's file shows the tenth level is read and the absence of d11's
  // shows the eleventh is not.
  for (int level = 1; level <= 11; ++level) {
    deep /= "d" + std::to_string(level);
    write_text(deep / ("at" + std::to_string(level) + ".tex"), "");
  }
  const auto files = list_project_files(root);
  for (const char* file : listed) EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;
  for (const char* file : skipped) EXPECT_EQ(std::find(files.begin(), files.end(), file), files.end()) << file;
  EXPECT_NE(std::find(files.begin(), files.end(), "odd\xEF\xBF\xBD.tex"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/at10.tex"), files.end());
  for (const auto& f : files) {
    EXPECT_EQ(f.find("at11"), std::string::npos);
    EXPECT_EQ(f.find("link"), std::string::npos);
    EXPECT_NE(f, "alias.tex");
  }
  // A missing root gives an empty list rather than an error.
  EXPECT_TRUE(list_project_files(root / "missing").empty());
}

TEST(ListProjectFiles, FiveThousandFilesCutTheWalkAndSortByBytes) {
  struct Case {
    int count;
    size_t expected;
    bool by_bytes;
  };
  // 4999 files stay under the limit and sort case-insensitively. At 5000 the list falls back to
  // byte order, and 5003 files are cut to 5000.
  for (const Case c : {Case{4999, 4999, false}, Case{5000, 5000, true}, Case{5003, 5000, true}}) {
    TempDir root;
    for (int i = 0; i < c.count; ++i) {
      // Alternating "a" and "B" prefixes make the two orders disagree. Ignoring case, the a-names
      // lead ('a' before 'b'); by bytes, the B-names lead (0x42 before 0x61).
      const std::string name = (i % 2 ? "a" : "B") + std::to_string(i) + ".tex";
      std::ofstream(root / name).put('x');
    }
    const auto files = list_project_files(root.path());
    ASSERT_EQ(files.size(), c.expected) << c.count;
    auto expected = files;
    // The expectation is a re-sorted copy, so equality holds only if the command already returned
    // that order.
    if (c.by_bytes) std::sort(expected.begin(), expected.end());
    else sort_case_insensitive(expected);
    EXPECT_EQ(files, expected) << c.count;
    EXPECT_EQ(files.front()[0], c.by_bytes ? 'B' : 'a') << c.count;
  }
}

}  // namespace
}  // namespace vellora::test
