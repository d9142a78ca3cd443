// The database set-up and the settings commands, on a real SQLite file.
#include "commands/settings.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

// The exact body get_settings returns when no usable record is stored; cases below compare against
// it byte for byte, so the key order and the absence of spaces matter.
const char* kDefaults =
    R"({"defaultEngine":"xelatex","fontSize":14,"theme":"light","autoCompile":false,"autoSave":true,)"
    R"("showLineNumbers":true,"wordWrap":true,"tabSize":4})";

// Lists the schema as sorted "type:name" strings, skipping names matched by the sqlite_% pattern
// (SQLite's internal objects), so the comparison does not depend on creation order.
std::vector<std::string> schema_objects(sqlite3* db) {
  Statement s(db, "SELECT type || ':' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY 1");
  std::vector<std::string> names;
  while (s.step() == SQLITE_ROW) names.push_back(*s.text(0));
  return names;
}

TEST(Database, SchemaIsCreatedOnceAndKeptOnReopen) {
  EXPECT_EQ(kSchemaSql.size(), 1376u);
  TempDir dir;
  // The two folders above the data folder do not exist yet, so open_database has to create the
  // whole chain.
  const fs::path data = dir / "deep" / "com.corvane.vellora";
  {
    // The connection lives only in this block, so it is closed before the reopen below.
    auto db = open_database(data);
    ASSERT_TRUE(db.ok()) << db.error();
    EXPECT_EQ(schema_objects((*db)->conn),
              (std::vector<std::string>{"index:idx_builds_project", "index:idx_projects_updated", "table:builds",
                                        "table:projects", "table:recent_projects", "table:settings"}));
    // A row written on the first open; counting it after the reopen shows that setting up again
    // keeps existing tables and data.
    Statement insert((*db)->conn, "INSERT INTO settings (key, value, updated_at) VALUES ('app', '{}', 'x')");
    ASSERT_TRUE(insert.run());
    // Foreign keys are enforced on the connection.
    Statement orphan((*db)->conn, "INSERT INTO recent_projects (project_id, opened_at) VALUES ('nope', 'x')");
    EXPECT_FALSE(orphan.run());
    EXPECT_NE(orphan.error().find("FOREIGN KEY"), std::string::npos) << orphan.error();
  }
  // Reopening the same folder must neither fail on the existing schema nor clear the settings
  // table: the count stays 1.
  auto again = open_database(data);
  ASSERT_TRUE(again.ok());
  Statement count((*again)->conn, "SELECT count(*) FROM settings");
  ASSERT_EQ(count.step(), SQLITE_ROW);
  EXPECT_EQ(count.integer(0), 1);
}

TEST(Database, SetupFailuresCarryTheirTexts) {
  TempDir dir;
  // A regular file sits where a folder is needed, so creating the data folder under it fails with
  // the system's "Not a directory" text.
  write_text(dir / "file", "x");
  auto blocked = open_database(dir / "file" / "com.corvane.vellora");
  EXPECT_EQ(blocked.error(), "Failed to create app data directory: Not a directory (os error 20)");

  // The database file the data folder holds is filled with bytes that are not an SQLite file, so
  // opening succeeds but creating tables fails.
  write_text(dir / "data" / "vellora.db", std::string(4096, 'x'));
  auto corrupt = open_database(dir / "data");
  EXPECT_EQ(corrupt.error(), "Failed to create tables: file is not a database");

  // open_database also takes an already failed path result and only prefixes its error.
  EXPECT_EQ(open_database(Result<fs::path>(err("unknown path"))).error(),
            "Failed to get app data directory: unknown path");
}

TEST(Settings, DefaultsRoundTripAndPartialRecords) {
  TestApp t;
  EXPECT_EQ(call(t.app, "get_settings").body, kDefaults);

  struct Case {
    const char* saved;
    const char* read_back;
  };
  // A saved record may be partial, positional (the array gives engine, then font size) or carry
  // unknown keys ("accent" is dropped). Tab sizes 1 and 16 are kept, while 0, 17 and 4294967295
  // read back as 4; a font size of 0 is kept.
  const Case cases[] = {
      {R"({"theme":"dark"})",
       R"({"defaultEngine":"xelatex","fontSize":14,"theme":"dark","autoCompile":false,"autoSave":true,"showLineNumbers":true,"wordWrap":true,"tabSize":4})"},
      {R"(["pdflatex", 12])",
       R"({"defaultEngine":"pdflatex","fontSize":12,"theme":"light","autoCompile":false,"autoSave":true,"showLineNumbers":true,"wordWrap":true,"tabSize":4})"},
      {R"({"fontSize":0,"tabSize":16,"accent":"red","wordWrap":false})",
       R"({"defaultEngine":"xelatex","fontSize":0,"theme":"light","autoCompile":false,"autoSave":true,"showLineNumbers":true,"wordWrap":false,"tabSize":16})"},
      // A tab size the editor cannot use is stored as the default.
      {R"({"tabSize":4294967295,"theme":"dark"})",
       R"({"defaultEngine":"xelatex","fontSize":14,"theme":"dark","autoCompile":false,"autoSave":true,"showLineNumbers":true,"wordWrap":true,"tabSize":4})"},
      {R"({"tabSize":0})", kDefaults},
      {R"({"tabSize":1})",
       R"({"defaultEngine":"xelatex","fontSize":14,"theme":"light","autoCompile":false,"autoSave":true,"showLineNumbers":true,"wordWrap":true,"tabSize":1})"},
      {R"({"tabSize":17})", kDefaults},
      {R"({})", kDefaults},
  };
  for (const auto& c : cases) {
    // Each value is wrapped as the "settings" argument; a successful save answers with the body
    // "null".
    auto saved = call(t.app, "save_settings", std::string(R"({"settings":)") + c.saved + "}");
    ASSERT_EQ(saved.body, "null") << c.saved;
    EXPECT_EQ(call(t.app, "get_settings").body, c.read_back) << c.saved;
  }
  // After eight saves there is still one row, so each save replaces the single record instead of
  // adding one.
  Statement rows(t.app.db->conn, "SELECT count(*), max(updated_at) FROM settings");
  ASSERT_EQ(rows.step(), SQLITE_ROW);
  EXPECT_EQ(rows.integer(0), 1);
  EXPECT_EQ(rows.text(1)->size(), 27u);  // 2026-01-31T09:05:07.250000Z
}

