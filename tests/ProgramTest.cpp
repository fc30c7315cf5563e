// Runs each built program as a user would and compares what it writes byte for byte: through
// pipes with stub PAUSE commands, on a pseudo-terminal with the shipped PAUSE, and installed,
// unpacked from its package or built by hand.
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX declares mkdtemp here
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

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

constexpr const char* kMarker = "<<PAUSE>>";
constexpr const char* kPrompt = "Press any key to continue . . . ";
// How long a run that waits for a key is watched to see that it goes on waiting. A pause that
// does not wait ends long before; one that does is never ended by this.
constexpr std::chrono::milliseconds kMoment{200};

// The stub appends one line per call; a missing file means no call.
int countLines(const std::string& path) {
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    ++lines;
  }
  return lines;
}

std::string parentPath() {
  const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe): tests run on one thread
  return path == nullptr ? "/usr/bin:/bin" : path;
}

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = ::testing::TempDir() + "programtest.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ScratchFolder(ScratchFolder&&) = delete;
  ScratchFolder& operator=(ScratchFolder&&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A stub PAUSE that writes a marker and records each call; one whose PAUSE then also reads a
// line and shows what it read, so that the test sees the key reach the pause; and an empty folder
// where no PAUSE can be found.
class ProgramTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    stubDir_ = scratch_.path() + "/stub";
    waitingDir_ = scratch_.path() + "/waiting";
    emptyDir_ = scratch_.path() + "/empty";
    for (const std::string& dir : {stubDir_, waitingDir_, emptyDir_}) {
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    const std::string marker = std::string("printf '%s' '") + kMarker + "'\n";
    writeScript(stubDir_ + "/PAUSE", marker + "echo called >> \"${0%/*}/calls\"\n");
    writeScript(waitingDir_ + "/PAUSE", marker + "read -r key\nprintf '[%s]' \"$key\"\n");
  }

  static void writeScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ASSERT_EQ(chmod(path.c_str(), 0700), 0);
  }

  [[nodiscard]] Launch withStub() const {
    Launch launch;
    launch.program = GetParam().path;
    launch.path = stubDir_;
    return launch;
  }
  [[nodiscard]] int pauseCalls() const { return countLines(stubDir_ + "/calls"); }
  [[nodiscard]] static std::string transcriptThenMarker() {
    return std::string(GetParam().transcript) + kMarker;
  }

  ScratchFolder scratch_;
  std::string stubDir_;
  std::string waitingDir_;
  std::string emptyDir_;
};

TEST_P(ProgramTest, WritesItsTranscriptThenPausesOnce) {
  const Outcome outcome = demo_test::run(withStub());
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, transcriptThenMarker());
  EXPECT_EQ(pauseCalls(), 1);
}

// The program leaves its input to the pause, which holds the run until a key comes.
TEST_P(ProgramTest, PauseHoldsTheRunUntilAKey) {
  Launch launch = withStub();
  launch.path = waitingDir_;
  launch.input = Input::kPipe;
  Child child(launch);
  ASSERT_TRUE(child.waitFor(kMarker)) << child.output();
  std::this_thread::sleep_for(kMoment);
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
  for (const std::string& path : {emptyDir_, std::string(TOOLS_DIR) + ":" + parentPath()}) {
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

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, ::testing::ValuesIn(demo_test::kPrograms),
                         demo_test::nameOfProgram);

// This test runner ignores SIGPIPE, and an ignored signal survives exec; a child that inherited
// that would behave differently depending on the tests before it. A writer whose reader has gone
// must die of SIGPIPE (status 128 + 13), not merely see a write error.
TEST(Harness, ChildStartsWithDefaultSignalDispositions) {
  Launch launch;
  launch.program = "sh";
  launch.args = {"-c", "(yes; echo \"writer ended with $?\" >&2) | head -c 1 >/dev/null"};
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.err, "writer ended with 141\n");
}

// The same checks for the programs built by hand with the README's compiler commands.
class HandBuiltProgramTest : public ProgramTest {};

TEST_P(HandBuiltProgramTest, WritesItsTranscriptThenPausesOnce) {
  Launch launch = withStub();
  launch.program = GetParam().in(HAND_BUILT_DIR);
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, transcriptThenMarker());
  EXPECT_EQ(pauseCalls(), 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, HandBuiltProgramTest, ::testing::ValuesIn(demo_test::kPrograms),
                         demo_test::nameOfProgram);

// Installed into a prefix, or unpacked from the package, and started by name from another
// folder with that bin/ first on PATH: the PAUSE beside the programs is found, and without a
// terminal it returns at once, so nothing at all goes to standard error.
struct Deployment {
  const char* name;
  const char* binDir;
};
void PrintTo(const Deployment& deployment, std::ostream* os) { *os << deployment.name; }

class DeployedProgramTest : public ::testing::TestWithParam<std::tuple<Deployment, Program>> {};

TEST_P(DeployedProgramTest, RunsByNameWithItsPauseBesideIt) {
  const auto& [deployment, program] = GetParam();
  const ScratchFolder elsewhere;
  Launch launch;
  launch.program = program.name;
  launch.path = std::string(deployment.binDir) + ":" + parentPath();
  launch.workingDir = elsewhere.path();
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, program.transcript);
  EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DeployedProgramTest,
    ::testing::Combine(::testing::Values(Deployment{"installed", INSTALLED_BIN_DIR},
                                         Deployment{"unpacked", UNPACKED_BIN_DIR}),
                       ::testing::ValuesIn(demo_test::kPrograms)),
    (demo_test::nameOfPair<Deployment, Program>));

// On a pseudo-terminal with the shipped PAUSE first on PATH, as a user runs the programs in a
// terminal. The terminal shows each line end as CR LF, and motordemo's prompt continues its open
// line.
Launch onTerminal(const Program& program) {
  Launch launch;
  launch.program = program.path;
  launch.path = std::string(TOOLS_DIR) + ":" + parentPath();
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
    child.signalGroup(ending.signalNumber);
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
