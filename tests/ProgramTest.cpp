// Runs each built program as a user would and compares its standard output byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX declares mkdtemp here
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Programs.h"

namespace {

using demo_test::expectCleanExit;
using demo_test::Input;
using demo_test::Launch;
using demo_test::Outcome;
using demo_test::Output;
using demo_test::Program;

constexpr const char* kMarker = "<<PAUSE>>";

// The stub appends one line per call; a missing file means no call.
int countLines(const std::string& path) {
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    ++lines;
  }
  return lines;
}

// A scratch folder with a stub PAUSE that writes a marker and records each call, one whose PAUSE
// also waits for a line on its input, and an empty folder where no PAUSE can be found.
class ProgramTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "programtest.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    stubDir_ = scratch_ + "/stub";
    waitingDir_ = scratch_ + "/waiting";
    emptyDir_ = scratch_ + "/empty";
    for (const std::string& dir : {stubDir_, waitingDir_, emptyDir_}) {
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    const std::string marker = std::string("printf '%s' '") + kMarker + "'\n";
    writeScript(stubDir_ + "/PAUSE", marker + "echo called >> \"${0%/*}/calls\"\n");
    writeScript(waitingDir_ + "/PAUSE", marker + "read -r key\n");
  }

  static void writeScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ASSERT_EQ(chmod(path.c_str(), 0700), 0);
  }

  void TearDown() override { std::filesystem::remove_all(scratch_); }

  [[nodiscard]] Launch withStub() const { return {GetParam().path, {}, stubDir_}; }
  [[nodiscard]] int pauseCalls() const { return countLines(stubDir_ + "/calls"); }

  std::string scratch_;
  std::string stubDir_;
  std::string waitingDir_;
  std::string emptyDir_;
};

TEST_P(ProgramTest, WritesItsTranscriptThenPausesOnce) {
  const Outcome outcome = demo_test::run(withStub());
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, std::string(GetParam().transcript) + kMarker);
  EXPECT_EQ(pauseCalls(), 1);
}

// The program leaves its input to the pause, which holds the run until a key comes.
TEST_P(ProgramTest, PauseHoldsTheRunUntilAKey) {
  Launch launch = withStub();
  launch.path = waitingDir_;
  launch.input = Input::kKeyAfterDelay;
  launch.keyDelay = std::chrono::milliseconds(300);
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_TRUE(outcome.heldForKey);
  EXPECT_EQ(outcome.outBeforeKey, std::string(GetParam().transcript) + kMarker);
  EXPECT_EQ(outcome.out, outcome.outBeforeKey);
}

TEST_P(ProgramTest, ArgumentsChangeNothing) {
  Launch launch = withStub();
  launch.args = {"--help", "-", "", "PAUSE"};
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, std::string(GetParam().transcript) + kMarker);
  EXPECT_EQ(pauseCalls(), 1);
}

TEST_P(ProgramTest, ClosedInputChangesNothing) {
  Launch launch = withStub();
  launch.input = Input::kClosed;
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, std::string(GetParam().transcript) + kMarker);
}

// With no PAUSE on PATH the shell reports it on standard error; the shipped PAUSE returns at
// once when no terminal is there to press a key on. Either way the transcript stands alone.
TEST_P(ProgramTest, PauseThatCannotWaitLeavesTheTranscriptAlone) {
  for (const std::string& path : {emptyDir_, std::string(TOOLS_DIR)}) {
    SCOPED_TRACE(path == emptyDir_ ? "no PAUSE" : "shipped PAUSE");
    Launch launch = withStub();
    launch.path = path;
    const Outcome outcome = demo_test::run(launch);
    expectCleanExit(outcome);
    EXPECT_EQ(outcome.out, GetParam().transcript);
  }
}

TEST_P(ProgramTest, UnwritableOutputStillEndsCleanly) {
  for (const Output output : {Output::kClosed, Output::kFull}) {
    SCOPED_TRACE(output == Output::kClosed ? "closed" : "full device");
    Launch launch = withStub();
    launch.output = output;
    expectCleanExit(demo_test::run(launch));
    EXPECT_EQ(pauseCalls(), output == Output::kClosed ? 1 : 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, ::testing::ValuesIn(demo_test::kPrograms),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
