// The programs as a Windows user gets them: installed into a prefix, or unpacked from the ZIP.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "harness/ChildProcess.h"
#include "programs/Programs.h"
#include "programs/WindowsRuns.h"

namespace {

using demo_test::expectCleanExit;
using demo_test::Launch;
using demo_test::launchOf;
using demo_test::Outcome;
using demo_test::Program;
using demo_test::promptAfterTranscript;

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
  const Outcome outcome = demo_test::run(launch);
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
