// The server commands through the dispatcher, against the stand-in server over real sockets.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <future>

#include "commands/cloud_files.h"
#include "commands/cloud_pull.h"
#include "commands/cloud_sent.h"
#include "modules/base64.h"
#include "platform/file_clock.h"
#include "server/stand_in.h"
#include "support/cloud_test_files.h"
#include "support/test_app.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::error_of;
using test::file_entry;
using test::read_text;
using test::set_mtime;
using test::StandIn;
using test::TempDir;
using test::value_of;
using test::write_text;

class CloudCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new StandIn(); }
  static void TearDownTestSuite() { delete server_; }
  void SetUp() override {
    server_->reset();
    fs::create_directories(root_);
    ASSERT_TRUE(set_root(app_.app.scope, root_.string()).ok());
    root_ = fs::canonical(root_);
  }

  std::string auth() const { return to_json_text(Json{{"url", server_->url()}, {"token", "tok"}}); }
  Reply push(bool force, const std::string& extra = "") {
    return call(app_.app, "cloud_push",
                "{\"auth\":" + auth() + ",\"name\":\"Thesis\",\"force\":" + (force ? "true" : "false") + extra + "}");
  }
  Reply pull() { return call(app_.app, "cloud_pull_current", "{\"auth\":" + auth() + "}"); }
  Reply download(const std::string& id, const std::optional<fs::path>& parent) {
    Json args = {{"auth", parse_json(auth())->value}, {"id", id}};
    if (parent) args["parentDir"] = parent->string();
    return call(app_.app, "cloud_download", to_json_text(args));
  }
  Json last_request() {
    Json log = server_->requests();
    return log.empty() ? Json() : log.back();
  }

  static StandIn* server_;
  test::TestApp app_;
  TempDir folder_;
  fs::path root_ = folder_ / "project";
};
StandIn* CloudCommands::server_ = nullptr;

TEST_F(CloudCommands, ListAndDeletePassTheServerOn) {
  server_->seed_project({{"id", "p1"}, {"name", "One"}, {"updated_at", 5}, {"files", {file_entry("a.tex", "abc")}}});
  Json list = value_of(call(app_.app, "cloud_list", "{\"auth\":" + auth() + "}"));
  EXPECT_EQ(list, Json::parse(R"([{"file_count":1,"id":"p1","name":"One","size":3,"updated_at":5}])"));
  EXPECT_EQ(call(app_.app, "cloud_delete", "{\"auth\":" + auth() + ",\"id\":\"p1\"}").body, "null");
  server_->script({{"method", "DELETE"}, {"path", "/v1/projects/p2"}, {"status", 204}, {"body", ""}});
  EXPECT_EQ(call(app_.app, "cloud_delete", "{\"auth\":" + auth() + ",\"id\":\"p2\"}").body, "null");
  EXPECT_EQ(error_of(call(app_.app, "cloud_delete", "{\"auth\":" + auth() + ",\"id\":\"p1\"}")),
            "Server error 404: not found");
}

// A deletion is done only when the server says so: "no content", or its record of the deletion
// naming the project. Any other 200 (a proxy's page, an empty answer) deleted nothing.
TEST_F(CloudCommands, DeletionNeedsTheServersWordForIt) {
  struct Case {
    int status;
    std::string body;
    std::string answer;  // the command's answer body, or the error
  };
  const std::string unexpected = "Unexpected server reply";
  const std::vector<Case> cases = {
      {200, R"({"deleted":"p1"})", "null"},
      {202, R"({"deleted":"p1","at":5})", "null"},
      {204, "", "null"},
      {200, "<html><body>Welcome to the hotel network</body></html>", unexpected},
      {200, "null", unexpected},
      {200, "{}", unexpected},
      {200, "5", unexpected},
      {200, "", unexpected},
      {200, R"({"deleted":"p2"})", unexpected},
      {200, R"({"deleted":true})", unexpected},
      {200, R"(["p1"])", unexpected},
      {200, R"({"deleted":"p1","deleted":"p1"})", unexpected},
      {404, R"({"error":"not found"})", "Server error 404: not found"},
  };
  for (const auto& c : cases) {
    server_->script({{"method", "DELETE"}, {"path", "/v1/projects/p1"}, {"status", c.status}, {"body", c.body}});
    Reply reply = call(app_.app, "cloud_delete", "{\"auth\":" + auth() + ",\"id\":\"p1\"}");
    EXPECT_EQ(reply.ok ? reply.body : error_of(reply), c.answer) << c.status << " " << c.body;
  }
}

