// Showing the templates folder through the desktop's default handler for folders. GLib reads the
// XDG folders once per process, so each case runs in a fresh copy of the test program.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/test_app.h"

namespace vellora::test {
namespace {

class OpenTemplatesDir : public ::testing::Test {
 protected:
  // The threadsafe style runs each EXPECT_EXIT statement in a fresh run of the test program, so
  // the XDG variables set inside the statement are read anew rather than inherited from the parent
  // process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A handler for folders that writes the address it was given into a file.
void install_recording_handler(const fs::path& data, const fs::path& config, const fs::path& record) {
  const fs::path script = data / "record-open.sh";
  // printf '%s' writes the first argument with no newline added, because the test compares the
  // file's whole text to the folder path.
  write_text(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.string() + "'\n");
  // Without the execute bit the desktop entry could not start the script.
  fs::permissions(script, fs::perms::owner_all);
  // MimeType ties this entry to folders, and %u hands the script the opened address as $1.
  write_text(data / "applications" / "vellora-test-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.string() +
                 " %u\nMimeType=inode/directory;\n");
  // This default only applies once XDG_CONFIG_HOME points at config, which the test sets after
  // installing the handler.
  write_text(config / "mimeapps.list", "[Default Applications]\ninode/directory=vellora-test-browser.desktop\n");
}

TEST_F(OpenTemplatesDir, TheDefaultHandlerReceivesTheFolder) {
  // The statement runs in the child, which reports through its exit code: 2 if the command failed,
  // 3 if the wrong folder was opened. The handler may run after the reply, so the child polls the
  // record file for up to 200 × 50 ms, 10 s in all.
  EXPECT_EXIT(
      {
        TestApp t;
        const fs::path config = t.home.path() / "config";
        const fs::path record = t.home.path() / "opened.txt";
        install_recording_handler(t.home.path() / "data", config, record);
        ScopedEnv config_home("XDG_CONFIG_HOME", config.string());
        ScopedEnv data_dirs("XDG_DATA_DIRS", (t.home.path() / "none").string());
        ScopedEnv config_dirs("XDG_CONFIG_DIRS", (t.home.path() / "none").string());
        const Reply reply = call(t.app, "open_templates_dir");
        if (!reply.ok || reply.body != "null") {
          fprintf(stderr, "answer: %s\n", reply.body.c_str());
          // std::_Exit ends the child without running destructors, so the ScopedEnv and TestApp
          // clean-ups do not run there.
          std::_Exit(2);
        }
        for (int i = 0; i < 200 && read_text(record).empty(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string expected = (t.data_dir() / "templates").string();
        if (read_text(record) != expected) {
          fprintf(stderr, "opened: '%s', expected '%s'\n", read_text(record).c_str(), expected.c_str());
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// With every XDG path pointing at a missing folder, no folder handler can be found. The command
// must still have created the templates folder with its README before reporting the error.
TEST_F(OpenTemplatesDir, NoHandlerIsReported) {
  // The child prints the message, so both the exit code and the stderr text must match.
  EXPECT_EXIT(
      {
        TestApp t;
        ScopedEnv config_home("XDG_CONFIG_HOME", (t.home.path() / "none").string());
        ScopedEnv data_dirs("XDG_DATA_DIRS", (t.home.path() / "none").string());
        ScopedEnv config_dirs("XDG_CONFIG_DIRS", (t.home.path() / "none").string());
        const std::string message = error_of(call(t.app, "open_templates_dir"));
        fprintf(stderr, "%s\n", message.c_str());
        std::_Exit(message.starts_with("Could not open the templates folder: ") &&
                           fs::is_regular_file(t.data_dir() / "templates" / "README.txt")
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "Could not open the templates folder: ");
}

}  // namespace
}  // namespace vellora::test
