#ifndef TESTS_CHILDPROCESS_H_
#define TESTS_CHILDPROCESS_H_

#include <chrono>
#include <string>
#include <vector>

namespace demo_test {

// Where the child's standard input comes from.
enum class Input {
  kEmpty,          // at its end from the start
  kClosed,         // no descriptor at all
  kKeyAfterDelay,  // a pipe that stays open, and one key on it after Launch::keyDelay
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
  std::string path;  // the child's PATH, which decides what "PAUSE" runs outside Windows
  Input input = Input::kEmpty;
  Output output = Output::kCaptured;
  std::chrono::milliseconds keyDelay{0};
};

struct Outcome {
  std::string out;      // standard output, byte for byte
  bool exited = false;  // ended by returning or exiting, not by a signal
  int status = -1;      // exit status, when exited
  // With Input::kKeyAfterDelay: whether the child was still running when the key came, and what
  // it had written by then.
  bool heldForKey = false;
  std::string outBeforeKey;
};

// Runs the program to its end. Its standard error is discarded: what the shell says about a
// missing PAUSE is not the program's output. An empty path keeps the parent's PATH. Windows has
// no device that is always full, so Output::kFull is not available there.
Outcome run(const Launch& launch);

}  // namespace demo_test

#endif  // TESTS_CHILDPROCESS_H_