TEST_F(CloudCommands, FirstPushCreatesTheLinkAndLaterPushesBuildOnIt) {
  write_text(root_ / "main.tex", "\\documentclass{article}");
  write_text(root_ / "main.aux", "skip");
  const std::int64_t before = now_millis();
  Json first = value_of(push(false, ",\"mainFile\":\"main.tex\""));
  const std::int64_t after = now_millis();
  EXPECT_EQ(first["status"], "ok");
  EXPECT_TRUE(first["current"].is_null());
  Json request = last_request();
  EXPECT_EQ(request["method"], "PUT");
  const std::string id = request["path"].get<std::string>().substr(std::string("/v1/projects/").size());
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(request["body"], "{\"base_updated_at\":null,\"files\":[{\"content\":\"" + base64_encode("\\documentclass{article}") +
                                 "\",\"path\":\"main.tex\"}],\"main_file\":\"main.tex\",\"name\":\"Thesis\"}");
  EXPECT_EQ(request["headers"]["content-type"], "application/json");
  auto link = read_cloud_link(root_);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->id, id);
  EXPECT_EQ(link->updated_at, first["meta"]["updated_at"].get<std::int64_t>());
  // Taken from the clock that stamps files, which may trail the precise one by a tick.
  EXPECT_GE(link->synced_at, before - 50);
  EXPECT_LE(link->synced_at, after);

  // The answer keeps the command's key order, the server's object its byte order.
  EXPECT_EQ(push(false).body.rfind("{\"status\":\"ok\",\"meta\":{\"file_count\":1,\"id\":", 0), 0u);
  request = last_request();
  EXPECT_EQ(request["path"], "/v1/projects/" + id);
  Json body = Json::parse(request["body"].get<std::string>());
  EXPECT_EQ(body["base_updated_at"], link->updated_at);
  EXPECT_TRUE(body["main_file"].is_null());
}

// A file saved while an upload is on its way may be missing from the cloud copy: it is a change
// here, however soon after the upload began it was saved.
TEST_F(CloudCommands, AFileSavedWhileAnUploadRunsIsAChangeHere) {
  write_text(root_ / "main.tex", "first");
  ASSERT_EQ(value_of(push(false))["status"], "ok");
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);

  server_->script({{"method", "PUT"}, {"action", "hold"}});
  auto upload = std::async(std::launch::async, [&] { return push(false); });
  // The server holds the upload once it has read it whole: the files were read before this save.
  while (server_->requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  write_text(root_ / "main.tex", "saved while the upload ran");
  server_->release();
  EXPECT_EQ(value_of(upload.get())["status"], "ok");
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], true);
}

TEST_F(CloudCommands, ConflictLeavesTheLinkAndForceOverwrites) {
  write_text(root_ / "main.tex", "mine");
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"shared", 10, 1}).ok());
  server_->seed_project({{"id", "shared"}, {"name", "Theirs"}, {"updated_at", 20}, {"files", Json::array()}});
  Json conflict = value_of(push(false));
  EXPECT_EQ(conflict["status"], "conflict");
  EXPECT_TRUE(conflict["meta"].is_null());
  EXPECT_EQ(conflict["current"]["updated_at"], 20);
  EXPECT_EQ(conflict["current"]["name"], "Theirs");
  EXPECT_EQ(read_cloud_link(root_)->updated_at, 10);

  Json forced = value_of(push(true));
  EXPECT_EQ(forced["status"], "ok");
  EXPECT_TRUE(Json::parse(last_request()["body"].get<std::string>())["base_updated_at"].is_null());
  EXPECT_EQ(last_request()["path"], "/v1/projects/shared");
  EXPECT_EQ(read_cloud_link(root_)->updated_at, forced["meta"]["updated_at"].get<std::int64_t>());
  EXPECT_GT(read_cloud_link(root_)->updated_at, 20);
}

