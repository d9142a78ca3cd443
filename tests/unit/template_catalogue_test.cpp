// The catalogue as the interface receives it, project-creation options and template.json reading.
#include <gtest/gtest.h>

#include "lib/templates_json.h"
#include "support/test_app.h"

namespace vellora {
namespace {

using test::call;
using test::error_of;
using test::TestApp;
using test::value_of;

// The whole JSON text is compared, so this pins the order of the keys and of the variants (ar, fr,
// en), not only their values. It also pins that a built-in carries `"builtin":true` and a null
// `"path"`.
TEST(TemplateCatalogue, BuiltinsInCatalogueOrderWithTheirVariantsAndFiles) {
  auto t = builtin_template(*find_builtin("memoire"));
  const std::string expected =
            R"j({"id":"memoire","name":"Master's thesis (mathematics)","description":"Title page with jury, )j"
            R"j(dedication, abstract, chapters in separate files, theorem environments and bibliography.",)j"
            R"j("category":"Theses","builtin":true,"variants":[{"language":"ar","requiredLanguages":["en"]},)j"
            R"j({"language":"fr","requiredLanguages":["en"]},{"language":"en","requiredLanguages":[]}],)j"
            R"j("configurableLanguages":true,"files":["main.tex","titlepage.tex","chapters/introduction.tex",)j"
            R"j("chapters/chapter1.tex","chapters/chapter2.tex","chapters/conclusion.tex"],"path":null})j";
  EXPECT_EQ(to_json_text(template_to_json(t)), expected);

  // The command's list must give the same eleven built-ins in exactly the order of `ids`, each one
  // builtin, configurable and without a path.
  TestApp app;
  Json list = value_of(call(app.app, "list_templates"));
  const char* ids[] = {"blank",     "article",     "report",        "book",    "memoire", "math-article",
                       "exercises", "lesson-plan", "lecture-notes", "defense", "beamer"};
  // This is an ASSERT rather than an EXPECT so that the loop below, which indexes `ids[i]`, never
  // reads past the array when the list has a different length.
  ASSERT_EQ(list.size(), std::size(ids));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]["id"], ids[i]);
    EXPECT_EQ(list[i]["builtin"], true);
    EXPECT_EQ(list[i]["configurableLanguages"], true);
    EXPECT_TRUE(list[i]["path"].is_null());
  }
  // Index 5 is "math-article" in `ids`: its first variant is English, and its Arabic variant
  // requires English.
  EXPECT_EQ(list[5]["variants"][0]["language"], "en");
  EXPECT_EQ(list[5]["variants"][1], Json::parse(R"({"language":"ar","requiredLanguages":["en"]})"));
  // Index 0 is "blank": its first variant has a null language rather than a code.
  EXPECT_TRUE(list[0]["variants"][0]["language"].is_null());
  // Index 7 is "lesson-plan": the description is compared byte for byte, with its non-Latin prefix
  // included.
  EXPECT_EQ(list[7]["description"],
            "مذكرة تقنية: header, lesson info box and a stages / progress / notes / duration table across pages.");
}

// A second write to the same relative path replaces "one" with "two". The first write has to
// create the missing `new/chapters` folders.
TEST(TemplateCatalogue, WriteProjectFileCreatesFoldersAndReplacesContents) {
  test::TempDir dir;
  const auto project = dir / "new";
  ASSERT_TRUE(write_project_file(project, "chapters/chapter1.tex", "one"));
  ASSERT_TRUE(write_project_file(project, "chapters/chapter1.tex", "two"));
  EXPECT_EQ(test::read_text(project / "chapters/chapter1.tex"), "two");

  // When a component of the relative path is an existing regular file, the write fails. The
  // message names that blocking file and appends the OS error text.
  test::write_text(dir / "file", "x");
  auto blocked = write_project_file(dir.path(), "file/inner.tex", "y");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Cannot create '" + (dir / "file").string() + "': Not a directory (os error 20)");
}

// One reader case: the JSON text, and the exact error expected for it.
struct OptionsCase {
  const char* json;
  const char* error;  // empty: accepted
};

