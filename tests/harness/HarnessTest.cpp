// The child-process harness itself: what every program test stands on.
#include <gtest/gtest.h>

#include "harness/ChildProcess.h"

namespace {

using demo_test::Launch;
using demo_test::Outcome;

// This test runner ignores SIGPIPE, and an ignored signal survives exec; a child that inherited
// that would behave differently depending on the tests before it. A writer whose reader has gone
// must die of SIGPIPE (status 128 + 13), not merely see a write error.
TEST(Harness, ChildStartsWithDefaultSignalDispositions) {
  Launch launch;
  launch.program = "sh";
  launch.args = {"-c", "(yes; echo \"writer ended with $?\" >&2) | head -c 1 >/dev/null"};
  const Outcome outcome = demo_test::run(launch);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "writer ended with 141\n");
}

}  // namespace
