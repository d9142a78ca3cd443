// One instance per user: the lock, the hand-over over the socket, the private runtime folder.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <thread>

#include "support/test_app.h"

namespace vellora::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningOne) {
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());

  auto first = SingleInstance::acquire("org.example.test");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->primary());
  auto second = SingleInstance::acquire("org.example.test");
  ASSERT_TRUE(second) << second.error();
  ASSERT_FALSE(second->primary());

  HandOver sent{{"/usr/bin/vellora", "vellora://oauth-callback?x=1", "", "two words"}, "/home/user", "vellora-42_TIME123"};
  std::thread sender([&] { EXPECT_TRUE(second->hand_over(sent)); });
  pollfd ready{first->listen_fd(), POLLIN, 0};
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
    auto first = SingleInstance::acquire("org.example.test");
    ASSERT_TRUE(first && first->primary());
  }
  auto again = SingleInstance::acquire("org.example.test");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->primary());
}

TEST(SingleInstance, ARuntimeFolderOpenToOthersIsNotUsed) {
  TempDir runtime;
  ::chmod(runtime.path().c_str(), 0777);
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  auto dir = instance_dir("org.example.vellora-test");
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_NE(*dir, runtime.path());
  struct stat st;
  ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

}  // namespace
}  // namespace vellora::platform