TEST_F(CloudCommands, PushRepliesThatCannotBeUsed) {
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p", 1, 1}).ok());
  const std::string link_text = read_text(root_ / ".vellora-cloud.json");
  const auto scripted = [&](Json rule) {
    rule["method"] = "PUT";
    rule["path"] = "/v1/projects/p";
    server_->script(rule);
  };
  scripted({{"status", 409}, {"json", {{"error", "conflict"}}}});
  EXPECT_EQ(push(false).body, R"({"status":"conflict","meta":null,"current":null})");
  for (const Json& bad : {Json{{"updated_at", 1.7e12}}, Json{{"updated_at", "5"}}, Json::object(), Json::array()}) {
    scripted({{"json", bad}});
    EXPECT_EQ(error_of(push(false)), "Unexpected server reply") << bad;
  }
  scripted({{"status", 500}, {"body", "boom"}});
  EXPECT_EQ(error_of(push(false)), "Server error 500: boom");
  EXPECT_EQ(read_text(root_ / ".vellora-cloud.json"), link_text);
  // The reply's own id is ignored: the link keeps the id the push used.
  scripted({{"json", {{"updated_at", 42}, {"id", "other"}}}});
  EXPECT_EQ(push(false).body, R"({"status":"ok","meta":{"id":"other","updated_at":42},"current":null})");
  EXPECT_EQ(read_cloud_link(root_)->id, "p");
  EXPECT_EQ(read_cloud_link(root_)->updated_at, 42);
}

// A first upload that got no answer may have been stored: the next one goes under the same id, so
// that a folder never makes two cloud projects. The server's list tells whether the id is taken;
// a copy under it is this folder's own when it holds the folder's files or what that upload
// carried, and then the folder is linked to it; one that another device changed since is left
// alone, and the folder gets a project of its own.
TEST_F(CloudCommands, AFirstUploadTriedAgainGoesUnderTheSameId) {
  const auto puts = [&] {
    std::vector<std::string> paths;
    for (const auto& request : server_->requests())
      if (request["method"] == "PUT") paths.push_back(request["path"]);
    return paths;
  };
  const auto cloud_ids = [&] {
    std::vector<std::string> ids;
    for (const auto& item : value_of(call(app_.app, "cloud_list", "{\"auth\":" + auth() + "}"))) ids.push_back(item["id"]);
    return ids;
  };
  struct Case {
    const char* label;
    Json first_answer;                       // the script of the first upload's answer
    std::function<void(const std::string&)> meanwhile;  // given the first upload's id
    std::size_t second_puts;                 // uploads the second push sends
    bool same_id;                            // the project keeps the first upload's id
    std::size_t projects;                    // in the cloud after the second push
  };
  const std::vector<Case> cases = {
      {"refused with a reason", {{"method", "PUT"}, {"status", 500}, {"json", {{"error", "disk quota exceeded"}}}},
       [](const std::string&) {}, 1, true, 1},
      {"stored, its answer lost", {{"method", "PUT"}, {"action", "drop_reply"}}, [](const std::string&) {}, 0, true, 1},
      {"stored, its answer lost, then a save", {{"method", "PUT"}, {"action", "drop_reply"}},
       [&](const std::string&) { write_text(root_ / "main.tex", "saved after"); }, 1, true, 1},
      {"stored, its answer lost, then changed on another device", {{"method", "PUT"}, {"action", "drop_reply"}},
       [&](const std::string& id) {
         server_->seed_project({{"id", id}, {"name", "Thesis"}, {"updated_at", 7}, {"files", {file_entry("main.tex", "theirs")}}});
       },
       1, false, 2},
      {"refused, and its record damaged", {{"method", "PUT"}, {"status", 503}, {"json", {{"error", "busy"}}}},
       [&](const std::string&) { write_text(root_ / kSentUploadsFileName, R"({"first":"../../v1/health","sent":[]})"); },
       1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    server_->reset();
    fs::remove_all(root_);
    fs::create_directories(root_);
    write_text(root_ / "main.tex", "first");
    server_->script(c.first_answer);
    EXPECT_FALSE(push(false).ok);
    EXPECT_FALSE(read_cloud_link(root_));
    ASSERT_EQ(puts().size(), 1u);
    const std::string first_path = puts()[0];
    const std::string first_id = first_path.substr(std::string("/v1/projects/").size());
    c.meanwhile(first_id);

    Json second = value_of(push(false));
    EXPECT_EQ(second["status"], "ok");
    const auto sent = puts();
    ASSERT_EQ(sent.size(), 1 + c.second_puts);
    const auto link = read_cloud_link(root_);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->id == first_id, c.same_id);
    if (c.second_puts > 0) {
      EXPECT_EQ(sent.back(), "/v1/projects/" + link->id);
    }
    EXPECT_EQ(link->updated_at, second["meta"]["updated_at"]);
    EXPECT_EQ(cloud_ids().size(), c.projects);
    EXPECT_FALSE(fs::exists(root_ / kSentUploadsFileName));
    EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);
  }
}

