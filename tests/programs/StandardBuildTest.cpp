// Runs the copy of each program that the build made in each C++ standard, and compares what it
// writes with the program's own transcript: a standard may change how the sources compile, never
// what a run writes.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "harness/ChildProcess.h"
#include "programs/Programs.h"
#ifdef _WIN32
#include "programs/WindowsRuns.h"
#else
#include "programs/StubPause.h"
#endif

namespace {

using demo_test::Outcome;
using demo_test::Program;

// Every program in every standard the build made copies in: the copy is the program with the
// standard in its name (filmdemo_cxx11, filmdemo_gnu11), in the copies' folder.
std::vector<Program> copiesInEachStandard() {
  // The names and paths the table points into, for as long as the test program runs.
  static std::deque<std::string> texts;
  std::vector<Program> copies;
  std::istringstream suffixes(STANDARD_SUFFIXES);
  for (std::string suffix; suffixes >> suffix;) {
    for (const Program& program : demo_test::kPrograms) {
      Program copy = program;
      copy.name = texts.emplace_back(std::string(program.name) + "_" + suffix).c_str();
      copy.path = texts.emplace_back(copy.in(STANDARD_COPY_DIR)).c_str();
      copies.push_back(copy);
    }
  }
  return copies;
}

#ifdef _WIN32
class StandardBuildTest : public ::testing::TestWithParam<Program> {};

// The interpreter's own PAUSE ends the run; its prompt continues the transcript.
TEST_P(StandardBuildTest, WritesItsTranscriptThenTheInterpretersPrompt) {
  const Outcome outcome = demo_test::run(demo_test::launchOf(GetParam().path));
  demo_test::expectCleanExit(outcome);
  demo_test::promptAfterTranscript(outcome.out, GetParam());
}
#else
using StandardBuildTest = demo_test::StubPauseTest;

TEST_P(StandardBuildTest, WritesItsTranscriptThenPausesOnce) {
  const Outcome outcome = demo_test::run(withStub());
  demo_test::expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, transcriptThenMarker());
  EXPECT_EQ(pauseCalls(), 1);
}
#endif

INSTANTIATE_TEST_SUITE_P(Standards, StandardBuildTest, ::testing::ValuesIn(copiesInEachStandard()),
                         demo_test::nameOfProgram);

}  // namespace