TEST(TemplateCatalogue, CreateProjectOptionsReading) {
  // Objects ignore unknown keys such as "x" and allow a repeated language in otherLanguages.
  // Arrays are positional (name, path, template, language, otherLanguages), need at least two
  // elements and take at most five. A language is either a case-sensitive code or a one-key map
  // whose value is null. The object with "template" written first still reports the error for
  // `name`.
  const OptionsCase cases[] = {
      {R"({"name":"n","path":"/p"})", ""},
      {R"({"name":"n","path":"/p","template":null,"language":{"fr":null},"otherLanguages":["ar","ar"],"x":1})", ""},
      {R"(["n","/p"])", ""},
      {R"(["n","/p","beamer","ar",["en"]])", ""},
      {R"({"path":"/p"})", "missing field `name`"},
      {R"({"name":"n"})", "missing field `path`"},
      {R"({"name":1,"path":"/p"})", "invalid type: integer `1`, expected a string"},
      {R"({"template":3,"path":2,"name":1})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"n","path":"/p","language":"de"})", "unknown variant `de`, expected one of `ar`, `fr`, `en`"},
      {R"({"name":"n","path":"/p","language":"AR"})", "unknown variant `AR`, expected one of `ar`, `fr`, `en`"},
      {R"({"name":"n","path":"/p","language":{"fr":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"name":"n","path":"/p","language":{}})", "invalid value: map, expected map with a single key"},
      {R"({"name":"n","path":"/p","language":{"fr":null,"en":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"name":"n","path":"/p","language":2.5})", "invalid type: floating point `2.5`, expected string or map"},
      {R"({"name":"n","path":"/p","otherLanguages":null})", "invalid type: null, expected a sequence"},
      {R"({"name":"n","path":"/p","otherLanguages":["en","xx"]})",
       "unknown variant `xx`, expected one of `ar`, `fr`, `en`"},
      {R"(["n"])", "invalid length 1, expected struct CreateProjectOptions with 5 elements"},
      {R"(["n","/p",null,null,[],6])", "invalid length 6, expected fewer elements in array"},
      {R"("n")", "invalid type: string \"n\", expected struct CreateProjectOptions"},
  };
  // `*c.error == '\0'` tests for an empty expected error. An unexpected acceptance is compared as
  // the word "accepted", so a mismatch shows plainly in the failure.
  for (const auto& c : cases) {
    auto options = create_project_options_from_json(Json::parse(c.json));
    if (*c.error == '\0') EXPECT_TRUE(options) << c.json << ": " << (options ? "" : options.error());
    else EXPECT_EQ(options ? std::string("accepted") : options.error(), c.error) << c.json;
  }
  // An empty name is accepted. A one-key language map becomes the plain language, and an absent
  // template leaves `template_id` empty.
  auto read = create_project_options_from_json(Json::parse(R"({"name":"","path":"/p","language":{"fr":null}})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "");
  EXPECT_EQ(read->language, Language::Fr);
  EXPECT_FALSE(read->template_id);

  // At command level the reader's message is prefixed with the argument and command names. A call
  // with no `options` key gets its own "missing required key" text.
  TestApp app;
  EXPECT_EQ(error_of(call(app.app, "create_project", R"({"options":{"name":"n","path":"/p","language":{}}})")),
            "invalid args `options` for command `create_project`: invalid value: map, expected map with a single key");
  EXPECT_EQ(error_of(call(app.app, "create_project", "{}")),
            "invalid args `options` for command `create_project`: command create_project missing required key options");
}

// Leading spaces, a trailing newline, unknown keys, a null category and a mix of string and
// one-key-map languages are all accepted.
TEST(TemplateCatalogue, TemplateJsonIsReadWholeOrNotAtAll) {
  auto meta = user_template_meta_from_text(
      " {\"name\":\"\",\"languages\":[\"ar\",{\"fr\":null}],\"requiredLanguages\":[\"en\"],\"other\":{\"a\":1},"
      "\"mainFile\":\"main.tex\",\"category\":null}\n");
  ASSERT_TRUE(meta) << meta.error();
  EXPECT_EQ(meta->name, "");
  EXPECT_FALSE(meta->category);
  EXPECT_EQ(meta->languages, (std::vector<Language>{Language::Ar, Language::Fr}));
  EXPECT_EQ(meta->mainFile, "main.tex");
  // The array form needs all six positions; the five-element array below is refused.
  EXPECT_TRUE(user_template_meta_from_text(R"(["n",null,null,["en"],[],null])"));

  // Each of these is refused as a whole rather than partly read. The list covers leading bytes
  // before the object, a duplicate key, null languages, a wrong type, an unknown language, a
  // trailing comma, text after the value, a short array and a bare string.
  for (const char* invalid : {"\xEF\xBB\xBF{}", R"({"name":"a","name":"b"})", R"({"languages":null})",
                              R"({"name":1})", R"({"languages":["de"]})", R"({"name":"a",})", R"({} x)",
                              R"(["n",null,null,[],[]])", R"("text")"})
    EXPECT_FALSE(user_template_meta_from_text(invalid)) << invalid;
}

}  // namespace
}  // namespace vellora
