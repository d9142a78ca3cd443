// Project records, the recent list and opening projects, on real folders and a real SQLite file.
#include <algorithm>
#include <map>

#include "commands/project.h"
#include "lib/project_json.h"
#include "modules/document_head.h"
#include "platform/file_faults.h"
#include "support/test_app.h"
#include "support/tex_decided_folders.h"

namespace vellora::test {
namespace {

// Opens a folder through the open_project command and returns the project record it reports.
Json open(AppState& app, const fs::path& folder) {
  return value_of(call(app, "open_project", Json{{"path", folder.string()}}.dump()));
}

// Names in the order list_recent_projects returns them, newest first.
std::vector<std::string> recent_names(AppState& app) {
  std::vector<std::string> names;
  for (const auto& p : value_of(call(app, "list_recent_projects"))) names.push_back(p["name"].get<std::string>());
  return names;
}

// Only the shape of a time text is checked, a string of 27 characters ending in 'Z', since the
// times differ between runs.
void expect_time_text(const Json& value) {
  ASSERT_TRUE(value.is_string());
  const std::string text = value.get<std::string>();
  EXPECT_EQ(text.size(), 27u) << text;
  EXPECT_EQ(text.back(), 'Z') << text;
}

TEST(ProjectRecords, ReopeningKeepsIdentityAndMovesTimesAndRecentOrder) {
  TestApp t;
  TempDir work;
  fs::create_directories(work / "alpha");
  fs::create_directories(work / "beta");
  write_text(work / "alpha" / "main.tex", "x");

  const Json first = open(t.app, work / "alpha");
  // Opening alpha and then beta puts beta first in the recent list.
  open(t.app, work / "beta");
  EXPECT_EQ(recent_names(t.app), (std::vector<std::string>{"beta", "alpha"}));

  // Reopening finds the stored row: id and createdAt stay, while updatedAt and lastOpenedAt get
  // the same new time.
  const Json again = open(t.app, work / "alpha");
  EXPECT_EQ(again["id"], first["id"]);
  EXPECT_EQ(again["createdAt"], first["createdAt"]);
  // Comparing the texts as strings orders them by time only because they share one fixed width,
  // which expect_time_text checks below.
  EXPECT_GT(again["updatedAt"].get<std::string>(), first["updatedAt"].get<std::string>());
  EXPECT_EQ(again["lastOpenedAt"], again["updatedAt"]);
  EXPECT_EQ(again["mainFile"], "main.tex");
  for (const char* key : {"createdAt", "updatedAt", "lastOpenedAt"}) expect_time_text(again[key]);
  // The recent entry survived the re-opening and moved to the top.
  EXPECT_EQ(recent_names(t.app), (std::vector<std::string>{"alpha", "beta"}));

  // 36 characters of lower-case hex and dashes with '4' at index 14 is the shape of a version 4
  // UUID.
  const std::string id = first["id"].get<std::string>();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
}

TEST(ProjectRecords, JsonKeepsKeyOrderAndWritesNulls) {
  // Aggregate fields in order: id, name, path, mainFile, createdAt, updatedAt, lastOpenedAt. Both
  // empty optionals must come out as null rather than be left out.
  Project p{"id1", "n", "/p", std::nullopt, "c", "u", std::nullopt};
  EXPECT_EQ(to_json_text(project_to_json(p)),
            R"({"id":"id1","name":"n","path":"/p","mainFile":null,"createdAt":"c","updatedAt":"u","lastOpenedAt":null})");
  // An empty list serialises to an empty array.
  EXPECT_EQ(to_json_text(projects_to_json({})), "[]");
}

TEST(ProjectRecords, TwoSpellingsOfOneFolderAreTwoProjects) {
  TestApp t;
  TempDir work;
  fs::create_directories(work / "p");
  const Json plain = open(t.app, work / "p");
  // Paths are stored as given, not normalised, so the trailing slash makes a second project. The
  // name still comes from the last real component.
  const Json slash = value_of(call(t.app, "open_project", Json{{"path", (work / "p").string() + "/"}}.dump()));
  EXPECT_NE(plain["id"], slash["id"]);
  EXPECT_EQ(slash["name"], "p");
  EXPECT_EQ(slash["path"], (work / "p").string() + "/");
}

TEST(ProjectRecords, MainFileGoneBecomesNull) {
  TestApp t;
  TempDir work;
  write_text(work / "p" / "main.tex", "x");
  open(t.app, work / "p");
  fs::remove(work / "p" / "main.tex");
  // The record is updated even when the main file has vanished: the reported value becomes null,
  // not the old name.
  EXPECT_TRUE(open(t.app, work / "p")["mainFile"].is_null());
  // Reads the column straight from SQLite to check that NULL, not some text, was stored.
  Statement row(t.app.db->conn, "SELECT main_file FROM projects");
  ASSERT_EQ(row.step(), SQLITE_ROW);
  EXPECT_FALSE(row.text(0).has_value());
}

TEST(ProjectRecords, RecentListKeepsTwentyNewestExistingFolders) {
  TestApp t;
  TempDir work;
  // Each folder is opened once, p0 first and p24 last, so p24 is the newest.
  for (int i = 0; i < 25; ++i) {
    fs::create_directories(work / ("p" + std::to_string(i)));
    open(t.app, work / ("p" + std::to_string(i)));
  }
  auto names = recent_names(t.app);
  // Only the 20 newest of the 25 entries are shown: p24 down to p5.
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names.front(), "p24");
  EXPECT_EQ(names.back(), "p5");

