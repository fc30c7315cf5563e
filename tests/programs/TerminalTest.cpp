// Runs each program on a pseudo-terminal with the shipped PAUSE first on PATH, as a user runs it
// in a terminal, and checks what the terminal showed and kept.
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "harness/ChildProcess.h"
#include "harness/Scratch.h"
#include "programs/Programs.h"

namespace {

using demo_test::Child;
using demo_test::expectCleanExit;
using demo_test::Launch;
using demo_test::Outcome;
using demo_test::Program;
using demo_test::withCrLf;

constexpr const char* kPrompt = "Press any key to continue . . . ";
// How long a run that waits for a key is watched to see that it goes on waiting.
constexpr std::chrono::milliseconds kMoment{200};

// On a pseudo-terminal with the shipped PAUSE first on PATH, as a user runs the programs in a
// terminal. The terminal shows each line end as CR LF, and motordemo's prompt continues its open
// line.
Launch onTerminal(const Program& program) {
  Launch launch;
  launch.program = program.path;
  launch.path = std::string(TOOLS_DIR) + ":" + demo_test::parentPath();
  launch.terminal = true;
  return launch;
}

// What ends the pause: a key typed on the terminal, or a signal to the terminal's foreground
// processes. While the interpreter runs, the program ignores SIGINT and SIGQUIT and goes on to
// exit 0; a hang-up or SIGTERM ends it.
struct Ending {
  const char* name;
  const char* key;   // the bytes a key sends, or nullptr for a signal
  int signalNumber;  // with no key
};
void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

const Ending kEndings[] = {
    {"Letter", "a", 0},
    {"Space", " ", 0},
    {"Enter", "\r", 0},
    {"Backspace", "\x7f", 0},
    {"Escape", "\x1b", 0},
    {"UpArrow", "\x1b[A", 0},
    {"F1", "\x1bOP", 0},
    {"F5", "\x1b[15~", 0},
    {"CtrlRight", "\x1b[1;5C", 0},
    {"TwoByteLetter", "\xc3\xa9", 0},      // é
    {"ThreeByteSign", "\xe2\x82\xac", 0},  // €
    {"FourByteEmoji", "\xf0\x9f\x98\x80", 0},
    {"CtrlC", "\x03", 0},
    {"CtrlBackslash", "\x1c", 0},
    {"CtrlD", "\x04", 0},
    {"CtrlZ", "\x1a", 0},
    {"CtrlS", "\x13", 0},
    {"Hangup", nullptr, SIGHUP},
    {"Terminate", nullptr, SIGTERM},
    {"Interrupt", nullptr, SIGINT},
    {"Quit", nullptr, SIGQUIT},
};

class TerminalTest : public ::testing::TestWithParam<std::tuple<Program, Ending>> {};

// The run waits at the prompt; whatever ends the pause, the terminal then has its mode back,
// nothing typed is left for the shell, and the prompt's line is closed.
TEST_P(TerminalTest, PauseEndsAndLeavesTheTerminalAsFound) {
  const auto& [program, ending] = GetParam();
  const std::string transcriptThenPrompt = withCrLf(program.transcript) + kPrompt;
  Child child(onTerminal(program));
  ASSERT_TRUE(child.waitFor(kPrompt)) << child.output();
  std::this_thread::sleep_for(kMoment);
  EXPECT_TRUE(child.running());
  EXPECT_EQ(child.output(), transcriptThenPrompt);

  if (ending.key != nullptr) {
    child.send(ending.key);
  } else {
    child.signalJob(ending.signalNumber);
  }
  const Outcome outcome = child.finish();
  if (ending.signalNumber == SIGHUP || ending.signalNumber == SIGTERM) {
    EXPECT_EQ(outcome.signalNumber, ending.signalNumber);
  } else {
    expectCleanExit(outcome);
  }
  EXPECT_TRUE(outcome.terminalModeKept);
  EXPECT_EQ(outcome.unreadInput, "");
  EXPECT_EQ(outcome.out, transcriptThenPrompt + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, TerminalTest,
                         ::testing::Combine(::testing::ValuesIn(demo_test::kPrograms),
                                            ::testing::ValuesIn(kEndings)),
                         (demo_test::nameOfPair<Program, Ending>));

}  // namespace
