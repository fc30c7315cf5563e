// The programs as a user gets them: built by hand with the README's compiler commands, installed
// into a prefix, or unpacked from the package.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "harness/ChildProcess.h"
#include "harness/Scratch.h"
#include "programs/Programs.h"
#include "programs/StubPause.h"

namespace {

using demo_test::expectCleanExit;
using demo_test::Launch;
using demo_test::Outcome;
using demo_test::Program;

// The programs built by hand with the README's compiler commands pass the build's own check,
// where the build makes them.
#ifdef HAND_BUILT_DIR
using demo_test::TranscriptTest;
INSTANTIATE_TEST_SUITE_P(HandBuilt, TranscriptTest,
                         ::testing::ValuesIn(demo_test::copiesIn(HAND_BUILT_DIR)),
                         demo_test::nameOfProgram);
#endif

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
  const demo_test::ScratchFolder elsewhere;
  Launch launch;
  launch.program = program.name;
  launch.path = std::string(deployment.binDir) + ":" + demo_test::parentPath();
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

}  // namespace