  // A missing folder is skipped (and the next one moves up) but stays recorded.
  fs::remove_all(work / "p24");
  // p24 is deleted and p23 replaced by a plain file; neither counts as an existing folder.
  write_text(work / "p23-file", "");
  fs::remove_all(work / "p23");
  fs::rename(work / "p23-file", work / "p23");  // a file where the folder was
  names = recent_names(t.app);
  // Worked: with p24 and p23 skipped, the 20 newest existing folders are p22 down to p3, so the
  // cap of 20 applies after the filtering.
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names.front(), "p22");
  EXPECT_EQ(names.back(), "p3");
  // Missing folders are filtered only when listing; all 25 rows remain stored.
  Statement count(t.app.db->conn, "SELECT count(*) FROM recent_projects");
  ASSERT_EQ(count.step(), SQLITE_ROW);
  EXPECT_EQ(count.integer(0), 25);
}

TEST(ProjectRecords, RemovingFromRecentKeepsTheProjectRow) {
  TestApp t;
  TempDir work;
  fs::create_directories(work / "a");
  const Json first = open(t.app, work / "a");

  // Removing an unknown id is not an error; both calls return null.
  EXPECT_EQ(call(t.app, "remove_recent_project", R"({"id":"not-there"})").body, "null");
  EXPECT_EQ(call(t.app, "remove_recent_project", Json{{"id", first["id"]}}.dump()).body, "null");
  EXPECT_TRUE(recent_names(t.app).empty());

  // Reopening reuses the project row, so id and createdAt match, and the folder returns to the
  // recent list.
  const Json back = open(t.app, work / "a");
  EXPECT_EQ(back["id"], first["id"]);
  EXPECT_EQ(back["createdAt"], first["createdAt"]);
  EXPECT_EQ(recent_names(t.app), std::vector<std::string>{"a"});

  // A missing key is refused while the arguments are read, with a message naming the key and the
  // command.
  EXPECT_EQ(error_of(call(t.app, "remove_recent_project", "{}")),
            "invalid args `id` for command `remove_recent_project`: command remove_recent_project missing required key id");
}

TEST(ProjectRecords, DatabaseFailuresCarryTheirPrefixes) {
  TestApp t;
  TempDir work;
  fs::create_directories(work / "a");
  // The trigger makes every insert into recent_projects fail with the message 'refused'.
  Statement trap(t.app.db->conn,
                 "CREATE TRIGGER no_recent BEFORE INSERT ON recent_projects BEGIN SELECT RAISE(FAIL, 'refused'); END");
  ASSERT_TRUE(trap.run());
  // The database message is passed through after a prefix naming the step that failed.
  EXPECT_EQ(error_of(call(t.app, "open_project", Json{{"path", (work / "a").string()}}.dump())),
            "Failed to record recent project: refused");
  // The project row written before the failing statement stays.
  {
    // The project row written before the failing insert is not rolled back, so one row remains.
    Statement count(t.app.db->conn, "SELECT count(*) FROM projects");
    ASSERT_EQ(count.step(), SQLITE_ROW);
    EXPECT_EQ(count.integer(0), 1);
  }
  // With the table gone, listing reports the bare database message, while removing adds its own
  // prefix.
  Statement drop(t.app.db->conn, "DROP TABLE recent_projects");
  ASSERT_TRUE(drop.run());
  EXPECT_EQ(error_of(call(t.app, "list_recent_projects")), "no such table: recent_projects");
  EXPECT_EQ(error_of(call(t.app, "remove_recent_project", R"({"id":"x"})")),
            "Failed to remove recent project: no such table: recent_projects");
}

TEST(OpenProject, FailedRecordingPutsThePreviousRootBack) {
  TestApp t;
  TempDir work;
  fs::create_directories(work / "first");
  fs::create_directories(work / "second");
  // The trigger refuses only a project named 'second', so "first" can still be opened below.
  Statement trap(t.app.db->conn,
                 "CREATE TRIGGER no_second BEFORE INSERT ON projects WHEN NEW.name = 'second' "
                 "BEGIN SELECT RAISE(FAIL, 'disk says no'); END");
  ASSERT_TRUE(trap.run());

  // No project open before: none after the failed opening either.
  EXPECT_EQ(error_of(call(t.app, "open_project", Json{{"path", (work / "second").string()}}.dump())),
            "Failed to save project: disk says no");
  // The failed opening leaves no root behind: with no project open before, none is open after.
  EXPECT_EQ(current_root(t.app.scope).error(), "No project is open");

  open(t.app, work / "first");
  // Opening "second" fails again, and the root goes back to "first" rather than staying on the
  // folder whose record failed.
  EXPECT_FALSE(call(t.app, "open_project", Json{{"path", (work / "second").string()}}.dump()).ok);
  EXPECT_EQ(*current_root(t.app.scope), work / "first");
}

TEST(OpenProject, RefusesWhatIsNotAFolderAndKeepsTheOpenProject) {
  TestApp t;
  TempDir work;
  fs::create_directories(work / "open");
  write_text(work / "file.tex", "x");
  open(t.app, work / "open");
  // A file, a missing folder and an empty path all fail with the same message, quoting the path as
  // given.
  for (const std::string& path : {(work / "file.tex").string(), (work / "missing").string(), std::string()}) {
    EXPECT_EQ(error_of(call(t.app, "open_project", Json{{"path", path}}.dump())),
              "Project directory '" + path + "' does not exist");
  }
  // None of the failed openings replaced the project already open.
  EXPECT_EQ(*current_root(t.app.scope), work / "open");
  EXPECT_EQ(error_of(call(t.app, "open_project", "{}")),
            "invalid args `path` for command `open_project`: command open_project missing required key path");
}

