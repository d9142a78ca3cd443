// An upload that the server stored but whose answer was lost: the cloud copy is newer than the
// link and the files here changed since it, yet they are the same files. The next upload, a pull
// and the comparison at opening find that by content and take the cloud copy's version; a cloud
// copy that differs in any file stays a conflict. The same when a save followed the lost upload:
// the cloud copy holds what this folder sent, so the save goes up as an ordinary upload. "The
// same" means the same distinct paths with the same bytes, names that merely read alike aside.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "commands/cloud_files.h"
#include "commands/cloud_same_copy.h"
#include "commands/cloud_sent.h"
#include "modules/base64.h"
#include "modules/digest.h"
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

// A name that is not UTF-8 travels with U+FFFD in it, so no cloud path is ever that name: the
// comparison at opening never takes such a folder for its cloud copy. An upload then goes as any
// upload does, and is refused while the copy holds a file the folder does not; two names that
// would arrive as one are refused before anything is sent, naming both.
TEST_F(CloudOwnCopy, NamesThatAreNotUtf8AreNeverTheCloudsPaths) {
  const std::string unreadable = "a\xEF\xBF\xBD.tex";
  struct Case {
    const char* label;
    std::vector<std::string> names;  // in the folder, each holding "x"
    Json cloud;
    bool same;
    std::string upload;  // the upload's outcome, or why it was refused
  };
  const Case cases[] = {
      {"two names that read alike, and a file only in the cloud",
       {"a\xff.tex", "a\xfe.tex"},
       Json::array({file_entry(unreadable, "x"), file_entry("only-in-the-cloud.tex", "")}),
       false,
       "Cannot send 'a\\xFE.tex' and 'a\\xFF.tex' to the server: both would arrive as '" + unreadable +
           "'. Rename one of them."},
      {"one such name", {"a\xff.tex"}, Json::array({file_entry(unreadable, "x")}), false, "ok"},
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
    if (c.upload != "ok") {
      EXPECT_EQ(error_of(push()), c.upload);
      EXPECT_EQ(read_cloud_link(root_)->updated_at, link.updated_at);
      EXPECT_EQ(cloud_updated_at(link.id), 50);  // nothing sent over the copy
      continue;
    }
    EXPECT_EQ(value_of(push())["status"], c.upload);
  }
}

// The upload whose answer was lost is followed by a save: the cloud copy is what this folder
// sent, not what it holds now.
TEST_F(CloudOwnCopy, ASaveAfterAnUploadStoredWithoutItsAnswerGoesUpAsAnOrdinaryUpload) {
  struct Way {
    const char* label;
    std::function<void(const CloudLink& before, std::int64_t cloud_at)> come_back;
  };
  const auto puts = [] {
    std::vector<Json> sent;
    for (const auto& request : server_->requests())
      if (request["method"] == "PUT") sent.push_back(parse_json(request["body"].get<std::string>())->value);
    return sent;
  };
  const Way ways[] = {
      {"the next upload (the Sync button, automatic sync)",
       [&](const CloudLink&, std::int64_t cloud_at) {
         const std::size_t sent_before = puts().size();
         Json answer = value_of(push());
         EXPECT_EQ(answer["status"], "ok");
         // Refused from the link's version, then sent once more from the cloud copy's.
         const auto sent = puts();
         ASSERT_EQ(sent.size(), sent_before + 2);
         EXPECT_EQ(sent.back()["base_updated_at"], cloud_at);
         EXPECT_EQ(answer["meta"]["updated_at"], cloud_updated_at(read_cloud_link(root_)->id));
         EXPECT_GT(answer["meta"]["updated_at"].get<std::int64_t>(), cloud_at);
       }},
      {"the comparison at opening, then an upload",
       [&](const CloudLink&, std::int64_t cloud_at) {
         Json status = value_of(match());
         EXPECT_EQ(status["link"]["updatedAt"], cloud_at);
         // What was saved after the lost upload read the files is a change here.
         EXPECT_EQ(status["localChanges"], true);
         const std::size_t sent_before = puts().size();
         EXPECT_EQ(value_of(push())["status"], "ok");
         ASSERT_EQ(puts().size(), sent_before + 1);
         EXPECT_EQ(puts().back()["base_updated_at"], cloud_at);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.label);
    fs::remove(root_ / kCloudLinkFileName);
    const CloudLink before = upload_then_lose_the_answer();
    EXPECT_TRUE(fs::exists(root_ / kSentUploadsFileName));
    const std::int64_t cloud_at = cloud_updated_at(before.id);
    write_text(root_ / "sub" / "ch.tex", "third, saved after the lost answer");
    way.come_back(before, cloud_at);

    const auto link = read_cloud_link(root_);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->id, before.id);
    EXPECT_EQ(link->updated_at, cloud_updated_at(before.id));
    EXPECT_EQ(link_status()["localChanges"], false);
    // The cloud copy holds the later save, and the record of what was sent is gone with the answer.
    Json cloud = value_of(call(app_.app, "cloud_pull_current", Json{{"auth", auth()}}.dump()));
    EXPECT_EQ(cloud["file_count"], 2);
    EXPECT_EQ(read_text(root_ / "sub" / "ch.tex"), "third, saved after the lost answer");
    EXPECT_EQ(puts().back()["files"][1]["content"], base64_encode("third, saved after the lost answer"));
    EXPECT_FALSE(fs::exists(root_ / kSentUploadsFileName));
  }
}

