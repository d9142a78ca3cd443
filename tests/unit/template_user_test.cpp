// The user templates folder: README, listing, template.json, adding and deleting templates.
#include <glib.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include "commands/templates.h"
#include "lib/templates_json.h"
#include "platform/file_faults.h"
#include "support/memory_limit.h"
#include "support/test_app.h"
#include "support/unprivileged.h"
#include "unit/held_read.h"

namespace vellora::test {
namespace {

// Every path this file checks or writes by hand goes through this helper, so it must name the same
// folder that get_templates_dir answers with: the "templates" folder inside the app's data folder.
fs::path templates_dir(const TestApp& t) { return t.data_dir() / "templates"; }

// The user templates of a listing (everything after the eleven built-ins).
Json user_templates(TestApp& t) {
  // The listing puts the eleven built-ins first, so every entry from index 11 on is a user
  // template. For example, a listing of 13 gives entries 11 and 12, and a listing of 11 or fewer
  // gives an empty array.
  Json list = value_of(call(t.app, "list_templates"));
  Json users = Json::array();
  for (size_t i = 11; i < list.size(); ++i) users.push_back(list[i]);
  return users;
}

TEST(UserTemplates, FolderAndReadmeAreMadeWhenMissingAndLeftAloneOtherwise) {
  TestApp t;
  // Asking for the folder is what creates the folder and its README here; the answer must be
  // exactly the templates_dir path.
  const Json answered = value_of(call(t.app, "get_templates_dir"));
  EXPECT_EQ(answered, templates_dir(t).string());
  const fs::path readme = templates_dir(t) / "README.txt";
  const std::string text = read_text(readme);
  // The README is checked by its opening, two lines from its middle and its closing, rather than
  // compared whole.
  EXPECT_TRUE(text.starts_with("Vellora — My templates / قوالبي\n====================================\n\n"));
  EXPECT_NE(text.find("  \"languages\": [\"ar\"],            // main languages the template is written in (ar, fr, en)\n"),
            std::string::npos);
  EXPECT_NE(text.find("  {{THEOREMS:section}}  theorem, lemma, definition … named in the main language "
                      "({{THEOREMS:chapter}} for reports)\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("الإنجليزية) حسب اختيارك عند إنشاء المشروع.\n"));
  // The README must use LF line ends only, with no carriage return anywhere in it.
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // A README the user has edited is not rewritten by a later listing.
  write_text(readme, "my notes");
  value_of(call(t.app, "list_templates"));
  EXPECT_EQ(read_text(readme), "my notes");
  // Once the README is removed, the next get_templates_dir writes it again, identical to the text
  // first written.
  fs::remove(readme);
  value_of(call(t.app, "get_templates_dir"));
  EXPECT_EQ(read_text(readme), text);
}

TEST(UserTemplates, WithoutATemplatesFolderOnlyTheBuiltinsAreListed) {
  TestApp t;
  // A plain file where the data folder belongs makes creating the templates folder fail. The
  // listing still answers with the eleven built-ins, while get_templates_dir reports the system's
  // error.
  fs::remove_all(t.data_dir());
  write_text(t.data_dir(), "a file where the data folder should be");
  Json list = value_of(call(t.app, "list_templates"));
  EXPECT_EQ(list.size(), 11u);
  EXPECT_EQ(error_of(call(t.app, "get_templates_dir")),
            "Cannot create '" + templates_dir(t).string() + "': Not a directory (os error 20)");
}

TEST(UserTemplates, HandMadeFoldersAreListedByTheirFilesAndMetadata) {
  TestApp t;
  value_of(call(t.app, "get_templates_dir"));
  const fs::path dir = templates_dir(t);
  // This folder has no .tex file, only a .sty and a .txt, so it is left out of the listing.
  write_text(dir / "only-sty" / "style.sty", "{{LANGUAGE_SETUP}}");
  write_text(dir / "only-sty" / "notes.txt", "x");
  // A mixed-case extension still counts as a .tex source, so this folder is listed.
  write_text(dir / "b-upper" / "Main.TeX", "\\documentclass{article}");
  write_text(dir / "A-setup" / "doc.tex", "x");
  write_text(dir / "A-setup" / "style.sty", "{{LANGUAGE_SETUP}}");
  // The languages and requiredLanguages keys shape the variants checked below; the unknown key is
  // ignored rather than refusing the file.
  write_text(dir / "A-setup" / "template.json",
             R"({"languages":["ar","fr"],"requiredLanguages":["en"],"description":"d","unknown":1})");
  write_text(dir / "dup" / "a.tex", "x");
  // A template.json with a repeated key is ignored as a whole, so the name falls back to the
  // folder's name.
  write_text(dir / "dup" / "template.json", R"({"name":"x","name":"y","category":"C"})");
  write_text(dir / "bom" / "a.tex", "x");
  // A byte-order mark before the JSON also makes the metadata ignored.
  write_text(dir / "bom" / "template.json", "\xEF\xBB\xBF{\"name\":\"x\"}");
  write_text(dir / "empty-name" / "a.tex", "x");
  write_text(dir / "empty-name" / "template.json", R"({"name":""})");
  // A file lying directly in the templates folder is not a template, and the symlink to A-setup
  // below is not listed either.
  write_text(dir / "loose.tex", "a file in the templates folder is not a template");
  fs::create_symlink(dir / "A-setup", dir / "linked");

  const Json users = user_templates(t);
  std::vector<std::string> ids;
  for (const auto& u : users) ids.push_back(u["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"user:A-setup", "user:b-upper", "user:bom", "user:dup", "user:empty-name"}));

  const Json& a = users[0];
  EXPECT_EQ(a["name"], "A-setup");
  EXPECT_EQ(a["description"], "d");
  EXPECT_EQ(a["category"], "My templates");
  EXPECT_EQ(a["builtin"], false);
  EXPECT_EQ(a["configurableLanguages"], true);  // the .sty holds the placeholder
  // Each listed language becomes one variant, and every variant carries the same
  // requiredLanguages.
  EXPECT_EQ(a["variants"], Json::parse(R"([{"language":"ar","requiredLanguages":["en"]},
                                           {"language":"fr","requiredLanguages":["en"]}])"));
  // The template's own template.json is not among its files.
  EXPECT_EQ(a["files"], Json::parse(R"(["doc.tex","style.sty"])"));
  EXPECT_EQ(a["path"], (dir / "A-setup").string());

  EXPECT_EQ(users[1]["configurableLanguages"], false);
  // With no metadata there is one variant whose language is null and which requires nothing.
  EXPECT_EQ(users[1]["variants"], Json::parse(R"([{"language":null,"requiredLanguages":[]}])"));
  for (const Json* ignored : {&users[2], &users[3]}) {  // byte-order mark, repeated key
    // The fallback name is the id without its five-character "user:" prefix, for example
    // "user:bom" gives "bom".
    EXPECT_EQ((*ignored)["name"], std::string((*ignored)["id"]).substr(5));
    EXPECT_EQ((*ignored)["category"], "My templates");
  }
  // An explicit empty name is kept as it is, not replaced by the folder name.
  EXPECT_EQ(users[4]["name"], "");
}

TEST(UserTemplates, CollectedFilesLeaveOutBuildOutputsAndFollowPathOrder) {
  TempDir dir;
  // The list mixes sources with build outputs (.AUX, .log, .synctex.gz, .run.xml, .fdb_latexmk),
  // Template.JSON and preview.png. All of those are dropped whatever their letter case, as the
  // expected names below show.
  for (const char* name : {"main.tex", "Z.tex", "chapters.tex", "chapters/intro.tex", "refs.bib", "main.AUX",
                           "main.log", "main.synctex.gz", "fig/plot.pdf", "Template.JSON", "preview.png",
                           ".gitignore", "x.run.xml", "a.fdb_latexmk", "deep/er/file.sty"})
    write_text(dir / name, "x");
  // The symlinked file is left out even though it points at a kept file.
  fs::create_symlink(dir / "main.tex", dir / "link.tex");
  auto files = collect_template_files(dir.path());
  ASSERT_TRUE(files);
  std::vector<std::string> names;
  for (const auto& f : *files) names.push_back(to_forward_slashes(f));
  // Order is by path components, not by whole string. "chapters/intro.tex" comes before
  // "chapters.tex" because "chapters" sorts before "chapters.tex", although '.' sorts before '/'
  // byte-wise. "Z.tex" comes before "chapters" because upper case sorts first.
  EXPECT_EQ(names, (std::vector<std::string>{".gitignore", "Z.tex", "chapters/intro.tex", "chapters.tex",
                                             "deep/er/file.sty", "fig/plot.pdf", "main.tex", "refs.bib"}));

  EXPECT_TRUE(is_tex_source("a/b.TeX"));
  EXPECT_TRUE(is_tex_source("x.CLS"));
  // A name that is only an extension has no stem and is no source. A name with a further extension
  // after .tex is not a source either.
  EXPECT_FALSE(is_tex_source(".tex"));
  EXPECT_FALSE(is_tex_source("notes.tex.bak"));
  EXPECT_FALSE(is_tex_source(".."));
  // has_tex_extension is narrower than is_tex_source: .tex in any case counts, but .sty does not.
  EXPECT_TRUE(has_tex_extension("THESIS.TEX"));
  EXPECT_FALSE(has_tex_extension("style.sty"));
}

using UserTemplatesUnprivileged = Unprivileged<>;

TEST_F(UserTemplatesUnprivileged, UnreadableSubfolderHidesTheTemplateAndRefusesTheAdd) {
  TestApp t;
  value_of(call(t.app, "get_templates_dir"));
  write_text(templates_dir(t) / "locked" / "main.tex", "x");
  write_text(templates_dir(t) / "locked" / "sub" / "a.tex", "x");
  // A single unreadable subfolder hides the whole template, rather than listing it with the files
  // that could be read.
  fs::permissions(templates_dir(t) / "locked" / "sub", fs::perms::none);
  EXPECT_EQ(user_templates(t).size(), 0u);
  TempDir source;
  write_text(source / "main.tex", "x");
  write_text(source / "sub" / "a.tex", "x");
  fs::permissions(source / "sub", fs::perms::none);
  // The add reports the path of the unreadable subfolder itself, not the source folder.
  EXPECT_EQ(error_of(call(t.app, "add_user_template", Json{{"source", source.path().string()}}.dump())),
            "Cannot read '" + (source / "sub").string() + "': Permission denied (os error 13)");
  // Permissions are given back so both temporary folders can be removed afterwards.
  fs::permissions(source / "sub", fs::perms::owner_all);
  fs::permissions(templates_dir(t) / "locked" / "sub", fs::perms::owner_all);
}

TEST(UserTemplates, AddingCopiesTheSourcesAndWritesTemplateJson) {
  TestApp t;
  TempDir outside;
  const fs::path source = outside / "Thesis";
  for (const char* name : {"main.tex", "refs.bib", "main.aux", "main.log", "main.synctex.gz", "figures/plot.pdf",
                           "template.json", "preview.png", ".gitignore"})
    write_text(source / name, std::string("content of ") + name);

  const Json added = value_of(call(t.app, "add_user_template", Json{{"source", source.string()}}.dump()));
  const fs::path copy = templates_dir(t) / "Thesis";
  EXPECT_EQ(added["id"], "user:Thesis");
  EXPECT_EQ(added["name"], "Thesis");
  EXPECT_EQ(added["category"], "My templates");
  EXPECT_EQ(added["variants"], Json::parse(R"([{"language":null,"requiredLanguages":[]}])"));
  // Build outputs, the source's own template.json and preview.png are not copied. What remains is
  // listed in path order.
  EXPECT_EQ(added["files"], Json::parse(R"([".gitignore","figures/plot.pdf","main.tex","refs.bib"])"));
  // The written metadata has two-space indentation, keys in the order mainFile then name, and no
  // trailing newline.
  EXPECT_EQ(read_text(copy / "template.json"), "{\n  \"mainFile\": \"main.tex\",\n  \"name\": \"Thesis\"\n}");
  EXPECT_EQ(read_text(copy / "figures/plot.pdf"), "content of figures/plot.pdf");
  EXPECT_FALSE(fs::exists(copy / "main.aux"));
  EXPECT_FALSE(fs::exists(copy / "preview.png"));

  // Adding the same source again does not overwrite the first copy: a free folder name gets "
  // (2)", then " (3)".
  EXPECT_EQ(value_of(call(t.app, "add_user_template", Json{{"source", source.string()}}.dump()))["id"],
            "user:Thesis (2)");
  // A null name acts like no name at all. Only the folder takes the suffix, while the recorded
  // name stays "Thesis".
  EXPECT_EQ(value_of(call(t.app, "add_user_template", Json{{"source", source.string()}, {"name", nullptr}}.dump()))["id"],
            "user:Thesis (3)");
  EXPECT_EQ(read_text(templates_dir(t) / "Thesis (3)" / "template.json"),
            "{\n  \"mainFile\": \"main.tex\",\n  \"name\": \"Thesis\"\n}");
}

// The walk stops as soon as it has found one file more than it may keep.
TEST(UserTemplates, CollectingStopsOneFileAfterTheBound) {
  TempDir dir;
  // Of these five files main.aux is a build output, so at most four can ever be returned.
  for (const char* name : {"a.tex", "b/c.tex", "b/d/e.tex", "f.bib", "main.aux"}) write_text(dir / name, "x");
  for (std::size_t bound : {0u, 1u, 3u, 4u, 5u}) {
    auto files = collect_template_files(dir.path(), bound);
    ASSERT_TRUE(files);
    // The result is one more than the bound, capped at the four real files. Bound 0 gives 1, bound
    // 3 gives 4, bound 4 gives min(5, 4) = 4, and bound 5 gives 4.
    EXPECT_EQ(files->size(), std::min<std::size_t>(bound + 1, 4)) << bound;
  }
}

// A folder beyond the limits is refused before anything is copied, and without reading its files:
// the additions run where memory ends a little above what the test uses, so that reading one of
// the sparse 3 GB files would fail with "out of memory".
TEST(UserTemplates, AddingRefusesFoldersBeyondTheLimitsBeforeWritingAnything) {
  TestApp t;
  value_of(call(t.app, "get_templates_dir"));
  TempDir outside;
  const fs::path huge = outside / "huge";
  write_text(huge / "main.tex", "x");
  for (const char* name : {"video-1.bin", "data/video-2.bin"}) {
    write_text(huge / name, "");
    // Resizing makes sparse 3 GiB files (3 << 30 bytes) without writing their data, so only their
    // sizes can be checked cheaply.
    fs::resize_file(huge / name, 3ull << 30);
  }
  const fs::path just_over = outside / "just-over";
  write_text(just_over / "main.tex", "x");
  write_text(just_over / "figure.png", "");
  // The figure alone equals kTemplateSizeLimit, and main.tex's single byte takes the total one
  // byte past it.
  fs::resize_file(just_over / "figure.png", kTemplateSizeLimit);
  const fs::path crowded = outside / "crowded";
  write_text(crowded / "main.tex", "x");
  // i / 100 spreads the 1000 files over part-0 to part-9. Together with main.tex that makes 1001
  // files, one over the file limit.
  for (int i = 0; i < 1000; ++i) write_text(crowded / ("part-" + std::to_string(i / 100)) / (std::to_string(i) + ".tex"), "x");

  struct Case {
    fs::path source;
    std::string expected;
  };
  const Case cases[] = {
      {huge, "The folder holds more than 100 MB, too much for a template"},
      {just_over, "The folder holds more than 100 MB, too much for a template"},
      {crowded, "The folder holds more than 1000 files, too many for a template"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.filename().string());
    // Memory is capped at 160 MiB (160 << 20) above current use. The call is made directly so that
    // a std::bad_alloc can be caught and told apart from a wrong refusal.
    const int outcome = run_with_memory_headroom(std::size_t{160} << 20, [&] {
      try {
        auto added = add_user_template(t.app.app, c.source.string(), std::nullopt);
        // Success means a refusal carrying exactly the expected message; any added template or
        // other error counts as wrong.
        return !added && added.error() == c.expected ? 0 : 1;
      } catch (const std::bad_alloc&) {
        return 2;
      }
    });
    EXPECT_EQ(outcome, 0) << "1: a wrong answer, 2: out of memory, below 0: ended by a signal";
    std::vector<std::string> names;
    // After each refusal the templates folder still holds only the README, so nothing was copied
    // before the limit was found.
    for (const auto& entry : fs::directory_iterator(templates_dir(t))) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"README.txt"});
  }
  // Through the command too; one file fewer is a template.
  EXPECT_EQ(error_of(call(t.app, "add_user_template", Json{{"source", crowded.string()}}.dump())),
            "The folder holds more than 1000 files, too many for a template");
  // Removing one file leaves 999 parts plus main.tex, which is exactly 1000. That is at the limit,
  // not past it, so the add succeeds.
  fs::remove(crowded / "part-0" / "0.tex");
  const Json added = value_of(call(t.app, "add_user_template", Json{{"source", crowded.string()}}.dump()));
  EXPECT_EQ(added["files"].size(), 1000u);
  EXPECT_EQ(read_text(templates_dir(t) / "crowded" / "part-9" / "999.tex"), "x");
}

// While a template's files are being copied, the file commands are answered: the copy holds no
// thread they wait for. Here the copy is held in the middle of reading one file until the test
// has had its answers.
TEST(UserTemplates, FileCommandsAreAnsweredWhileATemplateIsCopied) {
  TestApp t;
  TempDir outside;
  write_text(outside / "project" / "main.tex", "main");
  ASSERT_TRUE(call(t.app, "open_project", Json{{"path", (outside / "project").string()}}.dump()).ok);
  write_text(outside / "Thesis" / "main.tex", "\\documentclass{article}");
  // The file is three I/O pieces long, so a read at offset kFileIoPiece falls in its middle.
  write_text(outside / "Thesis" / "held.bib", std::string(3 * platform::kFileIoPiece, 'b'));

  // The copy waits in the middle of held.bib until `let_go`.
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false, let_go = false;
  } hold;
  platform::ScopedFileFaults holding([&hold](const platform::FileCallSite& site) -> std::optional<platform::SimulatedFault> {
    // Every other file call passes straight through. Only the read of held.bib at one piece's
    // offset is held.
    if (site.call != platform::FileCall::Read || site.name != "held.bib" || site.offset != platform::kFileIoPiece)
      return std::nullopt;
    // The hook flags that it was reached, then blocks until let_go. Returning nullopt injects no
    // fault, so the read then goes on normally.
    std::unique_lock lock(hold.mutex);
    hold.reached = true;
    hold.changed.notify_all();
    hold.changed.wait(lock, [&] { return hold.let_go; });
    return std::nullopt;
  });

  std::promise<Reply> added;
  auto answer = added.get_future();
  // The add is dispatched without waiting; its reply fulfils the promise from whichever thread
  // answers it.
  ASSERT_TRUE(dispatch_command(t.app, make_request("add_user_template",
                                                   Json{{"source", (outside / "Thesis").string()}}.dump(), false,
                                                   [&added](Reply reply) { added.set_value(std::move(reply)); })));
  {
    // File commands are sent only once the copy is known to be blocked inside the hook.
    std::unique_lock lock(hold.mutex);
    hold.changed.wait(lock, [&] { return hold.reached; });
  }
  // Each of these would wait for the copy if it held their thread: a generous bound ends the wait.
  const auto bound = std::chrono::seconds(120);
  const Reply exists = call(t.app, "file_exists", Json{{"path", "main.tex"}}.dump(), bound);
  const Reply read = call(t.app, "read_file", Json{{"path", "main.tex"}}.dump(), bound);
  const Reply saved = call(t.app, "write_file", Json{{"path", "main.tex"}, {"content", "saved"}}.dump(), bound);
  // A zero-length wait shows the add had still not replied after all three commands were answered,
  // so they were answered during the copy.
  const bool still_copying = answer.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
  {
    // let_go is set under the mutex, so the hook's predicate wait cannot miss the change.
    std::lock_guard lock(hold.mutex);
    hold.let_go = true;
    hold.changed.notify_all();
  }
  // get() waits until the released copy finishes and replies.
  const Reply template_added = answer.get();

  EXPECT_EQ(value_of(exists), true);
  EXPECT_EQ(value_of(read)["content"], "main");
  EXPECT_TRUE(saved.ok) << saved.body;
  EXPECT_TRUE(still_copying);
  EXPECT_EQ(value_of(template_added)["files"], Json::parse(R"(["held.bib","main.tex"])"));
  // Holding the read mid-file does not cut the copy short: all three pieces arrive.
  EXPECT_EQ(read_text(templates_dir(t) / "Thesis" / "held.bib"), std::string(3 * platform::kFileIoPiece, 'b'));
}

// A folder put into the templates folder by hand is listed without reading its files when it is
// past the bounds that adding one applies (it is refused when a project is made from it); one
// within them is read as before. The listing runs where memory ends a little above what the test
// uses, so reading the sparse 1 GB style file would fail with "out of memory".
TEST(UserTemplates, HandMadeFoldersPastTheBoundsAreListedWithoutReadingThem) {
  TestApp t;
  const fs::path templates = templates_dir(t);
  write_text(templates / "Huge" / "main.tex", "{{LANGUAGE_SETUP}}");
  write_text(templates / "Huge" / "huge.sty", "{{LANGUAGE_SETUP}}");
  // A sparse 1 GiB style file is made; it holds the placeholder only in its first bytes, which are
  // never read.
  fs::resize_file(templates / "Huge" / "huge.sty", 1ull << 30);
  // Because of <=, this writes 1001 part files, plus main.tex below, well past the file bound.
  for (int i = 0; i <= 1000; ++i) write_text(templates / "Crowded" / ("part-" + std::to_string(i / 100)) / (std::to_string(i) + ".tex"), "{{LANGUAGE_SETUP}}");
  write_text(templates / "Crowded" / "main.tex", "{{LANGUAGE_SETUP}}");
  write_text(templates / "Fine" / "main.tex", "{{LANGUAGE_SETUP}}");
  write_text(templates / "Fine" / "class.cls", std::string(3 * platform::kFileIoPiece, 'c'));

  struct Expected {
    std::string id;
    bool configurable;
    std::size_t files;
  };
  // Entries are in folder-name order. Crowded lists kTemplateFileLimit files because collection
  // stops at the bound. Crowded and Huge are not read, so they are not configurable even though
  // every file holds the placeholder. Fine is read whole and is.
  const Expected expected[] = {{"user:Crowded", false, kTemplateFileLimit}, {"user:Fine", true, 2}, {"user:Huge", false, 2}};
  const int outcome = run_with_memory_headroom(std::size_t{160} << 20, [&] {
    try {
      const auto list = all_templates(templates);
      // Eleven built-ins come first, followed by the three hand-made folders.
      if (list.size() != 11 + std::size(expected)) return 1;
      for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Template& listed = list[11 + i];
        if (listed.id != expected[i].id || listed.configurableLanguages != expected[i].configurable ||
            listed.files.size() != expected[i].files)
          return 1;
      }
      return 0;
    } catch (const std::bad_alloc&) {
      return 2;
    }
  });
  EXPECT_EQ(outcome, 0) << "1: a wrong answer, 2: out of memory, below 0: ended by a signal";
}

// Listing the templates reads the hand-made ones: that holds no thread the file commands wait
// for. Here the listing is held in the middle of reading a class file until the test has had its
// answers.
TEST(UserTemplates, FileCommandsAreAnsweredWhileTheTemplatesAreListed) {
  TestApp t;
  TempDir outside;
  write_text(outside / "project" / "main.tex", "main");
  ASSERT_TRUE(call(t.app, "open_project", Json{{"path", (outside / "project").string()}}.dump()).ok);
  write_text(templates_dir(t) / "Thesis" / "main.tex", "\\documentclass{thesis}");
  // The placeholder sits after three pieces, so seeing it requires reading past the held offset.
  write_text(templates_dir(t) / "Thesis" / "thesis.cls", std::string(3 * platform::kFileIoPiece, 'c') + "{{LANGUAGE_SETUP}}");

  HeldRead hold("thesis.cls", platform::kFileIoPiece);
  // The replies checked below match the copy test's by hand: the three file commands, whether the
  // listing was still held when they were answered, and the listing's own answer.
  const AnsweredMeanwhile answered = answered_while_held(t.app, hold, "list_templates", "{}");
  EXPECT_EQ(value_of(answered.exists), true);
  EXPECT_EQ(value_of(answered.read)["content"], "main");
  EXPECT_TRUE(answered.saved.ok) << answered.saved.body;
  EXPECT_TRUE(answered.still_held);
  const Json list = value_of(answered.answer);
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[11]["id"], "user:Thesis");
  // true shows the class file was read in full once released, up to the placeholder at its end.
  EXPECT_EQ(list[11]["configurableLanguages"], true);
}

