// One instance per user: the lock, the hand-over over the socket, the private runtime folder.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <thread>

#include "support/test_app.h"

namespace vellora::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningOne) {
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());

  // Both calls come from one process with the same identifier, and the second is not primary while
  // the first still holds the lock.
  auto first = SingleInstance::acquire("org.example.test");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->primary());
  auto second = SingleInstance::acquire("org.example.test");
  ASSERT_TRUE(second) << second.error();
  ASSERT_FALSE(second->primary());

  // Includes an empty and a spaced argument, so the transfer must keep argument boundaries
  // exactly.
  HandOver sent{{"/usr/bin/vellora", "vellora://oauth-callback?x=1", "", "two words"}, "/home/user", "vellora-42_TIME123"};
  // The sender runs on its own thread while this thread waits up to five seconds for the primary's
  // listening handle to become readable, then accepts.
  std::thread sender([&] { EXPECT_TRUE(second->hand_over(sent)); });
  pollfd ready{static_cast<int>(first->listen_handle()), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 5000), 1);
  auto received = first->accept_hand_over();
  sender.join();
  ASSERT_TRUE(received) << received.error();
  EXPECT_EQ(received->argv, sent.argv);
  EXPECT_EQ(received->cwd, sent.cwd);
  EXPECT_EQ(received->activation_token, sent.activation_token);
}

TEST(SingleInstance, TheLockIsFreeAgainWhenTheRunningOneEnds) {
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  {
    // The primary instance is destroyed at the end of this block, which must release the lock.
    auto first = SingleInstance::acquire("org.example.test");
    ASSERT_TRUE(first && first->primary());
  }
  auto again = SingleInstance::acquire("org.example.test");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->primary());
}

TEST(SingleInstance, ARuntimeFolderOpenToOthersIsNotUsed) {
  TempDir runtime, home;
  ::chmod(runtime.path().c_str(), 0777);
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  ScopedEnv cache("XDG_CACHE_HOME", (home / "cache").string());
  auto dir = instance_dir("org.example.vellora-test");
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_NE(*dir, runtime.path());
  struct stat st;
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

// Without a runtime folder the instance folder lies in the user's own cache folder, which no other
// user can create first; a folder of that name open to others is still refused.
TEST(SingleInstance, WithoutARuntimeFolderTheUsersOwnCacheFolderServes) {
  TempDir home;
  // Empty values count as unset, so the fallback is HOME/.cache, and .cache is created private
  // too.
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  ScopedEnv cache("XDG_CACHE_HOME", "");
  ScopedEnv user_home("HOME", home.path().string());
  // What another user could do in the shared temporary folder changes nothing.
  const fs::path squatted = fs::path("/tmp") / ("org.example.squat-" + std::to_string(::getuid()));
  fs::create_directories(squatted);
  ::chmod(squatted.c_str(), 0777);

  auto dir = instance_dir("org.example.squat");
  fs::remove_all(squatted);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, home.path() / ".cache" / "org.example.squat");
  struct stat st;
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat((home.path() / ".cache").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto instance = SingleInstance::acquire("org.example.squat");
  ASSERT_TRUE(instance) << instance.error();
  EXPECT_TRUE(instance->primary());

  ::chmod(dir->c_str(), 0755);
  auto refused = instance_dir("org.example.squat");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "'" + dir->string() + "' is not a private folder of this user");
}

}  // namespace
}  // namespace vellora::platform