TEST(Settings, InvalidArgumentsAreRefusedAndNothingIsStored) {
  TestApp t;
  ASSERT_TRUE(call(t.app, "save_settings", R"({"settings":{"theme":"dark"}})").ok);
  const std::string prefix = "invalid args `settings` for command `save_settings`: ";
  // Each refused value is reported with the argument and command prefix. The array case has 9
  // elements against the 8 fields of a record.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"fontSize":13.5})", "invalid type: floating point `13.5`, expected u32"},
      {R"({"fontSize":null})", "invalid type: null, expected u32"},
      {R"({"theme":"a","theme":"b"})", "duplicate field `theme`"},
      {R"("dark")", "invalid type: string \"dark\", expected struct Settings"},
      {R"(["a",1,"b",true,true,true,true,4,5])", "invalid length 9, expected fewer elements in array"},
      {R"({"autoSave":1})", "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& [value, cause] : cases) {
    auto reply = call(t.app, "save_settings", std::string(R"({"settings":)") + value + "}");
    EXPECT_EQ(error_of(reply), prefix + cause) << value;
  }
  // An argument object without the "settings" key at all gets its own message under the same
  // prefix.
  EXPECT_EQ(error_of(call(t.app, "save_settings", "{}")),
            "invalid args `settings` for command `save_settings`: command save_settings missing required key settings");
  // The theme saved before the refused calls is still there, so no refused call changed the
  // record.
  EXPECT_EQ(value_of(call(t.app, "get_settings"))["theme"], "dark");
}

TEST(Settings, CorruptStoredValuesReadAsDefaults) {
  TestApp t;
  // Each of these makes the whole stored record unreadable, including a duplicate key with equal
  // values and a second value after the first. Any field that is valid, such as "dark" next to a
  // string tabSize, is lost as well.
  const char* stored[] = {"{}", "[]", R"({"tabSize":"4","theme":"dark"})", R"({"theme":"dark"} {"theme":"x"})",
                          "not json", R"({"theme":"dark","theme":"dark"})"};
  for (const char* value : stored) {
    // Writes straight into the table, past save_settings' checks, replacing the single 'app' row
    // each time.
    Statement put(t.app.db->conn,
                  "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES ('app', ?1, 'x')");
    put.bind(1, value);
    ASSERT_TRUE(put.run());
    EXPECT_EQ(call(t.app, "get_settings").body, kDefaults) << value;
  }
}

// A tab size stored out of range (by an older version) reads as the default; the rest of the
// record stays.
TEST(Settings, StoredTabSizeOutOfRangeReadsAsTheDefault) {
  TestApp t;
  // Unlike a wrong type, an out-of-range tab size only resets that field to 4 and the theme
  // survives. In the array form the eighth element is the tab size.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {R"({"tabSize":1000000000,"theme":"dark"})", 4}, {R"({"tabSize":0,"theme":"dark"})", 4},
      {R"({"tabSize":8,"theme":"dark"})", 8}, {R"(["pdflatex",14,"dark",false,true,true,true,600000000])", 4}};
  for (const auto& [value, tab_size] : cases) {
    Statement put(t.app.db->conn,
                  "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES ('app', ?1, 'x')");
    put.bind(1, value);
    ASSERT_TRUE(put.run());
    const Json read = value_of(call(t.app, "get_settings"));
    EXPECT_EQ(read["tabSize"], tab_size) << value;
    EXPECT_EQ(read["theme"], "dark") << value;
  }
}

TEST(Settings, MissingDatabaseStateIsReported) {
  // A bare AppState has no database registered, so the command fails before reading anything.
  AppState app;
  auto reply = call(app, "get_settings");
  EXPECT_EQ(error_of(reply), "state `DbState` is not managed for input `db` of command `get_settings`");
}

}  // namespace
}  // namespace vellora::test
