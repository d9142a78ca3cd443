#pragma once
// A test suite's fixture for commands that work in a project and talk to the server: one stand-in
// server for the whole suite, and for each test a fresh application state with an empty project
// folder opened in it.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/stand_in.h"
#include "support/test_app.h"

namespace vellora::test {

class ServerProjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new StandIn(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    server_->reset();
    std::filesystem::create_directories(root_);
    ASSERT_TRUE(call(app_.app, "open_project", Json{{"path", root_.string()}}.dump()).ok);
    root_ = std::filesystem::canonical(root_);
  }
  // The `auth` argument of the server commands.
  Json auth() const { return Json{{"url", server_->url()}, {"token", "tok"}}; }

  static inline StandIn* server_ = nullptr;
  TestApp app_;
  TempDir folder_;
  std::filesystem::path root_ = folder_ / "project";
};

}  // namespace vellora::test
