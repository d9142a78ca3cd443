#pragma once
// The fixture of tests that check what file permissions refuse. Root passes every permission
// check, so such a test proves nothing as root: a suite whose name ends in "Unprivileged" carries
// the ctest label "unprivileged", the test command runs that label as an ordinary user
// (scripts/ctest-unprivileged.sh), and run as root these tests fail instead of passing unseen.
#include <gtest/gtest.h>
#include <unistd.h>

namespace vellora::test {

template <class Base = ::testing::Test>
class Unprivileged : public Base {
 protected:
  void SetUp() override {
    ASSERT_NE(::geteuid(), 0u) << "this test checks file permissions, which do not bind root: run it as an "
                                  "ordinary user (bash scripts/ctest-unprivileged.sh BUILD_DIR does)";
    Base::SetUp();
  }
};

}  // namespace vellora::test
