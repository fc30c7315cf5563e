// The Windows backend of the harness, under Wine as CI runs it: a child owns every process it
// starts.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/ChildProcess.h"

namespace {

using demo_test::Child;
using demo_test::Launch;

Launch helper(std::vector<std::string> args) {
  Launch launch;
  launch.program = HARNESS_HELPER_PATH;
  launch.args = std::move(args);
  return launch;
}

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

}  // namespace
