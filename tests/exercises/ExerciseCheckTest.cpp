// Runs each exercise's check on the files it marks (the starting files, the reference solution,
// and the fixtures beside this file) and compares all it writes with the committed copy: the
// verdict, each stage's message and each hint, as a learner reads them. A learner's files that
// the check must fail end it with status 1, and a correct solution with 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exercises/ExerciseChecks.h"
#include "harness/ChildProcess.h"

namespace {

std::string contentsOf(const std::string& path, bool& found) {
  std::ifstream file(path, std::ios::binary);
  found = static_cast<bool>(file);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// A Windows console program ends its lines with CR LF; the committed copy has LF.
std::string withLf(const std::string& text) {
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      lf += text[i];
    }
  }
  return lf;
}

class ExerciseCheckTest : public ::testing::TestWithParam<demo_test::ExerciseCheck> {};

TEST_P(ExerciseCheckTest, WritesItsCommittedMessagesAndVerdict) {
  const demo_test::ExerciseCheck& check = GetParam();
  demo_test::Launch launch;
  launch.program = check.path;
  const demo_test::Outcome outcome = demo_test::run(launch);
  ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signalNumber;
  EXPECT_EQ(outcome.status, check.passes ? 0 : 1) << outcome.out;
  const std::string out = withLf(outcome.out);
  // DEMO_WRITE_EXERCISE_OUTPUT=1 writes the copies anew, to be read and committed.
  const char* const write = std::getenv("DEMO_WRITE_EXERCISE_OUTPUT");
  if (write != nullptr && std::string(write) == "1") {
    // Each standard's test of a variant writes the same copy: each writes its own whole file, then
    // puts it in place at once, so that none reads another's half-written one.
    const std::string written = check.golden + "." + check.name;
    std::ofstream(written, std::ios::binary) << out;
    std::filesystem::rename(written, check.golden);
  }
  bool found = false;
  const std::string golden = contentsOf(check.golden, found);
  ASSERT_TRUE(found) << check.golden << " is missing; the check wrote:\n"
                     << out << "\nDEMO_WRITE_EXERCISE_OUTPUT=1 ctest -R '" << check.name
                     << "' writes it.";
  EXPECT_EQ(out, golden) << "DEMO_WRITE_EXERCISE_OUTPUT=1 ctest -R '" << check.name
                         << "' writes it anew, to be read and committed.";
}

std::string nameOfRun(const ::testing::TestParamInfo<demo_test::ExerciseCheck>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Exercises, ExerciseCheckTest,
                         ::testing::ValuesIn(demo_test::exerciseChecks()), nameOfRun);

}  // namespace
