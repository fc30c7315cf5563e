// Runs each built program as a Windows user does. PAUSE is built into the command interpreter,
// so no stub can stand in for it: the interpreter's own PAUSE ends every run here, and its
// prompt, whose wording is the interpreter's, follows the transcript.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "ChildProcess.h"
#include "Programs.h"

namespace {

using demo_test::Child;
using demo_test::expectAbnormalEnd;
using demo_test::expectCleanExit;
using demo_test::Input;
using demo_test::Launch;
using demo_test::Outcome;
using demo_test::Output;
using demo_test::Program;
using demo_test::withCrLf;

// How long a run that waits for a key is watched to see that it goes on waiting.
constexpr std::chrono::milliseconds kMoment{500};

// Standard output in text mode ends every line with CR LF, as Windows programs do. Fails unless
// the output is the whole transcript and then the interpreter's prompt, which continues the last
// line; gives the prompt.
std::string promptAfterTranscript(const std::string& out, const Program& program) {
  const std::string transcript = withCrLf(program.transcript);
  EXPECT_EQ(out.substr(0, transcript.size()), transcript);
  for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) {
    EXPECT_TRUE(at > 0 && out[at - 1] == '\r') << "a bare LF at " << at;
  }
  std::string prompt = out.size() > transcript.size() ? out.substr(transcript.size()) : "";
  EXPECT_NE(prompt, "");
  EXPECT_TRUE(prompt.empty() || (prompt.front() != '\r' && prompt.front() != '\n')) << prompt;
  return prompt;
}

// When Wine loses the interpreter that a program starts for its pause, the run just ends after
// its whole transcript, with no prompt. Only that is run once more, and said; a program that
// never pauses still fails, because it does so twice.
bool lostThePause(const std::string& out, const Program& program) {
  if (!demo_test::underWine() || out != withCrLf(program.transcript)) {
    return false;
  }
  static_cast<void>(std::fprintf(
      stderr, "warning: %s showed no prompt under Wine; running it once more\n", program.name));
  return true;
}

Outcome runToThePause(const Launch& launch, const Program& program) {
  Outcome outcome = demo_test::run(launch);
  if (outcome.exited && outcome.status == 0 && lostThePause(outcome.out, program)) {
    outcome = demo_test::run(launch);
  }
  return outcome;
}

Launch launchOf(const std::string& program, Input input = Input::kEmpty) {
  Launch launch;
  launch.program = program;
  launch.input = input;
  return launch;
}

class WindowsProgramTest : public ::testing::TestWithParam<Program> {};

TEST_P(WindowsProgramTest, HoldsTheConsoleUntilAKeyAfterItsTranscript) {
  const std::string transcript = withCrLf(GetParam().transcript);
  const auto promptShown = [&transcript](const std::string& out) {
    return out.size() > transcript.size();
  };
  auto started = std::make_unique<Child>(launchOf(GetParam().path, Input::kPipe));
  if (!started->waitUntil(promptShown) && !started->running() &&
      lostThePause(started->output(), GetParam())) {
    started = std::make_unique<Child>(launchOf(GetParam().path, Input::kPipe));
  }
  Child& child = *started;
  ASSERT_TRUE(child.waitUntil(promptShown)) << child.output();
  std::this_thread::sleep_for(kMoment);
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
    const Outcome outcome = runToThePause(launchOf(GetParam().path, input), GetParam());
    expectCleanExit(outcome);
    promptAfterTranscript(outcome.out, GetParam());
  }
}

TEST_P(WindowsProgramTest, ArgumentsChangeNothing) {
  Launch withArguments = launchOf(GetParam().path);
  withArguments.args = {"--help", "-", "", "PAUSE"};
  const Outcome outcome = runToThePause(withArguments, GetParam());
  expectCleanExit(outcome);
  promptAfterTranscript(outcome.out, GetParam());
  EXPECT_EQ(outcome.out, runToThePause(launchOf(GetParam().path), GetParam()).out);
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

// Installed into a prefix and run from another folder, or unpacked from the ZIP and run in its
// own folder, as a double-click does: each .exe runs on its own, with no DLL beside it.
struct Deployment {
  const char* name;
  const char* binDir;
  bool runsInItsFolder;
};
void PrintTo(const Deployment& deployment, std::ostream* os) { *os << deployment.name; }

class DeployedProgramTest : public ::testing::TestWithParam<std::tuple<Deployment, Program>> {};

TEST_P(DeployedProgramTest, RunsOnItsOwn) {
  const auto& [deployment, program] = GetParam();
  Launch launch = launchOf(program.in(deployment.binDir));
  launch.workingDir = deployment.runsInItsFolder ? deployment.binDir : ::testing::TempDir();
  const Outcome outcome = runToThePause(launch, program);
  expectCleanExit(outcome);
  promptAfterTranscript(outcome.out, program);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DeployedProgramTest,
    ::testing::Combine(::testing::Values(Deployment{"installed", INSTALLED_BIN_DIR, false},
                                         Deployment{"unpacked", UNPACKED_BIN_DIR, true}),
                       ::testing::ValuesIn(demo_test::kPrograms)),
    (demo_test::nameOfPair<Deployment, Program>));

}  // namespace
