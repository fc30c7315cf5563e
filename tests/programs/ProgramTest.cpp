// Runs each built program as a user would, through pipes with stub PAUSE commands, and compares
// what it writes byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "harness/ChildProcess.h"
#include "harness/Scratch.h"
#include "programs/Programs.h"
#include "programs/StubPause.h"

namespace {

using demo_test::Child;
using demo_test::expectAbnormalEnd;
using demo_test::expectCleanExit;
using demo_test::Input;
using demo_test::kMarker;
using demo_test::Launch;
using demo_test::Outcome;
using demo_test::Output;
using demo_test::TranscriptTest;

using ProgramTest = demo_test::StubPauseTest;

// The program leaves its input to the pause, which holds the run until a key comes.
TEST_P(ProgramTest, PauseHoldsTheRunUntilAKey) {
  Launch launch = withStub();
  launch.path = waitingDir_;
  launch.input = Input::kPipe;
  Child child(launch);
  ASSERT_TRUE(child.waitFor(kMarker)) << child.output();
  std::this_thread::sleep_for(demo_test::kStillWaitingAfter);
  EXPECT_TRUE(child.running());
  EXPECT_EQ(child.output(), transcriptThenMarker());

  child.send("k\n");
  const Outcome outcome = child.finish();
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, transcriptThenMarker() + "[k]");
}

TEST_P(ProgramTest, ArgumentsChangeNothing) {
  Launch launch = withStub();
  launch.args = {"--help", "-", "", "PAUSE"};
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, transcriptThenMarker());
  EXPECT_EQ(pauseCalls(), 1);
}

TEST_P(ProgramTest, ClosedInputChangesNothing) {
  Launch launch = withStub();
  launch.input = Input::kClosed;
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, transcriptThenMarker());
}

// With no PAUSE on PATH the shell reports it on standard error; the shipped PAUSE returns at
// once, and silently, when no terminal is there to press a key on. Either way the transcript
// stands alone.
TEST_P(ProgramTest, PauseThatCannotWaitLeavesTheTranscriptAlone) {
  for (const std::string& path :
       {emptyDir_, std::string(TOOLS_DIR) + ":" + demo_test::parentPath()}) {
    const bool shipped = path != emptyDir_;
    SCOPED_TRACE(shipped ? "shipped PAUSE" : "no PAUSE");
    Launch launch = withStub();
    launch.path = path;
    const Outcome outcome = demo_test::run(launch);
    expectCleanExit(outcome);
    EXPECT_EQ(outcome.out, GetParam().transcript);
    if (shipped) {
      EXPECT_EQ(outcome.err, "");
    }
  }
}

TEST_P(ProgramTest, ClosedOutputStillEndsCleanly) {
  Launch launch = withStub();
  launch.output = Output::kClosed;
  expectCleanExit(demo_test::run(launch));
  EXPECT_EQ(pauseCalls(), 1);
}

TEST_P(ProgramTest, FullOutputStillEndsCleanly) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "this system has no /dev/full";
  }
  Launch launch = withStub();
  launch.output = Output::kFull;
  expectCleanExit(demo_test::run(launch));
  EXPECT_EQ(pauseCalls(), 1);
}

// Every line is flushed as it ends, so an abnormal end keeps all of them, and the pause is never
// reached.
TEST_P(ProgramTest, FailedAllocationEndsTheRunAbnormallyKeepingEarlierLines) {
  for (const int record : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "allocation of record " << record);
    const Outcome outcome =
        demo_test::run(demo_test::withFailingAllocation(withStub(), GetParam(), record));
    expectAbnormalEnd(outcome);
    EXPECT_EQ(outcome.out, GetParam().writtenBeforeRecord(record));
    EXPECT_EQ(pauseCalls(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, TranscriptTest, ::testing::ValuesIn(demo_test::kPrograms),
                         demo_test::nameOfProgram);
INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, ::testing::ValuesIn(demo_test::kPrograms),
                         demo_test::nameOfProgram);

}  // namespace
