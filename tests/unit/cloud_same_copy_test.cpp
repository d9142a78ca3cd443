// An upload that the server stored but whose answer was lost: the cloud copy is newer than the
// link and the files here changed since it, yet they are the same files. The next upload, a pull
// and the comparison at opening find that by content and take the cloud copy's version; a cloud
// copy that differs in any file stays a conflict. "The same" means the same distinct paths with
// the same bytes, names that merely read alike aside.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "commands/cloud_files.h"
#include "commands/cloud_same_copy.h"
#include "modules/base64.h"
#include "server/server_project.h"
#include "support/cloud_test_files.h"

namespace vellora::test {
namespace {

class CloudSameCopy : public ServerProjectTest {
 protected:
  Reply push() { return call(app_.app, "cloud_push", Json{{"auth", auth()}, {"name", "Thesis"}, {"force", false}}.dump()); }
  Reply match() { return call(app_.app, "cloud_match_current", Json{{"auth", auth()}}.dump()); }
  Json link_status() { return value_of(call(app_.app, "cloud_link_status", "{}")); }
  std::int64_t cloud_updated_at(const std::string& id) {
    for (const auto& item : value_of(call(app_.app, "cloud_list", Json{{"auth", auth()}}.dump())))
      if (item["id"] == id) return item["updated_at"].get<std::int64_t>();
    ADD_FAILURE() << id << " is not in the cloud";
    return 0;
  }