TEST_F(CloudCommands, PushNeedsAnOpenProjectAndItsArguments) {
  test::TestApp fresh;
  EXPECT_EQ(error_of(call(fresh.app, "cloud_push", "{\"auth\":" + auth() + ",\"name\":\"n\",\"force\":false}")),
            "No project is open");
  EXPECT_EQ(error_of(call(app_.app, "cloud_push", "{\"auth\":" + auth() + ",\"name\":\"n\"}")),
            "invalid args `force` for command `cloud_push`: command cloud_push missing required key force");
}

TEST_F(CloudCommands, PullWritesTheServerFilesAndMovesTheLink) {
  write_text(root_ / "main.tex", "old");
  write_text(root_ / "local-only.tex", "stays");
  // Synced once both files were written: neither counts as changed here.
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, platform::file_clock_boundary_millis()}).ok());
  server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100},
                         {"files", {file_entry("main.tex", "new"), file_entry("sub/x.tex", "x")}}});
  const std::int64_t before = now_millis();
  EXPECT_EQ(pull().body, R"({"file_count":2,"updated_at":100})");
  EXPECT_EQ(read_text(root_ / "main.tex"), "new");
  EXPECT_EQ(read_text(root_ / "sub" / "x.tex"), "x");
  EXPECT_EQ(read_text(root_ / "local-only.tex"), "stays");
  auto link = read_cloud_link(root_);
  EXPECT_EQ(link->id, "p1");
  EXPECT_EQ(link->updated_at, 100);
  EXPECT_GE(link->synced_at, before);
}