TEST(OpenProject, OpensThroughALinkButRecordsThePathAsGiven) {
  TestApp t;
  TempDir work;
  fs::create_directories(work / "real");
  fs::create_directory_symlink(work / "real", work / "link");
  const Json p = open(t.app, work / "link");
  // The record keeps the link's path and name, while the root is the folder the link resolves to.
  EXPECT_EQ(p["path"], (work / "link").string());
  EXPECT_EQ(p["name"], "link");
  EXPECT_EQ(*current_root(t.app.scope), work / "real");
}

TEST(OpenProject, NameRule) {
  // Trailing slashes and "." components are dropped before the last component is taken. A bare
  // root, a path ending in "..", a lone "." and a name with an invalid byte give "Untitled", where
  // the listings would replace the byte instead.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/thesis", "thesis"}, {"/home/u/thesis/", "thesis"}, {"/home/u/thesis/.", "thesis"},
      {"/home/u/thesis/./", "thesis"}, {"/", "Untitled"},             {"/home/u/..", "Untitled"},
      {".", "Untitled"},            {"rel/dir", "dir"},             {"/x/bad\xff", "Untitled"},
      {"/x/r\xc3\xa9sum\xc3\xa9", "r\xc3\xa9sum\xc3\xa9"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(project_name_from_path(path), name) << path;
}

TEST(OpenProject, MainFileRule) {
  // Each case makes its files and folders in a fresh folder; expected is the chosen main file, or
  // none.
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::optional<std::string> expected;
  };
  // main.tex wins when present. Otherwise the first top-level name ending in lower-case ".tex"
  // wins in byte order, so "B.tex" beats "b.tex" and "a.TEX" and "Paper.TEX" are ignored. Files in
  // subfolders, a folder named "main.tex", a bare ".tex" (first by bytes), ".tex.bak" and a name
  // with an invalid byte are passed over. "ab.tex" precedes "abc.tex" since '.' is below 'c'. An
  // empty folder gives none.
  const Case cases[] = {
      {{"main.tex", "a.tex"}, {}, "main.tex"},
      {{"b.tex", "B.tex", "a.TEX"}, {}, "B.tex"},
      {{"sub/only.tex"}, {}, std::nullopt},
      {{"x.tex"}, {"main.tex"}, "x.tex"},
      {{"notes.tex.bak", ".tex", "Paper.TEX", "abc.tex", "ab.tex"}, {"dir.tex"}, "ab.tex"},
      {{"bad\xff.tex", "z.tex"}, {}, "z.tex"},
      {{}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& f : c.files) write_text(dir / f, "");
    for (const auto& d : c.folders) fs::create_directories(dir / d);
    auto found = find_main_file(dir.path());
    // A readable folder must give a value even when no main file is found; an error is reserved
    // for failure to read.
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, c.expected) << (c.files.empty() ? "" : c.files.front());
  }
  // A link to a file counts; a dangling one does not.
  TempDir dir;
  write_text(dir / "target.txt", "");
  // "linked.tex" points at a .txt file and still counts, because the link's own name is what ends
  // in .tex. "a.tex" would come first in byte order but dangles.
  fs::create_symlink(dir / "target.txt", dir / "linked.tex");
  fs::create_symlink(dir / "nothing", dir / "a.tex");
  EXPECT_EQ(*find_main_file(dir.path()), "linked.tex");
  // A folder that cannot be read is an error carrying the system's message and code.
  EXPECT_EQ(find_main_file(dir / "missing").error(),
            "Failed to read project directory: No such file or directory (os error 2)");
}

// Folders made of the named files with the given texts, each with the main file expected.
struct MainFileCase {
  // Label printed when the case fails.
  const char* what;
  // Pairs of a path relative to the case folder and the text written there.
  std::vector<std::pair<std::string, std::string>> files;
  std::optional<std::string> expected;
};

// Each case gets its own fresh folder, so no case sees another's files.
void expect_main_files(const std::vector<MainFileCase>& cases) {
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, text] : c.files) write_text(dir / name, text);
    auto found = find_main_file(dir.path());
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, c.expected) << c.what;
  }
}

// Writes `count` files named by `format` ("c%03d.tex") from 0 on, each holding `text`.
void write_numbered(const fs::path& dir, const char* format, int count, const std::string& text) {
  for (int i = 0; i < count; ++i) {
    // The name is built in a 32-byte buffer, so a format must expand to fewer than 32 characters.
    char name[32];
    std::snprintf(name, sizeof name, format, i);
    write_text(dir / name, text);
  }
}