  // Uploads the project, edits it and uploads it again with the server's answer lost on its way.
  // Answers the link the project keeps from the first upload.
  CloudLink upload_then_lose_the_answer() {
    write_text(root_ / "main.tex", "\\input{sub/ch}");
    write_text(root_ / "sub" / "ch.tex", "first");
    EXPECT_EQ(value_of(push())["status"], "ok");
    const auto link = read_cloud_link(root_);
    EXPECT_TRUE(link);
    write_text(root_ / "sub" / "ch.tex", "second");
    server_->script({{"method", "PUT"}, {"action", "drop_reply"}});
    EXPECT_FALSE(push().ok);
    EXPECT_GT(cloud_updated_at(link->id), link->updated_at);
    EXPECT_EQ(read_cloud_link(root_)->updated_at, link->updated_at);
    EXPECT_EQ(link_status()["localChanges"], true);
    return *link;
  }
};

TEST_F(CloudSameCopy, AnUploadStoredWithoutItsAnswerIsNoConflict) {
  struct Way {
    const char* label;
    std::function<void(std::int64_t cloud_at)> come_back;
  };
  const Way ways[] = {
      {"the next upload (the Sync button, automatic sync)",
       [this](std::int64_t cloud_at) {
         Json answer = value_of(push());
         EXPECT_EQ(answer["status"], "ok");
         EXPECT_EQ(answer["meta"]["updated_at"], cloud_at);
         EXPECT_FALSE(answer["meta"].contains("files"));
       }},
      {"a pull, which finds the files changed here",
       [this](std::int64_t cloud_at) {
         Json summary = value_of(call(app_.app, "cloud_pull_current", Json{{"auth", auth()}}.dump()));
         EXPECT_EQ(summary, (Json{{"file_count", 2}, {"updated_at", cloud_at}}));
       }},
      {"the comparison at opening",
       [this](std::int64_t cloud_at) {
         Json status = value_of(match());
         EXPECT_EQ(status["link"]["updatedAt"], cloud_at);
         EXPECT_EQ(status["localChanges"], false);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.label);
    fs::remove(root_ / kCloudLinkFileName);
    const CloudLink before = upload_then_lose_the_answer();
    const std::int64_t cloud_at = cloud_updated_at(before.id);
    way.come_back(cloud_at);

    const auto link = read_cloud_link(root_);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->id, before.id);
    EXPECT_EQ(link->updated_at, cloud_at);
    EXPECT_EQ(link_status()["localChanges"], false);
    EXPECT_EQ(cloud_updated_at(before.id), cloud_at);  // nothing sent over it
    // The folder counts as synced from the moment its files were read, not later.
    write_text(root_ / "main.tex", "saved afterwards");
    EXPECT_EQ(link_status()["localChanges"], true);
  }
}

TEST_F(CloudSameCopy, ACloudCopyThatDiffersInAnyFileStaysAConflict) {
  struct Case {
    const char* label;
    Json files;
  };
  const Case cases[] = {
      {"one file's bytes", Json::array({file_entry("main.tex", "\\input{sub/ch}"), file_entry("sub/ch.tex", "second!")})},
      {"a file more", Json::array({file_entry("main.tex", "\\input{sub/ch}"), file_entry("sub/ch.tex", "second"),
                                   file_entry("extra.tex", "")})},
      {"a file less", Json::array({file_entry("sub/ch.tex", "second")})},
      {"a file under another path", Json::array({file_entry("main.tex", "\\input{sub/ch}"), file_entry("ch.tex", "second")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(root_ / kCloudLinkFileName);
    const CloudLink before = upload_then_lose_the_answer();
    server_->seed_project({{"id", before.id}, {"name", "Thesis"}, {"updated_at", before.updated_at + 5}, {"files", c.files}});

    EXPECT_EQ(value_of(push())["status"], "conflict");
    EXPECT_EQ(value_of(call(app_.app, "cloud_pull_current", Json{{"auth", auth()}}.dump()))["changed"], "sub/ch.tex");
    Json status = value_of(match());
    EXPECT_EQ(status["link"]["updatedAt"], before.updated_at);
    EXPECT_EQ(status["localChanges"], true);
    EXPECT_EQ(read_cloud_link(root_)->updated_at, before.updated_at);
    EXPECT_EQ(read_cloud_link(root_)->synced_at, before.synced_at);
  }
}

TEST_F(CloudSameCopy, TheComparisonNeedsALinkAndAnAnswer) {
  EXPECT_EQ(error_of(match()), "This project is not synced");
  const CloudLink before = upload_then_lose_the_answer();
  server_->script({{"method", "GET"}, {"path", "/v1/projects/" + before.id}, {"status", 200}, {"json", {{"files", 3}}}});
  EXPECT_EQ(error_of(match()), "Unexpected server reply");
  // An upload whose cloud copy cannot be fetched stays the conflict it was answered with.
  server_->script({{"method", "GET"}, {"path", "/v1/projects/" + before.id}, {"action", "close"}});
  EXPECT_EQ(value_of(push())["status"], "conflict");
  EXPECT_EQ(read_cloud_link(root_)->updated_at, before.updated_at);
}

WireFile wire(const std::string& path, const std::string& bytes) { return {path, base64_encode(bytes)}; }

TEST(CloudSameFiles, OnlyTheSameDistinctPathsWithTheSameBytes) {
  // U+FFFD, which a name that is not UTF-8 reads with in place of what cannot be read.
  const std::string unreadable = "\xEF\xBF\xBD";
  struct Case {
    const char* label;
    std::vector<WireFile> here;
    std::vector<WireFile> cloud;
    bool same;
  };
  const Case cases[] = {
      {"nothing on either side", {}, {}, true},
      {"the same files", {wire("main.tex", "a"), wire("sub/ch.tex", "b")}, {wire("main.tex", "a"), wire("sub/ch.tex", "b")}, true},
      {"in another order", {wire("main.tex", "a"), wire("sub/ch.tex", "b")}, {wire("sub/ch.tex", "b"), wire("main.tex", "a")}, true},
      {"a server path spelt as a pull writes it", {wire("sub/ch.tex", "b")}, {wire("sub//ch.tex", "b")}, true},
      {"one byte more", {wire("main.tex", "a")}, {wire("main.tex", "a ")}, false},
      {"an empty file and none", {wire("main.tex", "")}, {}, false},
      {"a file more in the cloud", {wire("main.tex", "a")}, {wire("main.tex", "a"), wire("b.tex", "")}, false},
      {"a file less in the cloud", {wire("main.tex", "a"), wire("b.tex", "")}, {wire("main.tex", "a")}, false},
      {"the same bytes under another path", {wire("a.tex", "x")}, {wire("b.tex", "x")}, false},
      {"two names that read alike here, one of them and another file in the cloud",
       {wire("a" + unreadable + ".tex", "x"), wire("a" + unreadable + ".tex", "x")},
       {wire("a" + unreadable + ".tex", "x"), wire("only-in-the-cloud.tex", "")},
       false},
      {"a path twice in the cloud, in two spellings",
       {wire("sub/a.tex", "x"), wire("b.tex", "y")},
       {wire("sub/a.tex", "x"), wire("sub//a.tex", "x")},
       false},
      {"the same path twice on both sides", {wire("a.tex", "x"), wire("a.tex", "x")}, {wire("a.tex", "x"), wire("a.tex", "x")}, false},
      {"a cloud path a pull refuses", {wire("../a.tex", "x")}, {wire("../a.tex", "x")}, false},
      {"cloud content that is not base64", {wire("a.tex", "x")}, {{"a.tex", "eA"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(same_files(c.here, c.cloud), c.same);
  }
}

// A cloud copy newer than the link, holding `files`, while the folder changed since the link.
class CloudOwnCopy : public CloudSameCopy {
 protected:
  CloudLink linked_with_a_newer_copy(const Json& files) {
    const CloudLink link{"p-own", 1, 1};
    EXPECT_TRUE(write_cloud_link(root_, link).ok());
    server_->seed_project({{"id", link.id}, {"name", "Thesis"}, {"updated_at", 50}, {"files", files}});
    return link;
  }
};

// A name that is not UTF-8 travels with U+FFFD in it, so no cloud path is ever that name: neither
// the comparison at opening nor an upload takes such a folder for its cloud copy.
TEST_F(CloudOwnCopy, NamesThatAreNotUtf8AreNeverTheCloudsPaths) {
  const std::string unreadable = "a\xEF\xBF\xBD.tex";
  struct Case {
    const char* label;
    std::vector<std::string> names;  // in the folder, each holding "x"
    Json cloud;
    bool same;
    const char* upload;  // the upload's outcome
  };
  const Case cases[] = {
      {"two names that read alike, and a file only in the cloud",
       {"a\xff.tex", "a\xfe.tex"},
       Json::array({file_entry(unreadable, "x"), file_entry("only-in-the-cloud.tex", "")}),
       false,
       "conflict"},
      {"one such name", {"a\xff.tex"}, Json::array({file_entry(unreadable, "x")}), false, "conflict"},
      {"the name the cloud holds, in UTF-8", {unreadable}, Json::array({file_entry(unreadable, "x")}), true, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const auto& name : c.names) write_text(root_ / name, "x");
    const CloudLink link = linked_with_a_newer_copy(c.cloud);
    Json status = value_of(match());
    EXPECT_EQ(status["link"]["updatedAt"], c.same ? 50 : link.updated_at);
    EXPECT_EQ(status["localChanges"], !c.same);
    EXPECT_EQ(value_of(push())["status"], c.upload);
    if (std::string(c.upload) == "conflict") {
      EXPECT_EQ(read_cloud_link(root_)->updated_at, link.updated_at);
      EXPECT_EQ(cloud_updated_at(link.id), 50);  // nothing sent over the copy
    }
  }
}

}  // namespace
}  // namespace vellora::test
