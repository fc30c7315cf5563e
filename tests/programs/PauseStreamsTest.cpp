// The shipped PAUSE at a terminal when one of the program's standard streams is not on it. Only
// standard input decides whether the pause waits, and its prompt goes where the program's
// output goes: redirected to a file, the transcript and the prompt are there, in order.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

#include "harness/Scratch.h"
#include "harness/TerminalJob.h"
#include "programs/PauseOnTerminal.h"
#include "programs/Programs.h"

namespace {

using demo_test::Program;
using demo_test::TerminalJob;
using demo_test::TerminalLaunch;
using demo_test::TerminalOutcome;

struct Streams {
  const char* name;
  const char* redirection;  // of the program's streams, as sh reads it; $1 is a file
  bool inputIsTerminal;     // and so the pause waits for a key
  bool outputToFile;
};
void PrintTo(const Streams& streams, std::ostream* os) { *os << streams.name; }

const Streams kStreams[] = {
    {"OutputToAFile", ">\"$1\"", true, true},
    {"InputNotATerminal", "</dev/null", false, false},
};

std::string contentsOf(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Waits until the pause has set its mode and waits for a key, or the program has ended. A key
// typed then is neither echoed nor lost, even before the pause's reader has begun to read.
bool pauseWaits(TerminalJob& job) {
  demo_test::eventually(
      [&job] { return demo_test::waitsForAKey(job.terminalReads()) || !job.running(); });
  return job.running() && demo_test::waitsForAKey(job.terminalReads());
}

class PauseStreamsTest : public ::testing::TestWithParam<std::tuple<Program, Streams>> {};

TEST_P(PauseStreamsTest, OnlyInputDecidesAndThePromptFollowsTheOutput) {
  const auto& [program, streams] = GetParam();
  const demo_test::ScratchFolder scratch;
  const std::string file = scratch.path() + "/output";
  TerminalLaunch launch;
  launch.program = "sh";
  launch.args = {"-c", std::string("exec \"$0\" ") + streams.redirection, program.path, file};
  launch.path = std::string(TOOLS_DIR) + ":" + demo_test::parentPath();
  launch.patience = demo_test::kTerminalPatience;
  TerminalJob job(launch);
  if (streams.inputIsTerminal) {
    EXPECT_TRUE(pauseWaits(job)) << "the pause did not wait for a key";
    job.type("a");
  }
  // A pause that waited without a terminal for input fails here, at the deadline.
  const TerminalOutcome outcome = job.finish();
  demo_test::expectCleanExit(outcome);
  EXPECT_TRUE(outcome.terminalModeKept);
  EXPECT_EQ(outcome.unreadInput, "");
  const std::string transcript = program.transcript;
  EXPECT_EQ(outcome.out, streams.outputToFile ? "" : demo_test::withCrLf(transcript));
  if (streams.outputToFile) {
    EXPECT_EQ(contentsOf(file), transcript + demo_test::pausePrompt() + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, PauseStreamsTest,
                         ::testing::Combine(::testing::Values(demo_test::kPrograms[0]),
                                            ::testing::ValuesIn(kStreams)),
                         (demo_test::nameOfPair<Program, Streams>));

}  // namespace