// A folder without main.tex whose root file sits among its chapters: the file that opens a
// document of its own is the main file, whatever its place in byte order.
TEST(OpenProject, MainFileIsTheFileThatOpensADocument) {
  // A whole document: a class line before \begin{document}. The fragment below has neither.
  const std::string document = "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n";
  const std::string fragment = "\\chapter{Intro}\nText.\n";
  // A file whose head holds \documentclass outside comments and before \begin{document} is
  // preferred over byte order. Among several, byte order picks; among none, the first name does;
  // main.tex still beats them all. "\\%" is a literal percent, so the class after it counts, while
  // "\\\\%" is a line break then a comment. In the last case the class line is 23 bytes, so after
  // kDocumentHeadBytes - 30 spaces it ends 7 bytes inside the head.
  const std::vector<MainFileCase> cases = {
      {"root file after its chapters in byte order",
       {{"appendix.tex", fragment}, {"chapter1.tex", fragment}, {"handbook.tex", document}}, "handbook.tex"},
      {"two documents: the first in byte order", {{"a.tex", fragment}, {"c.tex", document}, {"b.tex", document}}, "b.tex"},
      {"no document: the first name as before", {{"b.tex", fragment}, {"a.tex", fragment}}, "a.tex"},
      {"main.tex wins even as a fragment", {{"main.tex", fragment}, {"book.tex", document}}, "main.tex"},
      {"a commented class does not count",
       {{"a.tex", "% \\documentclass{article}\nText\n"}, {"z.tex", "\\documentclass{book}"}}, "z.tex"},
      {"a class after \\begin{document} does not count",
       {{"a.tex", "\\begin {document}\n\\documentclass{article}"}, {"z.tex", "%x\n\\documentclass{book}"}}, "z.tex"},
      {"\\% is a percent sign, \\\\% a comment",
       {{"a.tex", "line \\\\% \\documentclass{article}\n"}, {"b.tex", "50\\% \\documentclass{article}\n"}}, "b.tex"},
      {"a longer command name is another command",
       {{"a.tex", "\\documentclassx{a}"}, {"b.tex", "\\begin{documents}\\documentclass[a4paper]{article}"}}, "b.tex"},
      {"a class beyond the head that is read does not count",
       {{"a.tex", fragment}, {"b.tex", std::string(kDocumentHeadBytes, '\n') + "\\documentclass{article}"},
        {"c.tex", std::string(kDocumentHeadBytes - 30, ' ') + "\\documentclass{article}"}},
       "c.tex"},
  };
  expect_main_files(cases);
}

