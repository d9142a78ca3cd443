// An upload that the server stored but whose answer was lost: the cloud copy is newer than the
// link and the files here changed since it, yet they are the same files. The next upload, a pull
// and the comparison at opening find that by content and take the cloud copy's version; a cloud
// copy that differs in any file stays a conflict.
#include <gtest/gtest.h>

#include <functional>

#include "commands/cloud_files.h"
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

}  // namespace
}  // namespace vellora::test
