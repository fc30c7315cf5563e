#ifndef TESTS_PROGRAMS_STUBPAUSE_H_
#define TESTS_PROGRAMS_STUBPAUSE_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "harness/ChildProcess.h"
#include "harness/Scratch.h"
#include "programs/Programs.h"

namespace demo_test {

// What the stub PAUSE writes where the pause falls.
inline constexpr const char* kMarker = "<<PAUSE>>";

// A table of programs run with stub PAUSE commands on PATH: one that writes the marker and
// records each call; one that then also reads a line and shows what it read, so that a test sees
// the key reach the pause; and an empty folder where no PAUSE can be found.
class StubPauseTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    stubDir_ = scratch_.path() + "/stub";
    waitingDir_ = scratch_.path() + "/waiting";
    emptyDir_ = scratch_.path() + "/empty";
    for (const std::string& dir : {stubDir_, waitingDir_, emptyDir_}) {
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    const std::string marker = std::string("#!/bin/sh\nprintf '%s' '") + kMarker + "'\n";
    writeScript(stubDir_ + "/PAUSE", marker + "echo called >> \"${0%/*}/calls\"\n");
    writeScript(waitingDir_ + "/PAUSE", marker + "read -r key\nprintf '[%s]' \"$key\"\n");
  }

  // The program of this case, with the recording stub first on PATH.
  [[nodiscard]] Launch withStub() const {
    Launch launch;
    launch.program = GetParam().path;
    launch.path = stubDir_;
    return launch;
  }
  // How many times the recording stub was called: it appends one line per call.
  [[nodiscard]] int pauseCalls() const {
    std::ifstream in(stubDir_ + "/calls");
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
      ++lines;
    }
    return lines;
  }
  [[nodiscard]] static std::string transcriptThenMarker() {
    return std::string(GetParam().transcript) + kMarker;
  }

  ScratchFolder scratch_;
  std::string stubDir_;
  std::string waitingDir_;
  std::string emptyDir_;
};

// Its test is in TranscriptTest.cpp.
class TranscriptTest : public StubPauseTest {};

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_STUBPAUSE_H_