// Folders shaped like real multi-file documents: a manual whose chapters show whole documents in
// their examples, a preamble of its own that the root brings in, standalone figures and
// sub-documents, root lines, and several roots. Every case would open on another file by the
// looser rule of the test above.
TEST(OpenProject, MainFileOfMultiFileFolders) {
  const std::string chapter = "\\section{Usage}\nText.\n";
  const std::string document = "\\documentclass{article}\n\\begin{document}\nText.\n\\end{document}\n";
  // Here the byte-order rule among documents would choose wrongly. A class line read from a file
  // the root brings in counts for the root. Class lines inside listings, example environments or
  // verbatim do not. A "% !TeX root" line names the root even inside \iffalse, a definition or a
  // comment block. A PDF beside one root decides between roots, and without one the root bringing
  // in the most files wins.
  const std::vector<MainFileCase> cases = {
      {"a package manual: class from its preamble file, examples of whole documents in chapters",
       {{"manual.tex",
         "% Copyright\n\\input{manual-preamble}\n\\begin{document}\n\\include{manual-intro}\n"
         "\\include{manual-external}\n\\end{document}\n"},
        {"manual.pdf", "%PDF-1.5\n"},
        {"manual-preamble.tex", "\\documentclass[a4paper]{ltxdoc}\n\\usepackage{tikz}\n"},
        {"manual-intro.tex", chapter},
        {"manual-external.tex",
         "\\section{Externalizing}\n\\begin{codeexample}[code only]\n\\documentclass{article}\n\\usepackage{tikz}\n"
         "\\begin{document}\n\\tikz\\draw (0,0)--(1,1);\n\\end{document}\n\\end{codeexample}\n"}},
       "manual.tex"},
      {"a class in a chapter's listing",
       {{"a-usage.tex", "\\chapter{Usage}\n\\begin{lstlisting}\n\\documentclass{article}\n\\begin{document}\n"
                        "\\end{document}\n\\end{lstlisting}\n"},
        {"thesis.tex", "\\documentclass{report}\n\\begin{document}\n\\include{a-usage}\n\\end{document}\n"}},
       "thesis.tex"},
      {"a class in a package's own example environment and in inline verbatim",
       {{"a-example.tex", "Load it so:\n\\begin{LTXexample}\n\\documentclass{article}\n\\begin{document}\n"
                          "\\end{document}\n\\end{LTXexample}\n"},
        {"b-verb.tex", "Start with \\Verb+\\documentclass{article}+ and \\verb|\\begin{document}|.\n"},
        {"guide.tex", "\\documentclass{article}\n\\begin{document}\n\\input{a-example}\n\\input{b-verb}\n"
                      "\\end{document}\n"}},
       "guide.tex"},
      {"a preamble-only file first in byte order",
       {{"a-preamble.tex", "\\documentclass{article}\n\\usepackage{amsmath}\n"},
        {"report.tex", "\\input{a-preamble.tex}\n\\begin{document}\nText.\n\\end{document}\n"}},
       "report.tex"},
      {"the class from a preamble in a sub-folder",
       {{"config/preamble.tex", "% settings\n\\documentclass{book}\n\\usepackage{graphicx}\n"},
        {"a-notes.tex", chapter},
        {"z-book.tex", "\\input{config/preamble}\n\\begin{document}\n\\end{document}\n"}},
       "z-book.tex"},
      {"the class from a preamble in a sub-folder, named with a dot and without .tex",
       {{"config/preamble.v2.tex", "\\documentclass{book}\n"},
        {"a-notes.tex", chapter},
        {"z-book.tex", "\\input{config/preamble.v2}\n\\begin{document}\n\\end{document}\n"}},
       "z-book.tex"},
      {"a name with .tex added comes before the name as written, below the top level",
       {{"config/preamble", "% notes on the preamble\n"},
        {"config/preamble.tex", "\\documentclass{book}\n"},
        {"a-notes.tex", chapter},
        {"z-book.tex", "\\input{config/preamble}\n\\begin{document}\n\\end{document}\n"}},
       "z-book.tex"},
      {"a name with .tex added comes before the name as written, at the top level",
       {{"a-notes.tex", chapter},
        {"b-setup.ltx", "\\newcommand{\\x}{x}\n"},
        {"b-setup.ltx.tex", "\\documentclass{book}\n"},
        {"z-book.tex", "\\input{b-setup.ltx}\n\\begin{document}\n\\end{document}\n"}},
       "z-book.tex"},
      {"a standalone figure and a sub-document that the root brings in",
       {{"a-figure.tex", "\\documentclass{standalone}\n\\begin{document}\nA figure.\n\\end{document}\n"},
        {"b-part.tex", "\\documentclass[z-root.tex]{subfiles}\n\\begin{document}\nA part.\n\\end{document}\n"},
        {"c-part.tex", "\\documentclass{article}\n\\begin{document}\n\\end{document}\n"},
        {"z-root.tex", "\\documentclass{book}\n\\begin{document}\n\\input a-figure\n\\subfile{./b-part}\n"
                       "\\import{./}{c-part}\n\\end{document}\n"}},
       "z-root.tex"},
      {"commands that may precede the class, and a file written out before it",
       {{"a-draft.tex", "Notes on \\documentclass{article}\n\\begin{document}\n\\end{document}\n"},
        {"b-commented.tex", "\\documentclass{article}\n%\\begin{document}\n"},
        {"paper.tex", "\\DocumentMetadata{lang=fr, pdfversion=2.0}\n\\RequirePackage[l2tabu]{nag}\n\\pdfoutput=1\n"
                      "\\begin{filecontents*}[overwrite]{refs.bib}\n@book{k, title={T}}\n\\end{filecontents*}\n"
                      "\\documentclass{article}\n\\begin{document}\n\\cite{k}\n\\end{document}\n"}},
       "paper.tex"},
      {"definitions before the class: a root bringing in more files than another",
       {{"a-notes.tex", document},
        {"m-manual.tex", "\\def\\autoxrefs{1}\n\\newcommand{\\edition}[1][x]{#1 \\textbf{2}}\n\\let\\oldsection=\\section\n"
                         "\\makeatletter\\newif\\if@draft\\makeatother\n\\documentclass{ltxdoc}\n\\begin{document}\n"
                         "\\include{b-chapter}\n\\end{document}\n"},
        {"b-chapter.tex", chapter}},
       "m-manual.tex"},
      {"a root line names the root",
       {{"a-atlas.tex", document},
        {"b-chapter.tex", "% !TeX root = ./c-book.tex\n\\section{One}\n"},
        {"c-book.tex", "\\documentclass{book}\n\\begin{document}\n\\end{document}\n"}},
       "c-book.tex"},
      {"among several roots, the one with its PDF beside it",
       {{"a.tex", document}, {"b.tex", document}, {"b.pdf", "%PDF-1.5\n"}, {"c.pdf", "%PDF-1.5\n"}},
       "b.tex"},
      {"a chapter compiled on its own, brought in by a name after a comment",
       {{"a-ch1.tex", document}, {"a-ch1.pdf", "%PDF-1.5\n"},
        {"z-book.tex", "\\documentclass{book}\n\\begin{document}\n\\include{%\n  a-ch1}\n\\end{document}\n"}},
       "z-book.tex"},
      {"a chapter compiled on its own, brought in by a name before a comment",
       {{"a-ch2.tex", document}, {"a-ch2.pdf", "%PDF-1.5\n"},
        {"z-book.tex", "\\documentclass{book}\n\\begin{document}\n\\input{a-ch2% the second\n}\n\\end{document}\n"}},
       "z-book.tex"},
      {"a chapter compiled on its own, imported by names split over lines",
       {{"a-ch3.tex", document}, {"a-ch3.pdf", "%PDF-1.5\n"},
        {"z-book.tex", "\\documentclass{book}\n\\begin{document}\n\\import{%\n ./}{a-%\n  ch3}\n\\end{document}\n"}},
       "z-book.tex"},
      {"a document whose PDF the root merges, named after a comment",
       {{"a-demo.tex", document}, {"a-demo.pdf", "%PDF-1.5\n"},
        {"z-book.tex", "\\documentclass{book}\n\\begin{document}\n\\includepdfmerge{%\n  a-demo.pdf,% all\n  1-2}\n"
                       "\\end{document}\n"}},
       "z-book.tex"},
      {"a root line inside \\iffalse names the root",
       {{"a-atlas.tex", document}, {"a-atlas.pdf", "%PDF-1.5\n"},
        {"b-chapter.tex", "\\iffalse\n% !TeX root = c-book.tex\n\\fi\n\\section{One}\n"},
        {"c-book.tex", document}},
       "c-book.tex"},
      {"a root line inside a definition's body names the root",
       {{"a-atlas.tex", document}, {"a-atlas.pdf", "%PDF-1.5\n"},
        {"b-chapter.tex", "\\newcommand{\\draftnote}{%\n  % !TeX root = c-book.tex\n  Draft.}\n\\section{One}\n"},
        {"c-book.tex", document}},
       "c-book.tex"},
      {"a root line inside a verbatim block names the root",
       {{"a-atlas.tex", document}, {"a-atlas.pdf", "%PDF-1.5\n"},
        {"b-chapter.tex", "\\begin{comment}\n% !TeX root = c-book\n\\end{comment}\n\\section{One}\n"},
        {"c-book.tex", document}},
       "c-book.tex"},
      {"a print wrapper that nothing reads leaves the document it reads the root, a file of inputs does not",
       {{"book.tex", "\\documentclass{book}\n\\begin{document}\n\\input{parts}\n\\end{document}\n"},
        {"book-print.tex", "\\def\\printversion{1}\n\\input{book}\n"},
        {"book-print.pdf", "%PDF-1.5\n"},
        {"ch1.tex", "\\documentclass[book.tex]{subfiles}\n\\begin{document}\n\\end{document}\n"},
        {"ch1.pdf", "%PDF-1.5\n"},
        {"parts.tex", "\\subfile{ch1}\n"}},
       "book.tex"},
      {"among several roots without a PDF, the one bringing in the most files",
       {{"a.tex", document},
        {"b.tex", "\\documentclass{book}\n\\begin{document}\n\\include{one}\\include{two}\n\\end{document}\n"},
        {"one.tex", chapter},
        {"two.tex", chapter}},
       "b.tex"},
  };
  expect_main_files(cases);
}

