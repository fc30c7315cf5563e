// One check for every build of the programs, run by each test program over its own table of
// builds: the build, the copies in each C++ standard, the programs built by hand.
#include <gtest/gtest.h>

#include "harness/ChildProcess.h"
#include "programs/Programs.h"
#include "programs/StubPause.h"

namespace demo_test {
namespace {

TEST_P(TranscriptTest, WritesItsTranscriptThenPausesOnce) {
  const Outcome outcome = run(withStub());
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, transcriptThenMarker());
  EXPECT_EQ(pauseCalls(), 1);
}

}  // namespace
}  // namespace demo_test