TEST_F(CloudCommands, PullFailures) {
  EXPECT_EQ(error_of(pull()), "This project is not synced");
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, 1}).ok());
  const std::string link_text = read_text(root_ / ".vellora-cloud.json");
  EXPECT_EQ(error_of(pull()), "Server error 404: not found");

  server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100},
                         {"files", {file_entry("main.tex", "first"), file_entry("../x.tex", "evil")}}});
  EXPECT_EQ(error_of(pull()), "Refusing unsafe path from server: ../x.tex");
  EXPECT_FALSE(fs::exists(root_ / "main.tex"));  // checked before anything is written
  EXPECT_FALSE(fs::exists(root_.parent_path() / "x.tex"));

  server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100},
                         {"files", {file_entry(".vellora-cloud.json", "{}")}}});
  EXPECT_EQ(error_of(pull()), "Refusing unsafe path from server: .vellora-cloud.json");

  write_text(root_ / "main.tex", "second");
  server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 12.5}, {"files", {file_entry("main.tex", "third")}}});
  EXPECT_EQ(error_of(pull()), "Unexpected server reply");
  EXPECT_EQ(read_text(root_ / "main.tex"), "second");

  server_->script({{"path", "/v1/projects/p1"}, {"json", {{"updated_at", 1}}}});
  EXPECT_EQ(error_of(pull()), "Unexpected server reply");
  server_->script({{"path", "/v1/projects/p1"}, {"json", {{"updated_at", 1}, {"files", {{{"path", "a"}}}}}}});
  EXPECT_EQ(error_of(pull()), "Unexpected server reply");
  // A file entry that names its path twice is unreadable, whichever one would be taken.
  server_->script({{"path", "/v1/projects/p1"},
                   {"body", R"({"updated_at":1,"files":[{"path":"main.tex","path":"other.tex","content":"eA=="}]})"}});
  EXPECT_EQ(error_of(pull()), "Unexpected server reply");
  server_->script({{"path", "/v1/projects/p1"},
                   {"body", "{\"updated_at\":1,\"files\":" + std::string(100000, '[') + std::string(100000, ']') + "}"}});
  EXPECT_EQ(error_of(pull()), "Unexpected server reply");
  EXPECT_EQ(read_text(root_ / "main.tex"), "second");
  EXPECT_FALSE(fs::exists(root_ / "other.tex"));
  EXPECT_EQ(read_text(root_ / ".vellora-cloud.json"), link_text);
}

// Which server paths a pull and a download take: dot-files are ordinary project files; an answer
// holding one unsafe path is refused as a whole, before any file is written or folder made.
TEST_F(CloudCommands, PullAndDownloadTakeDotFilesAndRefuseUnsafeAnswersWhole) {
  struct Case {
    std::vector<std::string> paths;
    std::string refused;  // the path named in the refusal, or empty when the answer is taken
  };
  const std::vector<Case> cases = {
      {{"main.tex", ".gitignore", "sub/.latexmkrc", ".chktexrc"}, ""},
      {{"main.tex", "fig/.keep", "../x.tex"}, "../x.tex"},
      {{"main.tex", ".gitignore", "/etc/x"}, "/etc/x"},
      {{"main.tex", "sub/.vellora-cloud.json"}, "sub/.vellora-cloud.json"},
      {{".latexmkrc", ".git/hooks/post-checkout"}, ".git/hooks/post-checkout"},
      {{"main.tex", "C:/x.tex"}, "C:/x.tex"},
      // Every part of a path is looked at, not only the last: no file may land below a folder
      // named like the link file, nor among the program's own temporaries.
      {{"main.tex", ".vellora-cloud.json/x.tex"}, ".vellora-cloud.json/x.tex"},
      {{"main.tex", "sub/.VELLORA-Cloud.json/deep/x.tex"}, "sub/.VELLORA-Cloud.json/deep/x.tex"},
      {{"main.tex", ".vellora-write-0123456789abcdef/x.tex"}, ".vellora-write-0123456789abcdef/x.tex"},
  };
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, 1}).ok());
  const std::string link_text = read_text(root_ / ".vellora-cloud.json");
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paths.back());
    const std::string id = "p" + std::to_string(++round);
    Json files = Json::array();
    for (const auto& path : c.paths) files.push_back(file_entry(path, "from " + id));
    server_->seed_project({{"id", "p1"}, {"name", "P"}, {"updated_at", 100 + round}, {"files", files}});
    server_->seed_project({{"id", id}, {"name", id}, {"updated_at", 100 + round}, {"files", files}});
    TempDir parent;
    if (c.refused.empty()) {
      EXPECT_EQ(value_of(pull()), Json({{"file_count", c.paths.size()}, {"updated_at", 100 + round}}));
      EXPECT_EQ(value_of(download(id, parent.path())), (parent / id).string());
      for (const auto& path : c.paths) {
        EXPECT_EQ(read_text(root_ / path), "from " + id);
        EXPECT_EQ(read_text(parent / id / path), "from " + id);
      }
      EXPECT_EQ(read_cloud_link(root_)->updated_at, 100 + round);
      ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 50, 1}).ok());
      for (const auto& path : c.paths) fs::remove(root_ / path);
      continue;
    }
    EXPECT_EQ(error_of(pull()), "Refusing unsafe path from server: " + c.refused);
    EXPECT_EQ(error_of(download(id, parent.path())), "Refusing unsafe path from server: " + c.refused);
    for (const auto& path : c.paths) EXPECT_FALSE(fs::exists(root_ / path)) << path;
    EXPECT_EQ(read_text(root_ / ".vellora-cloud.json"), link_text);
    EXPECT_TRUE(fs::is_empty(parent.path()));
  }
}