// Folders shaped like the documentation of TeX packages, each with one clear root that no part of
// the rule above found: a root whose class line or \begin{document} comes from the files it reads,
// a class line in a conditional, commands of every kind before the class, a .ltx root, and
// figures, listings and whole documents that the root shows rather than reads.
TEST(OpenProject, MainFileOfDocumentationFolders) {
  const std::string chapter = "\\section{Usage}\nText.\n";
  // A standalone figure is a whole document in its own right, so it competes with the real root
  // unless the root is seen to show it.
  const std::string figure = "\\documentclass{standalone}\n\\begin{document}\nA figure.\n\\end{document}\n";
  // A complete test document beside each real root, there to be wrongly chosen if the root is not
  // recognised.
  const std::string document = "\\documentclass{article}\n\\begin{document}\nA test of one chapter.\n\\end{document}\n";
  const std::string pdf = "%PDF-1.5\n";
  // Each root either gets its class or \begin{document} through a chain of inputs, or has other
  // commands before its class. The other documents are shown by the root, not read: as a graphic,
  // standalone figure, listing, merged PDF or verbatim input. The byte order mark case shows that
  // a BOM before the class is allowed but a word is not.
  const std::vector<MainFileCase> cases = {
      {"the root's \\begin{document} comes from its settings file's body; a test document beside it",
       {{"chapter-test.tex", document},
        {"manual.tex", "% The manual\n\\documentclass[a4paper]{scrbook}\n\\input{manual-config}\n"},
        {"manual.pdf", pdf},
        {"manual-config.tex", "\\usepackage{hyperref}\n\\input{manual-body}\n"},
        {"manual-body.tex", "\\begin{document}\n\\tableofcontents\n\\include{manual-intro}\n\\end{document}\n"},
        {"manual-intro.tex", chapter}},
       "manual.tex"},
      {"the same chain through a settings folder",
       {{"chapter-test.tex", document},
        {"manual.tex", "\\documentclass{book}\n\\input{config/settings}\n"},
        {"manual.pdf", pdf},
        {"config/settings.tex", "\\usepackage{xcolor}\n\\input{config/body}\n"},
        {"config/body.tex", "\\begin{document}\n\\end{document}\n"}},
       "manual.tex"},
      {"a class line in each branch of a conditional, and a print wrapper reading the root",
       {{"defs-old.tex", "\\newcommand{\\R}{\\mathbb{R}}\n"},
        {"guide.tex", "\\ifx\\printversion\\undefined\n  \\documentclass[a4paper]{book}\n\\else\n"
                      "  \\documentclass[a5paper,twoside]{book}\n\\fi\n\\input{guide-macros}\n\\begin{document}\n"
                      "\\input{guide-intro}\n\\end{document}\n"},
        {"guide-intro.tex", chapter},
        {"guide-macros.tex", "\\newcommand{\\prog}[1]{\\texttt{#1}}\n"},
        {"guide-print.tex", "\\def\\printversion{1}\n\\input{guide}\n"},
        {"guide-print.pdf", pdf}},
       "guide.tex"},
      {"the class from the second input, the first setting a language switch",
       {{"a-letter.tex", document},
        {"thesis.tex", "\\input{lang-switch}\n\\input{preamble}\n\\begin{document}\n\\include{intro}\n\\end{document}\n"},
        {"thesis.pdf", pdf},
        {"lang-switch.tex", "\\newif\\ifarabic\n\\arabictrue\n"},
        {"preamble.tex", "\\documentclass{report}\n\\usepackage{polyglossia}\n"},
        {"intro.tex", chapter}},
       "thesis.tex"},
      {"engine settings, a note skipped by \\iffalse and switches before the class",
       {{"a-sample.tex", document},
        {"paper.tex", "\\pdfcompresslevel=9\n\\synctex=1\n\\suppresslongerror1\n\\iffalse\n  Notes: run pdflatex twice, "
                      "\\begin{document} below \\ifdraft marks drafts\\fi.\n\\fi\n\\newif\\ifdraft\n\\drafttrue\n"
                      "\\documentclass{article}\n\\begin{document}\n\\input{results}\n\\end{document}\n"},
        {"paper.pdf", pdf},
        {"results.tex", chapter}},
       "paper.tex"},
      {"a .ltx root reading its body",
       {{"source.ltx", "\\documentclass{ltxdoc}\n\\begin{document}\n\\input{source-body}\n\\end{document}\n"},
        {"source.pdf", pdf},
        {"source-body.tex", chapter}},
       "source.ltx"},
      {"a .ltx file is never a fallback", {{"notes.ltx", chapter}, {"z.tex", chapter}}, "z.tex"},
      {"figures, listings and documents the root shows; the root's PDF lives elsewhere",
       {{"a-flow.tex", figure},
        {"a-flow.pdf", pdf},
        {"b-tree.tex", figure},
        {"c-listing.tex", document},
        {"d-chart.tex", document},
        {"d-chart.pdf", pdf},
        {"e-demo.tex", document},
        {"e-demo.pdf", pdf},
        {"f-sample.tex", document},
        {"report.tex", "\\documentclass{article}\n\\begin{document}\n\\includegraphics[width=\\linewidth]{a-flow}\n"
                       "\\includestandalone[mode=buildnew]{b-tree}\n\\lstinputlisting[language={[LaTeX]TeX}]{c-listing.tex}\n"
                       "\\includepdf[pages=-,pagecommand={\\label{chart}}]{d-chart.pdf}\n"
                       "\\includepdfmerge[nup=2x1]{d-chart.pdf, 1-2, e-demo.pdf}\n\\VerbatimInput{f-sample.tex}\n"
                       "\\end{document}\n"},
        {"build/report.pdf", pdf}},
       "report.tex"},
      {"a byte order mark is no text before the class line; a word is",
       {{"a-bom.tex", "\xEF\xBB\xBF\\documentclass{article}\n\\begin{document}\n\\input{one}\n\\end{document}\n"},
        {"b-notes.tex", "Draft \\documentclass{article}\n\\begin{document}\n\\input{one}\\input{two}\n\\end{document}\n"}},
       "a-bom.tex"},
      {"a picture named with its PDF's extension, first in byte order",
       {{"a-logo.tex", figure},
        {"poster.tex", "\\documentclass{article}\n\\begin{document}\n\\includegraphics{a-logo.pdf}\n\\end{document}\n"}},
       "poster.tex"},
  };
  expect_main_files(cases);
}

