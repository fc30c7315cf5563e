#ifndef TESTS_HARNESS_CONSOLERUN_H_
#define TESTS_HARNESS_CONSOLERUN_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Screen.h"

namespace demo_test {

// A program to run on Windows as in a console window of its own.
struct ConsoleLaunch {
  std::string program;  // a path
  std::vector<std::string> args;
  short columns = 80;
  short rows = 24;
  // How long each wait may take; as Launch::patience, it decides only how soon a failure shows.
  std::chrono::milliseconds patience = kPatience;
};

struct ConsoleOutcome {
  Screen screen;         // what the console showed at the end
  std::string rendered;  // everything it sent to show it: text and VT sequences
  int status = -1;       // the program's exit status
  std::string err;       // what the harness's launcher said about a failure of its own
  // The file name of each process that ran in the run's job, in the order they started: the
  // program and all that it started, but not the harness's launcher and console host.
  std::vector<std::string> started;
};

// The program on a Windows pseudo console, with the console's own standard handles, in a job
// object that holds every process of the run, the console's host included. Keys typed reach the
// console's keyboard; what it renders is read as it comes. Every wait has the launch's deadline,
// and the destructor ends every process of the run that may still run, so that a console whose
// output never ends fails the test instead of hanging it. Under Wine, a run that Wine provably
// lost is started again and logged, as a Child's is.
class ConsoleRun {
 public:
  explicit ConsoleRun(const ConsoleLaunch& launch);
  ~ConsoleRun();
  ConsoleRun(const ConsoleRun&) = delete;
  ConsoleRun& operator=(const ConsoleRun&) = delete;
  ConsoleRun(ConsoleRun&&) = delete;
  ConsoleRun& operator=(ConsoleRun&&) = delete;

  // Reads what the console renders until `seen` holds for the screen it shows. False if the
  // rendering ends, or the deadline passes, first.
  bool waitUntil(const std::function<bool(const Screen&)>& seen);
  // What the console shows now, and everything it sent to show it.
  [[nodiscard]] Screen screen() const;
  [[nodiscard]] std::string rendered() const;
  // Types at the console's keyboard.
  void type(const std::string& keys);
  // The file name of each process of the run that still runs, as in ConsoleOutcome::started.
  [[nodiscard]] std::vector<std::string> running() const;
  // Waits until the program, every process it started and the console have ended, and tells how
  // the program ended. The keyboard stays as it is: a console's keyboard never ends.
  ConsoleOutcome finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace demo_test

#endif  // TESTS_HARNESS_CONSOLERUN_H_