// Only the uploads sent from the link as it still is count: a copy that another device changed
// since, or one that matches an upload sent from an older link, stays a conflict.
TEST_F(CloudOwnCopy, ACopyThatIsNotWhatThisFolderSentStaysAConflict) {
  struct Case {
    const char* label;
    std::function<void(const CloudLink& before)> meanwhile;
  };
  const Case cases[] = {
      {"another device uploaded after the lost answer",
       [this](const CloudLink& before) {
         server_->seed_project({{"id", before.id}, {"name", "Thesis"}, {"updated_at", cloud_updated_at(before.id) + 5},
                                {"files", Json::array({file_entry("main.tex", "\\input{sub/ch}"),
                                                       file_entry("sub/ch.tex", "from another device")})}});
       }},
      {"the link moved on since the upload was sent",
       [this](const CloudLink& before) {
         ASSERT_TRUE(write_cloud_link(root_, CloudLink{before.id, before.updated_at - 1, before.synced_at}).ok());
       }},
      {"the record of what was sent is unreadable",
       [this](const CloudLink&) { write_text(root_ / kSentUploadsFileName, "{\"from\": 3}"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(root_ / kCloudLinkFileName);
    const CloudLink before = upload_then_lose_the_answer();
    write_text(root_ / "sub" / "ch.tex", "third, saved after the lost answer");
    c.meanwhile(before);
    const auto link = read_cloud_link(root_);
    const std::int64_t cloud_at = cloud_updated_at(before.id);

    EXPECT_EQ(value_of(push())["status"], "conflict");
    Json status = value_of(match());
    EXPECT_EQ(status["link"]["updatedAt"], link->updated_at);
    EXPECT_EQ(read_cloud_link(root_)->synced_at, link->synced_at);
    EXPECT_EQ(cloud_updated_at(before.id), cloud_at);  // nothing sent over it
  }
}

// The record is the folder's own: never uploaded, shown, counted as a change or written by a pull.
TEST_F(CloudOwnCopy, TheRecordOfWhatWasSentStaysOnThisDevice) {
  const CloudLink before = upload_then_lose_the_answer();
  ASSERT_TRUE(fs::exists(root_ / kSentUploadsFileName));
  EXPECT_EQ(value_of(call(app_.app, "list_directory", Json{{"path", root_.string()}}.dump()))["files"].size(), 2u);
  write_text(root_ / "sub" / "ch.tex", "third");
  EXPECT_EQ(value_of(push())["status"], "ok");
  for (const auto& request : server_->requests()) {
    if (request["method"] != "PUT") continue;
    const Json body = parse_json(request["body"].get<std::string>())->value;
    for (const auto& file : body["files"]) EXPECT_NE(file["path"], kSentUploadsFileName);
  }
  server_->seed_project({{"id", before.id}, {"name", "Thesis"}, {"updated_at", cloud_updated_at(before.id) + 5},
                         {"files", Json::array({file_entry(kSentUploadsFileName, "{}")})}});
  EXPECT_EQ(error_of(call(app_.app, "cloud_pull_current", Json{{"auth", auth()}}.dump())),
            std::string("Refusing unsafe path from server: ") + kSentUploadsFileName);
}

TEST_F(CloudOwnCopy, AtMostTheLastUploadsSentAreRemembered) {
  const SentFrom from = SentFrom::linked({"p-kept", 7, 9});
  for (std::size_t i = 0; i < kSentUploadsKept + 2; ++i)
    remember_sent_upload(root_, from, {wire("main.tex", std::to_string(i))}, static_cast<std::int64_t>(100 + i));
  const auto read_at = [&](std::size_t i) {
    return sent_upload_read_at(root_, from, files_digest({wire("main.tex", std::to_string(i))}));
  };
  EXPECT_EQ(read_at(0), std::nullopt);
  EXPECT_EQ(read_at(1), std::nullopt);
  EXPECT_EQ(read_at(2), 102);
  EXPECT_EQ(read_at(kSentUploadsKept + 1), static_cast<std::int64_t>(100 + kSentUploadsKept + 1));
  // Sent from another link: not the uploads of this one.
  EXPECT_EQ(sent_upload_read_at(root_, SentFrom::linked({"p-kept", 7, 10}), files_digest({wire("main.tex", "5")})), std::nullopt);
  remember_sent_upload(root_, SentFrom::linked({"p-kept", 8, 9}), {wire("main.tex", "new")}, 200);
  EXPECT_EQ(read_at(5), std::nullopt);
  forget_sent_uploads(root_);
  EXPECT_FALSE(fs::exists(root_ / kSentUploadsFileName));
}

TEST(CloudFilesDigest, DiffersWithAnyPathOrByte) {
  const std::vector<WireFile> files{wire("a.tex", "x"), wire("b.tex", "y")};
  EXPECT_EQ(files_digest(files), files_digest({wire("a.tex", "x"), wire("b.tex", "y")}));
  EXPECT_EQ(files_digest(files).size(), 64u);
  for (const auto& other : std::vector<std::vector<WireFile>>{
           {wire("a.tex", "x"), wire("b.tex", "z")},
           {wire("a.tex", "x"), wire("c.tex", "y")},
           {wire("a.tex", "x")},
           {wire("a.tex", "x"), wire("b.tex", "y"), wire("c.tex", "")},
       })
    EXPECT_NE(files_digest(files), files_digest(other));
  // Each part is framed by its length: the same bytes cut elsewhere are another input.
  EXPECT_NE(sha256_hex_of_parts({"ab", "c"}), sha256_hex_of_parts({"a", "bc"}));
  EXPECT_EQ(sha256_hex_of_parts({}), sha256_hex_of_parts({}));
  // SHA-256 of the eight bytes that frame an empty part (its length, 0).
  EXPECT_EQ(sha256_hex_of_parts({""}), "af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc");
}

}  // namespace
}  // namespace vellora::test