TEST(UserTemplates, DisplayNamesBecomeSafeFolderNames) {
  TestApp t;
  TempDir outside;
  write_text(outside / "src" / "main.tex", "x");
  const std::string source = (outside / "src").string();
  struct Case {
    Json name;
    const char* folder;
    const char* display;
  };
  // Spaces around the name are trimmed. '/', ':' and '?' each become one '_' in the folder name,
  // while the displayed name keeps them.
  const Case cases[] = {
      {"  a/b:c?  ", "a_b_c_", "a/b:c?"},
      {"...", "template", "..."},
      {" \t\u3000 ", "src", "src"},
      {"Études\u0085", "Études", "Études"},
      {"x\u0090y", "x_y", "x\u0090y"},
  };
  for (const auto& c : cases) {
    const Json added = value_of(call(t.app, "add_user_template", Json{{"source", source}, {"name", c.name}}.dump()));
    EXPECT_EQ(added["id"], std::string("user:") + c.folder) << c.name;
    EXPECT_EQ(added["name"], c.display) << c.name;
    // Each folder is removed so the next case never meets a like-named folder and gets a " (2)"
    // suffix.
    fs::remove_all(templates_dir(t) / c.folder);
  }
}

TEST(UserTemplates, UpperCaseTexFileIsAcceptedAndBecomesTheMainFile) {
  TestApp t;
  TempDir outside;
  write_text(outside / "upper" / "THESIS.TEX", "x");
  write_text(outside / "styles" / "a.sty", "x");
  const Json added = value_of(call(t.app, "add_user_template", Json{{"source", (outside / "upper").string()}}.dump()));
  // An upper-case .TEX file is accepted and recorded as the main file.
  EXPECT_EQ(added["files"], Json::parse(R"(["THESIS.TEX"])"));
  EXPECT_EQ(read_text(templates_dir(t) / "upper" / "template.json"),
            "{\n  \"mainFile\": \"THESIS.TEX\",\n  \"name\": \"upper\"\n}");
  // A folder with only .sty files is refused.
  EXPECT_EQ(error_of(call(t.app, "add_user_template", Json{{"source", (outside / "styles").string()}}.dump())),
            "The folder contains no .tex file");
}