// Only the first kDocumentHeadBytes of a file are read, and a line that this limit cuts is not read
// at all: its cut name would name another file ("% !TeX root = thesis.tex" cut to "thes"). A line
// whose end lies just inside the limit counts.
TEST(OpenProject, MainFileReadsNoLineThatTheHeadLimitCuts) {
  // thesis.tex brings in "chapter", so whenever chapter.tex's root line is not read, thesis.tex is
  // still the root.
  const std::string thesis = "\\documentclass{book}\n\\begin{document}\n\\include{chapter}\n\\end{document}\n";
  // A chapter whose line `line` starts `before_limit` bytes before the limit, more text after it.
  auto chapter = [](const std::string& line, std::size_t before_limit) {
    // 14 bytes: "\section{One}" and its line end.
    const std::string opening = "\\section{One}\n";
    // Worked: 14 + (kDocumentHeadBytes - before_limit - 15) + 1 = kDocumentHeadBytes -
    // before_limit, so `line` starts exactly before_limit bytes before the limit. before_limit +
    // 15 must not exceed kDocumentHeadBytes, or the unsigned size wraps.
    return opening + std::string(kDocumentHeadBytes - before_limit - opening.size() - 1, ' ') + "\n" + line + "\n" +
           "Text after the line.\n";
  };
  // 24 bytes, so with before_limit 18 only its first 18 fit and the line is dropped.
  const std::string root_line = "% !TeX root = thesis.tex";
  // With before_limit 21 the last byte is the first past the limit, so the line is cut and
  // ignored. With 22 the last byte is the limit's and only the line end falls past it, which still
  // counts; with 23 the line end is inside.
  const std::string thes_line = "% !TeX root = thes.tex";  // 22 bytes
  const std::vector<MainFileCase> cases = {
      {"a root line whose first 18 bytes lie below the limit",
       {{"chapter.tex", chapter(root_line, 18)}, {"thes.tex", "\\section{Thes}\n"}, {"thesis.tex", thesis}},
       "thesis.tex"},
      {"a root line whose last byte lies beyond the limit",
       {{"chapter.tex", chapter(thes_line, 21)}, {"thes.tex", "\\section{Thes}\n"}, {"thesis.tex", thesis}},
       "thesis.tex"},
      {"a root line whose last byte is the limit's, its line end the first byte past it",
       {{"chapter.tex", chapter(thes_line, 22)}, {"thes.tex", "\\section{Thes}\n"}, {"thesis.tex", thesis}},
       "thes.tex"},
      {"the same with a carriage return and a line feed past it",
       {{"chapter.tex", chapter(thes_line + "\r", 22)}, {"thes.tex", "\\section{Thes}\n"}, {"thesis.tex", thesis}},
       "thes.tex"},
      {"a root line that ends just inside the limit",
       {{"chapter.tex", chapter(thes_line, 23)}, {"thes.tex", "\\section{Thes}\n"}, {"thesis.tex", thesis}},
       "thes.tex"},
  };
  expect_main_files(cases);
}

// Folders whose root is what TeX makes of them (the TeX tests build each with a real engine).
TEST(OpenProject, MainFileOfFoldersThatTeXDecides) {
  std::vector<MainFileCase> cases;
  // Each folder brings its files and the root recorded for it into the local case type.
  for (const auto& folder : tex_decided_folders()) cases.push_back({folder.what, folder.files, folder.root});
  expect_main_files(cases);
}

