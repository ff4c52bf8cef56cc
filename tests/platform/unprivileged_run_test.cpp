// The helper the "no rights" tests stand on: it must really run the function
// without rights, pass its answer on, and never turn a dead run into a pass.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "support/test_support.h"

namespace velmarind {
namespace {

using testing::RunUnprivileged;
using testing::UnprivilegedRun;

TEST(RunUnprivilegedTest, PassesTheAnswerOn) {
  const UnprivilegedRun yes = RunUnprivileged([] { return true; });
  EXPECT_TRUE(yes.ran);
  EXPECT_TRUE(yes.answer);
  const UnprivilegedRun no = RunUnprivileged([] { return false; });
  EXPECT_TRUE(no.ran);
  EXPECT_FALSE(no.answer);
}

TEST(RunUnprivilegedTest, TheFunctionRunsWithoutRootRights) {
  RUN_UNPRIVILEGED_OR_SKIP(unprivileged, [] { return ::geteuid() != 0 && ::getegid() != 0; });
  EXPECT_TRUE(unprivileged);
}

TEST(RunUnprivilegedTest, ADeadRunIsAFailureNotAnAnswer) {
  if (::geteuid() != 0) GTEST_SKIP() << "the function runs in this process when the tests are not root";
  EXPECT_NONFATAL_FAILURE(RunUnprivileged([] {
                            ::raise(SIGKILL);
                            return false;
                          }),
                          "the unprivileged run died");
  EXPECT_NONFATAL_FAILURE(RunUnprivileged([]() -> bool { ::_exit(5); }), "the unprivileged run died");
}

}  // namespace
}  // namespace velmarind