// A template made from a folder whose root sorts after its chapters and preamble records the
// root, so a project made from it opens (and compiles) the file that the folder opens on.
TEST(UserTemplates, TheRecordedMainFileIsTheFolderRoot) {
  TestApp t;
  TempDir outside;
  const fs::path source = outside / "Report";
  // Appendix and preamble both sort before report.tex and both contain \documentclass, one of them
  // only inside verbatim. The root must still come out as report.tex, which inputs both.
  write_text(source / "appendix.tex", "\\section{Appendix}\n\\begin{verbatim}\n\\documentclass{article}\n\\end{verbatim}\n");
  write_text(source / "preamble.tex", "\\documentclass{report}\n\\usepackage{graphicx}\n");
  write_text(source / "report.tex", "\\input{preamble}\n\\begin{document}\n\\input{appendix}\n\\end{document}\n");
  const Json opened = value_of(call(t.app, "open_project", Json{{"path", source.string()}}.dump()));
  EXPECT_EQ(opened["mainFile"], "report.tex");

  const Json added = value_of(call(t.app, "add_user_template", Json{{"source", source.string()}}.dump()));
  EXPECT_EQ(read_text(templates_dir(t) / "Report" / "template.json"),
            "{\n  \"mainFile\": \"report.tex\",\n  \"name\": \"Report\"\n}");
  TempDir where;
  const Json options{{"name", "r"}, {"path", (where / "r").string()}, {"template", added["id"]}};
  // A project made from the template opens the same root that opening the source folder chose.
  const Json created = value_of(call(t.app, "create_project", Json{{"options", options}}.dump()));
  EXPECT_EQ(created["mainFile"], "report.tex");
}

