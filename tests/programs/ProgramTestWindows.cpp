// Runs each built program as a Windows user does. PAUSE is built into the command interpreter,
// so no stub can stand in for it: the interpreter's own PAUSE ends every run here, and its
// prompt, whose wording is the interpreter's, follows the transcript.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness/ChildProcess.h"
#include "programs/Programs.h"
#include "programs/WindowsRuns.h"

namespace {

using demo_test::Child;
using demo_test::expectAbnormalEnd;
using demo_test::expectCleanExit;
using demo_test::Input;
using demo_test::Launch;
using demo_test::launchOf;
using demo_test::Outcome;
using demo_test::Output;
using demo_test::Program;
using demo_test::promptAfterTranscript;
using demo_test::withCrLf;

// A build that skips its pause one run in twenty must not pass: the chance that every one of
// these runs, of all three programs, pauses anyway is 0.95^180, about one in ten thousand. They
// run a few at a time, so that the test stays quick.
constexpr std::size_t kManyRuns = 60;
constexpr std::size_t kRunsAtOnce = 6;

class WindowsProgramTest : public ::testing::TestWithParam<Program> {};

TEST_P(WindowsProgramTest, HoldsTheConsoleUntilAKeyAfterItsTranscript) {
  const std::string transcript = withCrLf(GetParam().transcript);
  Child child(launchOf(GetParam().path, Input::kPipe));
  ASSERT_TRUE(child.waitUntil([&transcript](const std::string& out) {
    return out.size() > transcript.size();
  })) << child.output();
  std::this_thread::sleep_for(demo_test::kStillWaitingAfter);
  EXPECT_TRUE(child.running());
  const std::string prompt = promptAfterTranscript(child.output(), GetParam());

  child.send("\r\n");
  const Outcome outcome = child.finish();
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out.substr(0, transcript.size() + prompt.size()), transcript + prompt);
}

TEST_P(WindowsProgramTest, EmptyOrClosedInputEndsTheRun) {
  for (const Input input : {Input::kEmpty, Input::kClosed}) {
    SCOPED_TRACE(input == Input::kEmpty ? "empty" : "closed");
    const Outcome outcome = demo_test::run(launchOf(GetParam().path, input));
    expectCleanExit(outcome);
    promptAfterTranscript(outcome.out, GetParam());
  }
}

TEST_P(WindowsProgramTest, PausesInEveryOneOfManyRuns) {
  for (std::size_t first = 0; first < kManyRuns; first += kRunsAtOnce) {
    std::vector<std::unique_ptr<Child>> together(kRunsAtOnce);
    for (std::unique_ptr<Child>& child : together) {
      child = std::make_unique<Child>(launchOf(GetParam().path));
    }
    for (std::size_t run = 0; run < together.size(); ++run) {
      SCOPED_TRACE(testing::Message() << "run " << first + run);
      const Outcome outcome = together[run]->finish();
      expectCleanExit(outcome);
      promptAfterTranscript(outcome.out, GetParam());
    }
  }
}

TEST_P(WindowsProgramTest, ArgumentsChangeNothing) {
  Launch withArguments = launchOf(GetParam().path);
  withArguments.args = {"--help", "-", "", "PAUSE"};
  const Outcome outcome = demo_test::run(withArguments);
  expectCleanExit(outcome);
  promptAfterTranscript(outcome.out, GetParam());
  EXPECT_EQ(outcome.out, demo_test::run(launchOf(GetParam().path)).out);
}

TEST_P(WindowsProgramTest, ClosedOutputStillEndsCleanly) {
  Launch closed = launchOf(GetParam().path);
  closed.output = Output::kClosed;
  expectCleanExit(demo_test::run(closed));
}

// Every line is flushed as it ends, so an abnormal end keeps all of them; the pause, and so its
// prompt, never comes.
TEST_P(WindowsProgramTest, FailedAllocationEndsTheRunAbnormallyKeepingEarlierLines) {
  for (const int record : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "allocation of record " << record);
    const Outcome outcome =
        demo_test::run(demo_test::withFailingAllocation(launchOf(""), GetParam(), record));
    expectAbnormalEnd(outcome);
    EXPECT_EQ(outcome.out, withCrLf(GetParam().writtenBeforeRecord(record)));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowsProgramTest, ::testing::ValuesIn(demo_test::kPrograms),
                         demo_test::nameOfProgram);

}  // namespace