TEST_F(CloudCommands, DownloadMakesReusesAndNumbersFolders) {
  TempDir parent;
  const fs::path where = parent / "nested" / "cloud";
  server_->seed_project({{"id", "a"}, {"name", "  My: Thesis?.  "}, {"updated_at", 7},
                         {"files", {file_entry("main.tex", "A"), file_entry("img/x.png", "png")}}});
  server_->seed_project({{"id", "b"}, {"name", "My: Thesis?"}, {"updated_at", 8}, {"files", Json::array()}});
  const fs::path expected = where / "My_ Thesis_";
  EXPECT_EQ(value_of(download("a", where)), expected.string());
  EXPECT_EQ(read_text(expected / "main.tex"), "A");
  EXPECT_EQ(read_text(expected / "img" / "x.png"), "png");
  EXPECT_EQ(read_cloud_link(expected)->id, "a");
  EXPECT_EQ(read_cloud_link(expected)->updated_at, 7);

  write_text(expected / "mine.tex", "kept");
  EXPECT_EQ(value_of(download("a", where)), expected.string());  // reused
  EXPECT_EQ(read_text(expected / "mine.tex"), "kept");
  EXPECT_EQ(value_of(download("b", where)), (where / "My_ Thesis_ (2)").string());
  EXPECT_EQ(value_of(download("b", where)), (where / "My_ Thesis_ (2)").string());

  // An unlinked folder of the name is skipped; a numbered one linked to the id is reused.
  server_->seed_project({{"id", "c"}, {"name", "Thesis"}, {"updated_at", 1}, {"files", Json::array()}});
  fs::create_directories(where / "Thesis");
  fs::create_directories(where / "Thesis (2)");
  ASSERT_TRUE(write_cloud_link(where / "Thesis (2)", CloudLink{"c", 0, 0}).ok());
  EXPECT_EQ(value_of(download("c", where)), (where / "Thesis (2)").string());
  write_text(where / "Plain", "a file clashes too");
  server_->seed_project({{"id", "d"}, {"name", 5}, {"updated_at", 1}, {"files", Json::array()}});
  EXPECT_EQ(value_of(download("d", where)), (where / "project").string());
}

TEST_F(CloudCommands, DownloadDefaultsToTheCloudFolderAndReportsFailures) {
  server_->seed_project({{"id", "a"}, {"name", "N"}, {"updated_at", 1}, {"files", Json::array()}});
  const fs::path home = std::getenv("HOME");
  EXPECT_EQ(value_of(download("a", std::nullopt)), (home / "Vellora" / "Cloud" / "N").string());

  TempDir parent;
  write_text(parent / "file", "x");
  EXPECT_EQ(error_of(download("a", parent / "file" / "sub")),
            "Cannot create the folder 'sub' to download into: a file stands where a folder should be");
  server_->seed_project({{"id", "bad"}, {"name", "Bad"}, {"updated_at", 1},
                         {"files", {file_entry("ok.tex", "1"), file_entry(".git/config", "x")}}});
  EXPECT_EQ(error_of(download("bad", parent.path())), "Refusing unsafe path from server: .git/config");
  EXPECT_FALSE(fs::exists(parent / "Bad"));  // a refused answer makes no folder
  server_->seed_project({{"id", "odd"}, {"name", "Odd"}, {"updated_at", "1"}, {"files", {file_entry("ok.tex", "1")}}});
  EXPECT_EQ(error_of(download("odd", parent.path())), "Unexpected server reply");
  EXPECT_FALSE(fs::exists(parent / "Odd"));
  EXPECT_EQ(error_of(download("missing", parent.path())), "Server error 404: not found");
}

