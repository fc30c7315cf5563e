// Runs each built program as a user would and compares its standard output byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX declares mkdtemp here
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

using demo_test::Input;
using demo_test::Launch;
using demo_test::Outcome;
using demo_test::Output;

struct Program {
  const char* name;
  const char* path;
  const char* transcript;  // everything written before the pause
};

// Lets the parameterised tests name their cases after the program.
void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

const std::array kPrograms = {
    Program{"filmdemo", FILMDEMO_PATH,
            "Objek dari class film sudah dibuat!\n"
            "1\n"
            "Sang Pemimpi\n"
            "Drama\n"
            "5000\n"
            "\n"
            "Objek dari class film sudah dihancurkan!\n"
            "Objek dari class film sudah dibuat!\n"
            "Objek dari class film sudah dihancurkan!\n"
            "\n"},
    // The last line stays open: the pause continues it.
    Program{"motordemo", MOTORDEMO_PATH,
            "Konstruktor motor dijalankan!\n"
            "\n"
            "1\n"
            "HONDA\n"
            "MERAH HITAM\n"
            "MATIC\n"
            "\n"
            "Destruktor motor sudah dijalankan!\n"
            "\n"
            "Konstruktor motor dijalankan!\n"
            "\n"
            "Destruktor motor sudah dijalankan!"},
    Program{"pegawaidemo", PEGAWAIDEMO_PATH,
            "Objek dari class pegawai sudah dibuat!\n"
            "101\n"
            "Gemo\n"
            "I\n"
            "10000\n"
            "5000\n"
            "\n"
            "Objek dari class pegawai sudah dihancurkan!\n"
            "\n"
            "\n"
            "Objek dari class pegawai sudah dibuat!\n"
            "Objek dari class pegawai sudah dihancurkan!\n"
            "\n"},
};

constexpr const char* kMarker = "<<PAUSE>>";

// The stub appends one line per call; a missing file means no call.
int countLines(const std::string& path) {
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    ++lines;
  }
  return lines;
}

// A scratch folder with a stub PAUSE that writes a marker and records each call, and an empty
// folder where no PAUSE can be found.
class ProgramTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "programtest.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    stubDir_ = scratch_ + "/stub";
    emptyDir_ = scratch_ + "/empty";
    ASSERT_EQ(mkdir(stubDir_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(emptyDir_.c_str(), 0700), 0);
    const std::string stub = stubDir_ + "/PAUSE";
    std::ofstream(stub) << "#!/bin/sh\n"
                        << "printf '%s' '" << kMarker << "'\n"
                        << "echo called >> \"${0%/*}/calls\"\n";
    ASSERT_EQ(chmod(stub.c_str(), 0700), 0);
  }

  void TearDown() override { std::filesystem::remove_all(scratch_); }

  [[nodiscard]] Launch withStub() const { return {GetParam().path, {}, stubDir_}; }
  [[nodiscard]] int pauseCalls() const { return countLines(stubDir_ + "/calls"); }

  std::string scratch_;
  std::string stubDir_;
  std::string emptyDir_;
};

void expectCleanExit(const Outcome& outcome) {
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
}

TEST_P(ProgramTest, WritesItsTranscriptThenPausesOnce) {
  const Outcome outcome = demo_test::run(withStub());
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, std::string(GetParam().transcript) + kMarker);
  EXPECT_EQ(pauseCalls(), 1);
}

TEST_P(ProgramTest, ArgumentsChangeNothing) {
  Launch launch = withStub();
  launch.args = {"--help", "-", "", "PAUSE"};
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, std::string(GetParam().transcript) + kMarker);
  EXPECT_EQ(pauseCalls(), 1);
}

TEST_P(ProgramTest, ClosedInputChangesNothing) {
  Launch launch = withStub();
  launch.input = Input::kClosed;
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, std::string(GetParam().transcript) + kMarker);
}

TEST_P(ProgramTest, MissingPauseCommandStillEndsCleanly) {
  Launch launch = withStub();
  launch.path = emptyDir_;
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, GetParam().transcript);
}

// The shipped PAUSE returns at once when no terminal is there to press a key on.
TEST_P(ProgramTest, ShippedPauseDoesNotWaitWithoutATerminal) {
  Launch launch = withStub();
  launch.path = TOOLS_DIR;
  const Outcome outcome = demo_test::run(launch);
  expectCleanExit(outcome);
  EXPECT_EQ(outcome.out, GetParam().transcript);
}

TEST_P(ProgramTest, UnwritableOutputStillEndsCleanly) {
  for (const Output output : {Output::kClosed, Output::kFull}) {
    SCOPED_TRACE(output == Output::kClosed ? "closed" : "full device");
    Launch launch = withStub();
    launch.output = output;
    expectCleanExit(demo_test::run(launch));
    EXPECT_EQ(pauseCalls(), output == Output::kClosed ? 1 : 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
