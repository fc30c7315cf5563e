// The Windows backend of the harness, under Wine as CI runs it: a child owns every process it
// starts, and only a run that Wine provably lost is started again, each retry logged.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/ChildProcess.h"
#include "harness/ConsoleRun.h"

namespace {

using demo_test::Child;
using demo_test::ConsoleLaunch;
using demo_test::ConsoleRun;
using demo_test::kWineRetryLogVariable;
using demo_test::Launch;
using demo_test::Outcome;

Launch helper(std::vector<std::string> args) {
  Launch launch;
  launch.program = HARNESS_HELPER_PATH;
  launch.args = std::move(args);
  return launch;
}

std::optional<std::string> environmentVariable(const char* name) {
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  std::string value(size, '\0');
  value.resize(GetEnvironmentVariableA(name, value.data(), size));
  return value;
}

std::string scratchFile(const std::string& name) {
  std::string path =
      ::testing::TempDir() + "harness-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  std::filesystem::remove(path);
  return path;
}

std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The retries that a test causes on purpose go to a scratch log while this lives, so that the
// run's log counts only Wine's; the test passes on any other to the run's log itself.
class ScratchRetryLog {
 public:
  ScratchRetryLog()
      : runLog_(environmentVariable(kWineRetryLogVariable)), path_(scratchFile("retries.log")) {
    SetEnvironmentVariableA(kWineRetryLogVariable, path_.c_str());
  }
  ~ScratchRetryLog() {
    SetEnvironmentVariableA(kWineRetryLogVariable, runLog_ ? runLog_->c_str() : nullptr);
    std::filesystem::remove(path_);
  }
  ScratchRetryLog(const ScratchRetryLog&) = delete;
  ScratchRetryLog& operator=(const ScratchRetryLog&) = delete;
  ScratchRetryLog(ScratchRetryLog&&) = delete;
  ScratchRetryLog& operator=(ScratchRetryLog&&) = delete;

  // The lines logged since the last call.
  std::vector<std::string> take() {
    std::vector<std::string> lines = linesOf(path_);
    std::filesystem::remove(path_);
    return lines;
  }
  void passOn(const std::string& line) const {
    if (runLog_) {
      std::ofstream(*runLog_, std::ios::app) << line << '\n';
    }
  }

 private:
  std::optional<std::string> runLog_;
  std::string path_;
};

bool says(const std::string& line, const char* what) {
  return line.find(what) != std::string::npos;
}

// A grandchild that outlives the child and holds its output open. Without the job that ends it,
// finish() could only wait, and letting the child go would wait for the pipe's end for ever.
TEST(WindowsHarness, AGrandchildHoldingTheOutputFailsTheRunAndEndsWithTheChild) {
  Launch launch = helper({"hold-output"});
  // Ample for the helper to start and end; the failure it then waits for comes at this deadline.
  launch.patience = std::chrono::seconds(10);
  std::unique_ptr<void, decltype(&CloseHandle)> grandchild(nullptr, &CloseHandle);
  {
    Child child(launch);
    try {
      child.finish();
      ADD_FAILURE() << "finish() returned while the grandchild ran";
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(says(error.what(), "a process it started still runs")) << error.what();
    }
    grandchild.reset(OpenProcess(SYNCHRONIZE, FALSE, std::stoul(child.output())));
    ASSERT_NE(grandchild, nullptr) << child.output();
  }
  EXPECT_EQ(WaitForSingleObject(grandchild.get(), static_cast<DWORD>(demo_test::kPatience.count())),
            WAIT_OBJECT_0);
}

struct RetryCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  bool lostBeforeMain;
};

std::size_t linesSaying(const std::vector<std::string>& lines, const char* what) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [what](const std::string& line) { return says(line, what); }));
}

