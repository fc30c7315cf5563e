#ifndef TESTS_CHILDPROCESS_H_
#define TESTS_CHILDPROCESS_H_

#include <string>
#include <vector>

namespace demo_test {

// Where the child's standard input comes from.
enum class Input {
  kEmpty,   // at its end from the start
  kClosed,  // no descriptor at all
};

// Where the child's standard output goes.
enum class Output {
  kCaptured,  // into Outcome::out
  kClosed,    // no descriptor at all
  kFull,      // a device on which every write fails for lack of space
};

struct Launch {
  std::string program;
  std::vector<std::string> args;
  std::string path;  // the child's PATH, which decides what "PAUSE" runs
  Input input = Input::kEmpty;
  Output output = Output::kCaptured;
};

struct Outcome {
  std::string out;      // standard output, byte for byte
  bool exited = false;  // ended by returning or exiting, not by a signal
  int status = -1;      // exit status, when exited
};

// Runs the program to its end. Its standard error is discarded: what the shell says about a
// missing PAUSE is not the program's output.
Outcome run(const Launch& launch);

}  // namespace demo_test

#endif  // TESTS_CHILDPROCESS_H_