TEST(UserTemplates, AddingRefusesFoldersThatAreNotSourcesOutsideTheTemplatesFolder) {
  TestApp t;
  value_of(call(t.app, "get_templates_dir"));
  write_text(templates_dir(t) / "inner" / "main.tex", "x");
  TempDir outside;
  write_text(outside / "file.tex", "x");
  auto add = [&](const fs::path& source) {
    return error_of(call(t.app, "add_user_template", Json{{"source", source.string()}}.dump()));
  };
  // The templates folder, any folder inside it, and the data folder holding it are all refused
  // alike.
  EXPECT_EQ(add(templates_dir(t) / "inner"), "Choose a folder outside the templates folder");
  EXPECT_EQ(add(templates_dir(t)), "Choose a folder outside the templates folder");
  EXPECT_EQ(add(t.data_dir()), "Choose a folder outside the templates folder");
  // A plain file and a missing path get the same "is not a folder" answer.
  EXPECT_EQ(add(outside / "file.tex"), "'" + (outside / "file.tex").string() + "' is not a folder");
  EXPECT_EQ(add(outside / "missing"), "'" + (outside / "missing").string() + "' is not a folder");
  // An empty argument object is refused while parsing arguments, before any folder is looked at.
  EXPECT_EQ(error_of(call(t.app, "add_user_template", "{}")),
            "invalid args `source` for command `add_user_template`: command add_user_template missing required key source");
}

