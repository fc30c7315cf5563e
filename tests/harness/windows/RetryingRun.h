#ifndef TESTS_HARNESS_WINDOWS_RETRYINGRUN_H_
#define TESTS_HARNESS_WINDOWS_RETRYINGRUN_H_

#include <functional>
#include <memory>
#include <string>

#include "harness/ChildProcess.h"
#include "harness/windows/Run.h"

namespace demo_test::windows_run {

// A program's run, started again under Wine when Wine provably lost it: nothing else is ever
// retried, and every retry is logged.
class RetryingRun {
 public:
  // `name` is what messages call the program.
  RetryingRun(Launch launch, std::string name);

  [[nodiscard]] Run& current() const { return *run_; }
  // Reads until `seen` holds for the output; a run that Wine lost meanwhile is started again.
  bool waitUntil(const std::function<bool(const std::string&)>& seen);
  void send(const std::string& bytes);
  // Waits until every process of the run has ended and tells how the program ended; throws at
  // the deadline. The input is closed first, unless the program reads it through a console
  // host, which must keep it until the program has ended.
  Outcome finish(bool closeInputFirst = true);

 private:
  void startWithRetry();
  bool restartIfLost();
  [[nodiscard]] bool mayStartAgain() const;

  Launch launch_;
  std::string name_;
  std::unique_ptr<Run> run_;
  std::string sent_;  // everything sent so far, so that a run started again reads it too
  int starts_ = 0;
};

}  // namespace demo_test::windows_run

#endif  // TESTS_HARNESS_WINDOWS_RETRYINGRUN_H_
