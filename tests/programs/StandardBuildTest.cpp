// Runs the copy of each program that the build made in each C++ standard, and compares what it
// writes with the program's own transcript: a standard may change how the sources compile, never
// what a run writes.
#include <gtest/gtest.h>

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

using demo_test::Program;

// Every program in every standard the build made copies in: the copy is the program with the
// standard in its name (filmdemo_cxx11, filmdemo_gnu11), in the copies' folder.
std::vector<Program> copiesInEachStandard() {
  std::vector<Program> copies;
  std::istringstream suffixes(STANDARD_SUFFIXES);
  for (std::string suffix; suffixes >> suffix;) {
    for (const Program& copy : demo_test::copiesIn(STANDARD_COPY_DIR, "_" + suffix)) {
      copies.push_back(copy);
    }
  }
  return copies;
}

#ifdef _WIN32
class StandardBuildTest : public ::testing::TestWithParam<Program> {};

// The interpreter's own PAUSE ends the run; its prompt continues the transcript.
TEST_P(StandardBuildTest, WritesItsTranscriptThenTheInterpretersPrompt) {
  const demo_test::Outcome outcome = demo_test::run(demo_test::launchOf(GetParam().path));
  demo_test::expectCleanExit(outcome);
  demo_test::promptAfterTranscript(outcome.out, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Standards, StandardBuildTest, ::testing::ValuesIn(copiesInEachStandard()),
                         demo_test::nameOfProgram);
#else
using demo_test::TranscriptTest;

INSTANTIATE_TEST_SUITE_P(Standards, TranscriptTest, ::testing::ValuesIn(copiesInEachStandard()),
                         demo_test::nameOfProgram);
#endif

}  // namespace