TEST(UserTemplates, DeletingMovesTheFolderToTheTrash) {
  TestApp t;
  // GLib reads the data folder (and so the trash's place) once per process.
  if (!fs::path(g_get_user_data_dir()).string().starts_with(t.home.path().string()))
    GTEST_SKIP() << "GLib fixed its data folder earlier in this process; ctest runs each test alone";
  value_of(call(t.app, "get_templates_dir"));
  write_text(templates_dir(t) / "Old one" / "main.tex", "keep me in the trash");
  auto del = [&](const std::string& id) { return call(t.app, "delete_user_template", Json{{"id", id}}.dump()); };

  // Refused as malformed: an empty name, a prefix in the wrong case, a slash, "..", no prefix, an
  // absolute path and a "./" path.
  for (const char* bad : {"user:", "USER:Old one", "user:a/b", "user:..", "Old one", "user:/abs", "user:./x"})
    EXPECT_EQ(error_of(del(bad)), "'" + std::string(bad) + "' is not a user template");
  // A well-formed id whose folder does not exist gets a different answer than a malformed one.
  EXPECT_EQ(error_of(del("user:nothing")), "Template 'nothing' not found");

  // A single trailing slash is accepted and names the same folder.
  EXPECT_TRUE(del("user:Old one/").ok);
  EXPECT_FALSE(fs::exists(templates_dir(t) / "Old one"));
  // The trashed copy is looked for under the Trash/files folder of GLib's data folder, with its
  // name and content kept.
  const fs::path trashed = fs::path(g_get_user_data_dir()) / "Trash" / "files" / "Old one" / "main.tex";
  EXPECT_EQ(read_text(trashed), "keep me in the trash");
  EXPECT_EQ(user_templates(t).size(), 0u);
}

}  // namespace
}  // namespace vellora::test
