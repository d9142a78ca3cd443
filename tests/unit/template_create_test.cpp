// Creating projects from built-in and user templates: files, main file, database rows, open project.
#include "commands/create_project.h"
#include "lib/templates_json.h"
#include "support/memory_limit.h"
#include "support/test_app.h"
#include "unit/held_read.h"

namespace vellora::test {
namespace {

// A command reply, plus the project it returned; `project` stays a null Json when the reply
// failed.
struct Created {
  Reply reply;
  Json project;
};

// Sends `options` wrapped under the "options" key, as the command's arguments expect.
Created create(TestApp& t, const Json& options) {
  Reply reply = call(t.app, "create_project", Json{{"options", options}}.dump());
  Json project;
  if (reply.ok) project = value_of(reply);
  return {reply, project};
}

// Runs the query under the database mutex so it cannot interleave with command work. It returns
// column 0 of the first row, using "<no row>" and "<null>" to tell a missing row from a NULL
// value.
std::string db_text(TestApp& t, const std::string& sql) {
  std::lock_guard lock(t.app.db->mutex);
  Statement statement(t.app.db->conn, sql);
  if (statement.step() != SQLITE_ROW) return "<no row>";
  return statement.text(0).value_or("<null>");
}

// With neither template nor language given, the English article is created. The name is kept with
// its spaces, and creation and last-opened times are equal. No "{{" placeholder is left in the
// file. The project is recorded in both tables and becomes the open root.
TEST(CreateProject, DefaultIsTheEnglishArticleOpenedAndRecorded) {
  TestApp t;
  TempDir where;
  const fs::path path = where / "Paper";
  const Created c = create(t, {{"name", " My paper "}, {"path", path.string()}});
  ASSERT_TRUE(c.reply.ok) << c.reply.body;
  EXPECT_EQ(c.project["name"], " My paper ");
  EXPECT_EQ(c.project["path"], path.string());
  EXPECT_EQ(c.project["mainFile"], "main.tex");
  EXPECT_EQ(c.project["createdAt"], c.project["lastOpenedAt"]);

  const std::string main = read_text(path / "main.tex");
  EXPECT_TRUE(main.starts_with("% !TEX program = pdflatex\n% Article\n"));
  EXPECT_NE(main.find("\\usepackage[english]{babel}\n\n\\theoremstyle{plain}\n\\newtheorem{theorem}{Theorem}[section]"),
            std::string::npos);
  EXPECT_NE(main.find("\\title{Document Title}"), std::string::npos);
  EXPECT_EQ(main.find("{{"), std::string::npos);

  EXPECT_EQ(db_text(t, "SELECT main_file FROM projects WHERE path = '" + path.string() + "'"), "main.tex");
  EXPECT_EQ(db_text(t, "SELECT project_id FROM recent_projects"), c.project["id"]);
  auto root = current_root(t.app.scope);
  ASSERT_TRUE(root);
  // The root is compared with the canonical form of the path, not with the path as it was given.
  EXPECT_EQ(*root, fs::canonical(path));
}

TEST(CreateProject, VariantAndLanguagesFollowTheTemplate) {
  TestApp t;
  TempDir where;
  struct Case {
    const char* label;
    Json options;
    std::vector<std::string> files;
    std::vector<std::string> expected_in_main;
  };
  // French memoire adds its required English, so babel lists english,french. Exercises only exist
  // in Arabic, so the requested "en" still yields the XeLaTeX Arabic set-up. Math-article without
  // a language takes its first variant. For beamer the main language "ar" is dropped from
  // otherLanguages, leaving only french.
  const Case cases[] = {
      {"memoire in French needs English too",
       {{"template", "memoire"}, {"language", "fr"}},
       {"main.tex", "titlepage.tex", "chapters/introduction.tex", "chapters/chapter1.tex", "chapters/chapter2.tex",
        "chapters/conclusion.tex"},
       {"% !TEX program = pdflatex\n", "\\usepackage[english,french]{babel}\n% English text:",
        "\\newtheorem{theorem}{Théorème}[chapter]"}},
      {"exercises exist only in Arabic",
       {{"template", "exercises"}, {"language", "en"}},
       {"main.tex"},
       {"% !TEX program = xelatex\n", "\\setmainlanguage[numerals=maghrib]{arabic}\n\\newfontfamily"}},
      {"math-article without a language takes its first (English) variant",
       {{"template", "math-article"}},
       {"main.tex"},
       {"\\documentclass[11pt]{amsart}", "\\usepackage[english]{babel}"}},
      {"beamer in Arabic with French, language given as a one-key object",
       {{"template", "beamer"}, {"language", {{"ar", nullptr}}}, {"otherLanguages", {"fr", "ar"}}},
       {"main.tex"},
       {"% !TEX program = xelatex\n", "\\setotherlanguages{french}\n", "\\title{عنوان المستند}"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case uses a fresh folder (p0, p1, …), because a project folder must be new or empty.
    const fs::path path = where / ("p" + std::to_string(n++));
    Json options = c.options;
    options["name"] = "n";
    options["path"] = path.string();
    const Created created = create(t, options);
    ASSERT_TRUE(created.reply.ok) << created.reply.body;
    EXPECT_EQ(created.project["mainFile"], "main.tex");
    for (const auto& file : c.files) EXPECT_TRUE(fs::is_regular_file(path / file)) << file;
    const std::string main = read_text(path / "main.tex");
    for (const auto& expected : c.expected_in_main) EXPECT_NE(main.find(expected), std::string::npos) << expected;
  }
  // The lesson-plan template's text uses CR LF, so the lines generated into it must follow the
  // same endings.
  const Created plan = create(t, {{"name", "n"}, {"path", (where / "plan").string()}, {"template", "lesson-plan"}});
  ASSERT_TRUE(plan.reply.ok);
  const std::string text = read_text(where / "plan" / "main.tex");
  EXPECT_TRUE(text.starts_with("% !TEX program = xelatex\r\n"));
  // The generated set-up lines end in CR LF, as every line around them does.
  EXPECT_NE(text.find("\\setmainlanguage[numerals=maghrib]{arabic}\r\n"), std::string::npos);
  EXPECT_NE(text.find("(known clash).\r\n"), std::string::npos);
  // This walks every LF and requires a CR just before it. `at - 1` is valid because the text
  // starts with "%", so the first LF is never at byte 0.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_EQ(text[at - 1], '\r') << "a bare LF at byte " << at;
}

// An existing empty folder is accepted. A folder holding only a hidden file counts as not empty,
// and a path that is a regular file fails when its contents are read.
TEST(CreateProject, TheFolderMustBeNewOrEmptyAndTheTemplateKnown) {
  TestApp t;
  TempDir where;
  fs::create_directories(where / "empty");
  EXPECT_TRUE(create(t, {{"name", "n"}, {"path", (where / "empty").string()}}).reply.ok);

  write_text(where / "hidden" / ".git", "x");
  EXPECT_EQ(error_of(create(t, {{"name", "n"}, {"path", (where / "hidden").string()}}).reply),
            "The folder '" + (where / "hidden").string() + "' already exists and is not empty; choose a new or empty folder");
  write_text(where / "file", "x");
  EXPECT_EQ(error_of(create(t, {{"name", "n"}, {"path", (where / "file").string()}}).reply),
            "Cannot read '" + (where / "file").string() + "': Not a directory (os error 20)");

  // Template ids are case-sensitive. The rejected creation still leaves the target folder created
  // and empty, as the next two checks show.
  EXPECT_EQ(error_of(create(t, {{"name", "n"}, {"path", (where / "A").string()}, {"template", "Article"}}).reply),
            "Unknown template 'Article'");
  EXPECT_TRUE(fs::is_directory(where / "A"));
  EXPECT_TRUE(fs::is_empty(where / "A"));
  // An id with a slash after "user:" is reported as an unknown template, not looked up. A plain
  // name that is missing gives "not found" instead.
  EXPECT_EQ(error_of(create(t, {{"name", "n"}, {"path", (where / "B").string()}, {"template", "user:a/b"}}).reply),
            "Unknown template 'user:a/b'");
  EXPECT_EQ(error_of(create(t, {{"name", "n"}, {"path", (where / "C").string()}, {"template", "user:x"}}).reply),
            "Template 'x' not found");

  // The open project is still the first one.
  auto root = current_root(t.app.scope);
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, fs::canonical(where / "empty"));
}

// The data folder is replaced by a regular file, so no templates folder can exist under it.
TEST(CreateProject, UserTemplatesNeedTheTemplatesFolder) {
  TestApp t;
  TempDir where;
  fs::remove_all(t.data_dir());
  write_text(t.data_dir(), "a file where the data folder should be");
  EXPECT_EQ(error_of(create(t, {{"name", "n"}, {"path", (where / "p").string()}, {"template", "user:x"}}).reply),
            "The user templates folder is not available");
}

// Placeholders are replaced in .tex and .sty files only. A .txt file and a .tex file whose bytes
// are not valid UTF-8 are copied unchanged. Binary files are copied byte for byte. `main.log` and
// `template.json` do not reach the project, and the database records the template's main file.
TEST(CreateProject, FromAUserTemplateRendersTexSourcesAndCopiesTheRest) {
  TestApp t;
  const fs::path dir = t.data_dir() / "templates" / "Thesis";
  write_text(dir / "thesis.tex", "% !TEX program = {{ENGINE}}\n{{LANGUAGE_SETUP}}\n\\input{body}\n");
  write_text(dir / "style.sty", "% {{ENGINE}}\n");
  write_text(dir / "notes.txt", "{{ENGINE}} stays");
  write_text(dir / "latin1.tex", "{{ENGINE}} caf\xE9");
  // The explicit length keeps the bytes after the embedded NUL, which a plain C-string constructor
  // would drop.
  write_text(dir / "img/logo.png", std::string("\x89PNG\r\n\x1A\n\0{{ENGINE}}", 16));
  write_text(dir / "main.log", "build output");
  write_text(dir / "template.json", R"({"mainFile":"thesis.tex","languages":["fr"],"requiredLanguages":["ar"]})");

  TempDir where;
  const fs::path path = where / "new";
  const Created c = create(t, {{"name", "Thesis"}, {"path", path.string()}, {"template", "user:Thesis"}});
  ASSERT_TRUE(c.reply.ok) << c.reply.body;
  EXPECT_EQ(c.project["mainFile"], "thesis.tex");
  const std::string main = read_text(path / "thesis.tex");
  EXPECT_TRUE(main.starts_with("% !TEX program = xelatex\n% Languages: XeLaTeX + polyglossia"));
  EXPECT_NE(main.find("\\setmainlanguage{french}\n\\setotherlanguages{arabic}\n"), std::string::npos);
  EXPECT_EQ(read_text(path / "style.sty"), "% xelatex\n");
  EXPECT_EQ(read_text(path / "notes.txt"), "{{ENGINE}} stays");
  EXPECT_EQ(read_text(path / "latin1.tex"), "{{ENGINE}} caf\xE9");
  EXPECT_EQ(read_text(path / "img/logo.png"), read_text(dir / "img/logo.png"));
  EXPECT_FALSE(fs::exists(path / "main.log"));
  EXPECT_FALSE(fs::exists(path / "template.json"));
  EXPECT_EQ(db_text(t, "SELECT main_file FROM projects"), "thesis.tex");
}

// A folder put into the templates folder by hand is held to the bounds that adding a template
// applies: past them it is refused before a byte of it is read or copied. The creations run where
// memory ends a little above what the test uses, so reading one of the sparse 1 GB files would
// fail with "out of memory".
TEST(CreateProject, AHandMadeTemplatePastTheBoundsIsRefusedBeforeCopying) {
  TestApp t;
  const fs::path templates = t.data_dir() / "templates";
  write_text(templates / "Recordings" / "main.tex", "\\documentclass{article}");
  for (const char* name : {"video-1.bin", "data/video-2.bin"}) {
    write_text(templates / "Recordings" / name, "");
    // `1ull << 30` bytes is 1 GiB per file, grown sparsely. The two files far exceed the 100 MB
    // bound without using real disk.
    fs::resize_file(templates / "Recordings" / name, 1ull << 30);
  }
  write_text(templates / "Crowded" / "main.tex", "x");
  // `main.tex` plus 1000 files makes 1001 files. `i / 100` spreads them over part-0 to part-9, 100
  // per folder.
  for (int i = 0; i < 1000; ++i) write_text(templates / "Crowded" / ("part-" + std::to_string(i / 100)) / (std::to_string(i) + ".tex"), "x");
  TempDir where;
  struct Case {
    std::string id;
    std::string expected;
  };
  const Case cases[] = {
      {"user:Recordings", "The template 'Recordings' holds more than 100 MB, too much to copy into a project"},
      {"user:Crowded", "The template 'Crowded' holds more than 1000 files, too many to copy into a project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const fs::path path = where / c.id.substr(5);
    CreateProjectOptions options{"n", path.string(), c.id, std::nullopt, {}};
    // The direct call runs with 160 MiB (`160 << 20`) of headroom. It returns 0 for the expected
    // refusal, 1 for any other answer and 2 when an allocation fails.
    const int outcome = run_with_memory_headroom(std::size_t{160} << 20, [&] {
      try {
        auto created = create_project(t.app.app, t.app.scope, *t.app.db, options);
        return !created && created.error() == c.expected ? 0 : 1;
      } catch (const std::bad_alloc&) {
        return 2;
      }
    });
    EXPECT_EQ(outcome, 0) << "1: a wrong answer, 2: out of memory, below 0: ended by a signal";
    // The same refusal comes through the command, and the target folder stays empty.
    EXPECT_EQ(error_of(create(t, {{"name", "n"}, {"path", path.string()}, {"template", c.id}}).reply), c.expected);
    EXPECT_TRUE(fs::is_empty(path));
  }
  // No refused creation opened a project.
  EXPECT_FALSE(current_root(t.app.scope));
  // One file fewer is a template.
  fs::remove(templates / "Crowded" / "part-0" / "0.tex");
  // With one file removed the template holds exactly 1000 files, which is within the bound. The
  // last file is checked to confirm the whole tree was copied.
  const Created c = create(t, {{"name", "n"}, {"path", (where / "Crowded-2").string()}, {"template", "user:Crowded"}});
  ASSERT_TRUE(c.reply.ok) << c.reply.body;
  EXPECT_EQ(read_text(where / "Crowded-2" / "part-9" / "999.tex"), "x");
}

// Copying a template into a new project holds no thread the file commands wait for: here the
// copy is held in the middle of reading one file until the test has had its answers. The project
// made is the one the template gives, opened once the copy is done.
TEST(CreateProject, FileCommandsAreAnsweredWhileATemplateIsCopiedIntoAProject) {
  // A project is opened first so that the file commands have a root to work on while the new
  // project is being copied.
  TestApp t;
  TempDir where;
  write_text(where / "open" / "main.tex", "main");
  ASSERT_TRUE(call(t.app, "open_project", Json{{"path", (where / "open").string()}}.dump()).ok);
  const fs::path dir = t.data_dir() / "templates" / "Thesis";
  // Three I/O pieces long, so a hold placed after the first piece stops the copy in the middle of
  // this file.
  const std::string bibliography(3 * platform::kFileIoPiece, 'b');
  write_text(dir / "main.tex", "% !TEX program = {{ENGINE}}\n{{LANGUAGE_SETUP}}\n");
  write_text(dir / "refs.bib", bibliography);

  HeldRead hold("refs.bib", platform::kFileIoPiece);
  const Json options{{"name", "New"}, {"path", (where / "new").string()}, {"template", "user:Thesis"}, {"language", "ar"}};
  // While the copy is held, the file commands are answered against the open project. `still_held`
  // confirms their answers came before the copy resumed.
  const AnsweredMeanwhile answered = answered_while_held(t.app, hold, "create_project", Json{{"options", options}}.dump());
  const Json project = value_of(answered.answer);
  EXPECT_EQ(value_of(answered.exists), true);
  EXPECT_EQ(value_of(answered.read)["content"], "main");
  EXPECT_TRUE(answered.saved.ok) << answered.saved.body;
  EXPECT_TRUE(answered.still_held);
  EXPECT_EQ(read_text(where / "open" / "main.tex"), "saved");
  EXPECT_EQ(project["mainFile"], "main.tex");
  EXPECT_EQ(read_text(where / "new" / "refs.bib"), bibliography);
  EXPECT_TRUE(read_text(where / "new" / "main.tex").starts_with("% !TEX program = xelatex\n"));
  auto root = current_root(t.app.scope);
  ASSERT_TRUE(root);
  // Once the copy finishes, the new project replaces the earlier one as the open root.
  EXPECT_EQ(*root, fs::canonical(where / "new"));
}

TEST(CreateProject, MainFileOfAUserTemplate) {
  TestApp t;
  const fs::path templates = t.data_dir() / "templates";
  TempDir where;
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    const char* main_or_error;
    bool ok;
  };
  // A named main file that is missing, outside the project or absolute is ignored, and a top-level
  // .tex file is used instead. a.tex wins although b.tex was written first. An upper-case
  // extension counts as TeX. A .tex file only inside a sub-folder, with no named main file, is an
  // error.
  const Case cases[] = {
      {"named main file that the copy did not produce falls back to the folder's",
       {{"b.tex", "x"}, {"a.tex", "x"}, {"template.json", R"({"mainFile":"missing.tex"})"}}, "a.tex", true},
      {"a main file outside the project is never used",
       {{"z.tex", "x"}, {"template.json", R"({"mainFile":"../../../../../../../etc/hostname"})"}}, "z.tex", true},
      {"an absolute main file is never used",
       {{"y.tex", "x"}, {"template.json", R"({"mainFile":"/etc/hostname"})"}}, "y.tex", true},
      {"a main file in a sub-folder", {{"src/doc.tex", "x"}, {"template.json", R"({"mainFile":"src/doc.tex"})"}},
       "src/doc.tex", true},
      {"an upper-case extension still gives the main file", {{"THESIS.TEX", "x"}}, "THESIS.TEX", true},
      {"only TeX file in a sub-folder", {{"sub/only.tex", "x"}}, "The template contains no .tex file", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own template t<n> and project p<n>; `n` is advanced only after both names
    // are built.
    const std::string name = "t" + std::to_string(n);
    for (const auto& [file, text] : c.files) write_text(templates / name / file, text);
    const fs::path path = where / ("p" + std::to_string(n++));
    const Created created = create(t, {{"name", "n"}, {"path", path.string()}, {"template", "user:" + name}});
    if (c.ok) {
      ASSERT_TRUE(created.reply.ok) << created.reply.body;
      EXPECT_EQ(created.project["mainFile"], c.main_or_error);
    } else {
      EXPECT_EQ(error_of(created.reply), c.main_or_error);
      // A failure over the main file does not undo the copy already made into the project folder.
      EXPECT_TRUE(fs::is_regular_file(path / "sub/only.tex"));  // what was copied stays
    }
  }
}

}  // namespace
}  // namespace vellora::test
