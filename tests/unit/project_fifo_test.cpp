// A named pipe where a file is expected: every command answers at once, refusing it as "'{}' is
// not a file" or leaving it out, and never waits for a writer that will not come.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "commands/cloud_files.h"
#include "server/server_project.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::error_of;
using test::TempDir;
using test::value_of;
using test::write_text;

// Should a command wait on the pipe after all, this opens and closes its other end after a while,
// so that the test fails on the command's answer instead of hanging.
class PipeRescuer {
 public:
  explicit PipeRescuer(std::vector<fs::path> pipes) : pipes_(std::move(pipes)), thread_([this] { run(); }) {}
  ~PipeRescuer() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  bool rescued() const { return rescued_; }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done_; })) return;
      for (const auto& pipe : pipes_) {
        const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);  // never waits, counts as a writer
        if (fd >= 0) ::close(fd);
      }
      rescued_ = true;
    }
  }
  std::vector<fs::path> pipes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::atomic<bool> rescued_{false};
  std::thread thread_;
};

class ProjectPipes : public test::ServerProjectTest {
 protected:
  void SetUp() override {
    ServerProjectTest::SetUp();
    write_text(root_ / "main.tex", "main");
    ASSERT_EQ(::mkfifo((root_ / "pipe.tex").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root_ / "pipe.pdf").c_str(), 0600), 0);
  }
};

TEST_F(ProjectPipes, ReadingAPipeIsRefusedAtOnce) {
  PipeRescuer rescuer({root_ / "pipe.tex", root_ / "pipe.pdf"});
  EXPECT_EQ(error_of(call(app_.app, "read_file", Json{{"path", "pipe.tex"}}.dump())), "'pipe.tex' is not a file");
  EXPECT_EQ(error_of(call(app_.app, "read_pdf", Json{{"path", "pipe.pdf"}}.dump())), "'pipe.pdf' is not a file");
  TempDir out;
  auto exported = call(app_.app, "export_project",
                       Json{{"kind", {{"kind", "pdf"}, {"path", "pipe.pdf"}}}, {"dest", (out / "x.pdf").string()}}.dump());
  EXPECT_EQ(error_of(exported), "'pipe.pdf' is not a file");
  EXPECT_FALSE(fs::exists(out / "x.pdf"));
  // The serial command thread is free again: a save answers.
  EXPECT_TRUE(call(app_.app, "write_file", Json{{"path", "main.tex"}, {"content", "saved"}}.dump()).ok);
  EXPECT_FALSE(rescuer.rescued());
}

TEST_F(ProjectPipes, TheExplorerShowsAPipeAsNoFile) {
  Json listing = value_of(call(app_.app, "list_directory", Json{{"path", ""}}.dump()));
  bool seen = false;
  for (const auto& entry : listing["files"]) {
    if (entry["name"] != "pipe.tex") continue;
    seen = true;
    EXPECT_EQ(entry["isFile"], false);
    EXPECT_EQ(entry["isDir"], false);
  }
  EXPECT_TRUE(seen);
}

TEST_F(ProjectPipes, ALinkFileThatIsAPipeLinksNothing) {
  ASSERT_EQ(::mkfifo((root_ / kCloudLinkFileName).c_str(), 0600), 0);
  PipeRescuer rescuer({root_ / kCloudLinkFileName});
  EXPECT_EQ(value_of(call(app_.app, "cloud_link_status"))["linked"], false);
  EXPECT_FALSE(rescuer.rescued());
}

TEST_F(ProjectPipes, APushLeavesPipesOut) {
  PipeRescuer rescuer({root_ / "pipe.tex", root_ / "pipe.pdf"});
  Json pushed = value_of(call(app_.app, "cloud_push", Json{{"auth", auth()}, {"name", "P"}, {"force", false}}.dump()));
  EXPECT_EQ(pushed["status"], "ok");
  Json sent = Json::parse(server_->requests().back()["body"].get<std::string>())["files"];
  ASSERT_EQ(sent.size(), 1u) << sent;
  EXPECT_EQ(sent[0]["path"], "main.tex");
  EXPECT_FALSE(rescuer.rescued());
}

}  // namespace
}  // namespace vellora
