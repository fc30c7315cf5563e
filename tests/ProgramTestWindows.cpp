// Runs each built program as a Windows user does. PAUSE is built into the command interpreter,
// so no stub can stand in for it: the interpreter's own PAUSE ends every run here.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ChildProcess.h"
#include "Programs.h"

namespace {

using demo_test::expectCleanExit;
using demo_test::Input;
using demo_test::Launch;
using demo_test::Outcome;
using demo_test::Output;
using demo_test::Program;

// Standard output in text mode ends its lines with CR LF, as Windows programs do.
std::string withUnixLineEnds(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") != 0) {
      lines += text[i];
    }
  }
  return lines;
}

bool hasOnlyWindowsLineEnds(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      return false;
    }
  }
  return true;
}

// What the interpreter's PAUSE wrote after the transcript: its prompt, whose wording belongs to
// the interpreter. Fails unless the output begins with the whole transcript.
std::string afterTranscript(const std::string& out, const Program& program) {
  const std::string lines = withUnixLineEnds(out);
  const std::string transcript = program.transcript;
  EXPECT_EQ(lines.substr(0, transcript.size()), transcript);
  return lines.size() > transcript.size() ? lines.substr(transcript.size()) : std::string();
}

class WindowsProgramTest : public ::testing::TestWithParam<Program> {
 protected:
  [[nodiscard]] static Launch launch(Input input) {
    Launch launch;
    launch.program = GetParam().path;
    launch.input = input;
    return launch;
  }
};

TEST_P(WindowsProgramTest, HoldsTheConsoleUntilAKeyAfterItsTranscript) {
  Launch held = launch(Input::kKeyAfterDelay);
  held.keyDelay = std::chrono::milliseconds(1500);
  const Outcome outcome = demo_test::run(held);
  expectCleanExit(outcome);
  EXPECT_TRUE(outcome.heldForKey);
  EXPECT_TRUE(hasOnlyWindowsLineEnds(outcome.out));
  // The prompt is out while the run waits, straight after the transcript; for motordemo it
  // continues the last line.
  const std::string prompt = afterTranscript(outcome.outBeforeKey, GetParam());
  ASSERT_FALSE(prompt.empty());
  EXPECT_NE(prompt.front(), '\n');
  EXPECT_EQ(outcome.out.substr(0, outcome.outBeforeKey.size()), outcome.outBeforeKey);
}

TEST_P(WindowsProgramTest, EmptyOrClosedInputEndsTheRun) {
  for (const Input input : {Input::kEmpty, Input::kClosed}) {
    SCOPED_TRACE(input == Input::kEmpty ? "empty" : "closed");
    const Outcome outcome = demo_test::run(launch(input));
    expectCleanExit(outcome);
    afterTranscript(outcome.out, GetParam());
  }
}

TEST_P(WindowsProgramTest, ArgumentsChangeNothing) {
  Launch withArguments = launch(Input::kEmpty);
  withArguments.args = {"--help", "-", "", "PAUSE"};
  const Outcome outcome = demo_test::run(withArguments);
  expectCleanExit(outcome);
  EXPECT_EQ(afterTranscript(outcome.out, GetParam()),
            afterTranscript(demo_test::run(launch(Input::kEmpty)).out, GetParam()));
}

TEST_P(WindowsProgramTest, ClosedOutputStillEndsCleanly) {
  Launch closed = launch(Input::kEmpty);
  closed.output = Output::kClosed;
  expectCleanExit(demo_test::run(closed));
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowsProgramTest, ::testing::ValuesIn(demo_test::kPrograms),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
