#include "harness/windows/RetryingRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace demo_test::windows_run {
namespace {

// Starts of one child in all, when Wine loses it again and again. Wine loses about one start in
// a few thousand, so losing three in a row is no longer Wine's chance.
constexpr int kMostStarts = 3;

std::string currentTestName() {
  const ::testing::TestInfo* const test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test == nullptr ? "(no test)" : std::string(test->test_suite_name()) + "." + test->name();
}

// Appends one line to the log of the whole test run, when the test runner names one.
void appendToRetryLog(const std::string& line) {
  const DWORD size = GetEnvironmentVariableA(kWineRetryLogVariable, nullptr, 0);
  if (size == 0) {
    return;
  }
  std::string path(size, '\0');
  path.resize(GetEnvironmentVariableA(kWineRetryLogVariable, path.data(), size));
  // Appends from every test process at once land whole, each at the end.
  const Handle log(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!log.valid() ||
      WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) == 0) {
    fail("appending to the retry log " + path);
  }
}

// Says in the test's output, and in the log of the whole run, that a lost start is retried: a
// retry that nobody counts could hide a fault.
void logRetry(const std::string& program, const std::string& loss) {
  static_cast<void>(std::fprintf(stderr, "warning: Wine lost %s: %s; starting it again\n",
                                 program.c_str(), loss.c_str()));
  appendToRetryLog(currentTestName() + ": " + program + ": " + loss + "\n");
}

}  // namespace

RetryingRun::RetryingRun(Launch launch, std::string name)
    : launch_(std::move(launch)), name_(std::move(name)) {
  startWithRetry();
}

// Starts the program in a new run, and under Wine starts it again while Wine fails to create it.
// A run started again is sent what the last one was.
void RetryingRun::startWithRetry() {
  for (;;) {
    ++starts_;
    auto next = std::make_unique<Run>();
    const DWORD error = next->start(launch_);
    if (error == 0) {
      run_ = std::move(next);
      break;
    }
    if (error != ERROR_INTERNAL_ERROR || !mayStartAgain()) {
      fail("CreateProcess of " + name_, error);
    }
    logRetry(name_, "it could not be created (ERROR_INTERNAL_ERROR)");
  }
  if (!sent_.empty()) {
    run_->write(sent_);
  }
}

// Once the run has ended: starts the program again if Wine provably lost the run. Nothing else is
// ever retried.
bool RetryingRun::restartIfLost() {
  const std::string loss = run_->lossUnderWine();
  if (loss.empty() && underWine() && run_->startedOneUnseen()) {
    static_cast<void>(std::fprintf(
        stderr,
        "note: a process that %s started ended before it could be examined, so the run stands "
        "as it is, even if Wine lost that process\n",
        name_.c_str()));
  }
  if (loss.empty() || !mayStartAgain()) {
    return false;
  }
  logRetry(name_, loss);
  startWithRetry();
  return true;
}

bool RetryingRun::mayStartAgain() const { return underWine() && starts_ < kMostStarts; }

bool RetryingRun::waitUntil(const std::function<bool(const std::string&)>& seen) {
  for (;;) {
    const auto deadline = Clock::now() + launch_.patience;
    if (run_->out().waitUntil(seen, deadline)) {
      return true;
    }
    // The output ended or the deadline passed; only a run that has ended can be judged lost.
    if (!run_->awaitEnd(name_, deadline).empty() || !restartIfLost()) {
      return false;
    }
  }
}

void RetryingRun::send(const std::string& bytes) {
  run_->write(bytes);
  sent_ += bytes;
}

Outcome RetryingRun::finish(bool closeInputFirst) {
  do {
    if (closeInputFirst) {
      run_->closeInput();
    }
    const std::string unended = run_->awaitEnd(name_, Clock::now() + launch_.patience);
    if (!unended.empty()) {
      throw std::runtime_error(unended);
    }
  } while (restartIfLost());
  return run_->outcome();
}

}  // namespace demo_test::windows_run