// An input named in another letter case than every file: TeX reads the first file, in the order
// the system lists the folder, whose name differs from the one written only in letter case. The
// settings file that holds the class line makes the root a whole document only when it is the
// one TeX reads (it then wins, reading more files); else the test document beside it is the root.
TEST(OpenProject, MainFileFollowsTheFileTeXReadsAmongNamesInOtherCases) {
  // Four spellings differing only in letter case; the input below matches none of them exactly.
  const std::vector<std::string> variants = {"settings.tex", "Settings.tex", "SETTINGS.tex", "sETTINGS.tex"};
  int roots = 0;
  for (const auto& holder : variants) {
    TempDir dir;
    // One variant holds the class line, each in turn over the four passes; the others hold only a
    // comment.
    for (const auto& name : variants) write_text(dir / name, name == holder ? "\\documentclass{article}\n" : "% none\n");
    write_text(dir / "thesis.tex", "\\input{SeTtInGs}\n\\begin{document}\n\\end{document}\n");
    // a-test.tex is a whole document and first in byte order, so it is the root whenever
    // thesis.tex does not get the class line.
    write_text(dir / "a-test.tex", "\\documentclass{article}\n\\begin{document}\n\\end{document}\n");
    std::string first_listed;
    // Directory order is left to the system, so the variant listed first is looked up here rather
    // than assumed.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (first_listed.empty() && std::find(variants.begin(), variants.end(), entry.path().filename()) != variants.end())
        first_listed = entry.path().filename();
    const std::string expected = first_listed == holder ? "thesis.tex" : "a-test.tex";
    roots += expected == "thesis.tex";
    EXPECT_EQ(*find_main_file(dir.path()), expected) << "class line in " << holder << ", listed first: " << first_listed;
  }
  // Over the four folders, thesis.tex is expected exactly once.
  EXPECT_EQ(roots, 1);
}

// The files a folder's roots read are read once, whichever roots read them, and followed further
// from there.
TEST(OpenProject, MainFileReadsEachHeadOnce) {
  TempDir dir;
  // Forty roots r00 to r39 all read shared/setup, which reads shared/class, so they share one
  // chain.
  write_numbered(dir.path(), "r%02d.tex", 40, "\\input{shared/setup}\n\\begin{document}\n\\end{document}\n");
  write_text(dir / "shared" / "setup.tex", "\\input{shared/class}\n");
  write_text(dir / "shared" / "class.tex", "\\documentclass{article}\n");
  std::map<std::string, int> opened;
  std::optional<std::string> found;
  {
    // The hook injects no fault, returning nullopt for every call, and only counts opens by file
    // name. Its scope ends at the closing brace, before the checks.
    platform::ScopedFileFaults count_opens([&](const platform::FileCallSite& site) -> std::optional<platform::SimulatedFault> {
      if (site.call == platform::FileCall::Open) ++opened[std::string(site.name)];
      return std::nullopt;
    });
    auto chosen = find_main_file(dir.path());
    ASSERT_TRUE(chosen.ok()) << chosen.error();
    found = *chosen;
  }
  // The forty roots are alike, so byte order picks r00.
  EXPECT_EQ(found, "r00.tex");
  // Each head is opened once however many roots bring it in; setup.tex and class.tex are counted
  // by base name.
  EXPECT_EQ(opened["r00.tex"], 1);
  EXPECT_EQ(opened["setup.tex"], 1);
  EXPECT_EQ(opened["class.tex"], 1);
}

// Only a bounded number of files is read: a root beyond the bound is not found, and the folder
// still opens (on the first file that no read file brings in).
TEST(OpenProject, MainFileReadsABoundedNumberOfFiles) {
  TempDir dir;
  // 300 fragments, c000 to c299.
  write_numbered(dir.path(), "c%03d.tex", 300, "\\section{x}\n");
  // a-root sorts before every chapter and z-root after all 300, so z-root lies past the files that
  // are read.
  write_text(dir / "a-root.tex", "\\documentclass{book}\n\\begin{document}\n\\input{c000}\n\\end{document}\n");
  write_text(dir / "z-root.tex", "\\documentclass{book}\n\\begin{document}\n\\end{document}\n");
  EXPECT_EQ(*find_main_file(dir.path()), "a-root.tex");
  fs::remove(dir / "a-root.tex");
  // With a-root gone, nothing read brings in c000 and z-root is still not read, so the first name
  // in byte order opens.
  EXPECT_EQ(*find_main_file(dir.path()), "c000.tex");
}

TEST(DefaultProjectsDir, DocumentsElseHomeCreatedEachTime) {
  TestApp t;
  const fs::path home = t.home.path() / "home";
  // Without a user-dirs file the folder goes straight under the home folder, and the call creates
  // it.
  EXPECT_EQ(value_of(call(t.app, "default_projects_dir")), (home / "Vellora").string());
  EXPECT_TRUE(fs::is_directory(home / "Vellora"));

  // Points XDG_CONFIG_HOME at the test's config folder for this scope. The user-dirs.dirs written
  // there sets the documents folder, with $HOME taken as the app's home.
  ScopedEnv config("XDG_CONFIG_HOME", (t.home.path() / "config").string());
  write_text(t.home.path() / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  const fs::path expected = home / "Docs" / "Vellora";
  EXPECT_EQ(value_of(call(t.app, "default_projects_dir")), expected.string());
  fs::remove_all(home / "Docs");
  // The folder is made again on every call, not only the first.
  EXPECT_EQ(value_of(call(t.app, "default_projects_dir")), expected.string());
  EXPECT_TRUE(fs::is_directory(expected));

  fs::remove_all(home / "Docs");
  // A file where Docs should be makes creation fail, and the OS error text is returned as it is.
  write_text(home / "Docs", "a file in the way");
  EXPECT_EQ(error_of(call(t.app, "default_projects_dir")), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace vellora::test