// Only a start that Wine lost before the program's main is taken for one: status 1 with no
// output at all, and no process started. Any other end is the program's own, and stands.
TEST(WindowsHarness, StartsAgainOnlyARunThatWineProvablyLost) {
  if (!demo_test::underWine()) {
    GTEST_SKIP() << "only Wine loses starts";
  }
  const std::vector<RetryCase> cases = {
      {"status 1, no output: as Wine loses a start", {"exit", "1"}, 1, true},
      {"status 1 after writing", {"say-and-exit", "1"}, 1, false},
      {"status 1 after starting a process", {"start-and-exit", "1"}, 1, false},
      {"status 2, no output", {"exit", "2"}, 2, false},
      {"status 0, no output", {"exit", "0"}, 0, false},
  };
  ScratchRetryLog log;
  for (const RetryCase& retryCase : cases) {
    SCOPED_TRACE(retryCase.name);
    const std::string starts = scratchFile("starts");
    Launch launch = helper(retryCase.args);
    launch.environment = {"HELPER_STARTS=" + starts};
    const Outcome outcome = demo_test::run(launch);
    EXPECT_EQ(outcome.status, retryCase.status);

    // Wine may lose a start of its own here too: a creation it failed does not run, and any
    // other retry is of a run that ran.
    const std::vector<std::string> lines = log.take();
    const std::size_t judged = linesSaying(lines, "before its main");
    const std::size_t notCreated = linesSaying(lines, "could not be created");
    const std::size_t ran = linesOf(starts).empty() ? 0 : linesOf(starts).front().size();
    EXPECT_EQ(ran, 1 + lines.size() - notCreated);
    if (retryCase.lostBeforeMain) {
      EXPECT_GE(judged, 1U);
      EXPECT_EQ(ran + notCreated, 3U) << "three starts in all, and then the outcome stands";
    } else {
      EXPECT_EQ(judged, 0U);
    }
    for (const std::string& line : lines) {
      if (!retryCase.lostBeforeMain || !says(line, "before its main")) {
        log.passOn(line);
      }
    }
    std::filesystem::remove(starts);
  }
}

ConsoleLaunch helperOnAConsole(std::vector<std::string> args) {
  ConsoleLaunch launch;
  launch.program = HARNESS_HELPER_PATH;
  launch.args = std::move(args);
  return launch;
}

// A console whose program never ends: the run fails at its deadline, and letting it go ends the
// program and the console's host, whose rendering would otherwise never end.
TEST(WindowsHarness, AConsoleThatNeverEndsFailsTheRunInsteadOfHangingIt) {
  ConsoleLaunch launch = helperOnAConsole({"sleep"});
  launch.patience = std::chrono::seconds(10);
  ConsoleRun run(launch);
  try {
    run.finish();
    ADD_FAILURE() << "finish() returned while the program ran";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(says(error.what(), "did not end within the deadline")) << error.what();
  }
  EXPECT_EQ(run.running(), std::vector<std::string>{"harness_helper.exe"});
}

// The harness's launcher starts the console's host and itself again before the program, so a
// console run that ends at once with status 1, as a run that Wine lost before its main does on
// pipes, has run, and stands; its program started once.
TEST(WindowsHarness, AConsoleRunThatRanIsNotStartedAgain) {
  ScratchRetryLog log;
  const std::string starts = scratchFile("starts");
  SetEnvironmentVariableA("HELPER_STARTS", starts.c_str());
  const demo_test::ConsoleOutcome outcome = ConsoleRun(helperOnAConsole({"exit", "1"})).finish();
  SetEnvironmentVariableA("HELPER_STARTS", nullptr);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.started, std::vector<std::string>{"harness_helper.exe"});
  // Wine may lose a start of its own here too: every retry is of a run that did not run.
  const std::vector<std::string> lines = log.take();
  EXPECT_EQ(linesOf(starts), std::vector<std::string>{"."}) << lines.size() << " retries";
  for (const std::string& line : lines) {
    EXPECT_FALSE(says(line, "before its main")) << line;
    log.passOn(line);
  }
  std::filesystem::remove(starts);
}

}  // namespace