TEST(CloudDownloadName, SanitisesProjectNames) {
  const std::string arabic_letter = "\xD8\xB9";
  std::string arabic_100, arabic_80;
  for (int i = 0; i < 100; ++i) arabic_100 += arabic_letter;
  for (int i = 0; i < 80; ++i) arabic_80 += arabic_letter;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  My: Thesis?.  ", "My_ Thesis_"},
      {" ... ", "project"},
      {"", "project"},
      {"a<b>c\"d/e\\f|g*h\x01i\xC2\x85j", "a_b_c_d_e_f_g_h_i_j"},
      {std::string(100, 'x'), std::string(80, 'x')},
      {arabic_100, arabic_80},
      {std::string(79, 'x') + " yz", std::string(79, 'x') + " "},
      {"Th\xC3\xA8se", "Th\xC3\xA8se"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(download_folder_name(name), folder) << name;
}

TEST_F(CloudCommands, LinkStatusComparesFileTimesWithTheLastSync) {
  const auto status = [&] { return call(app_.app, "cloud_link_status", "{}").body; };
  EXPECT_EQ(status(), R"({"linked":false,"link":null,"localChanges":true})");
  write_text(root_ / ".vellora-cloud.json", "not json");
  EXPECT_EQ(status(), R"({"linked":false,"link":null,"localChanges":true})");

  const std::int64_t synced = 1'700'000'000'000;
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 5, synced}).ok());
  write_text(root_ / "main.tex", "x");
  set_mtime(root_ / "main.tex", synced);  // equal does not count
  EXPECT_EQ(status(), R"({"linked":true,"link":{"id":"p1","updatedAt":5,"syncedAt":1700000000000},"localChanges":false})");
  // Any moment after the sync counts: an upload takes its time before it reads the files.
  for (std::int64_t after : {1, 12, 544, 900, 1100}) {
    set_mtime(root_ / "main.tex", synced + after);
    EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], true) << after << " ms after";
  }
  set_mtime(root_ / "main.tex", synced - 1);
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);
  set_mtime(root_ / "main.tex", synced);

  // What never travels to the server never counts: build outputs, a repository's .git, the link
  // file, our temporaries of interrupted saves. Other dot-files are project files and count, as
  // node_modules does.
  for (const char* ignored : {"main.log", "main.aux", "main.synctex.gz", ".git/index", "sub/.GIT/HEAD",
                              "sub/.vellora-cloud.json", ".vellora-write-0123456789abcdef"})
    write_text(root_ / ignored, "x");
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);
  for (const char* counted : {".gitignore", "sub/.latexmkrc"}) {
    write_text(root_ / counted, "x");
    EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], true) << counted;
    fs::remove(root_ / counted);
  }
  fs::create_directories(root_ / "empty-new-folder");
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);

  // A link to a folder is not entered; its own time is compared.
  TempDir outside;
  write_text(outside / "changed.tex", "x");
  fs::create_directory_symlink(outside.path(), root_ / "linked");
  set_mtime(root_ / "linked", synced);
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);
  set_mtime(root_ / "linked", synced + 5000);
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], true);
  fs::remove(root_ / "linked");

  write_text(root_ / "node_modules" / "dep.js", "x");
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], true);
  fs::remove_all(root_ / "node_modules");

  // A negative sync time counts as 1970; one too large to compare finds no change.
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 5, -5}).ok());
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], true);
  ASSERT_TRUE(write_cloud_link(root_, CloudLink{"p1", 5, INT64_MAX}).ok());
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["localChanges"], false);

  test::TestApp fresh;
  EXPECT_EQ(error_of(call(fresh.app, "cloud_link_status")), "No project is open");
}

}  // namespace
}  // namespace vellora
