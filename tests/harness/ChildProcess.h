#ifndef TESTS_CHILDPROCESS_H_
#define TESTS_CHILDPROCESS_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace demo_test {

// How long any wait for a child may take before the test gives up on it. Generous, because a
// loaded machine or Wine's first start can be slow; a wait ends as soon as its event comes.
inline constexpr std::chrono::seconds kPatience{60};

// Where the child's standard input comes from.
enum class Input {
  kEmpty,   // at its end from the start
  kClosed,  // no descriptor at all
  kPipe,    // open until the child is finished; Child::send() writes to it
};

// Where the child's standard output goes.
enum class Output {
  kCaptured,  // into Outcome::out
  kClosed,    // no descriptor at all
  kFull,      // a device on which every write fails for lack of space
};

struct Launch {
  std::string program;  // a path; outside Windows also a bare name, looked up in the child's PATH
  std::vector<std::string> args;
  std::string path;                      // the child's PATH; empty keeps the parent's
  std::vector<std::string> environment;  // more NAME=value entries for the child
  std::string workingDir;                // empty keeps the parent's
  Input input = Input::kEmpty;
  Output output = Output::kCaptured;
  // Outside Windows: standard input, output and error all on a new pseudo-terminal, which is
  // the child's controlling terminal; input and output above are then not used.
  bool terminal = false;
};

struct Outcome {
  std::string out;       // standard output byte for byte; on a terminal, all the terminal showed
  std::string err;       // standard error, when it is not a terminal
  bool exited = false;   // ended by returning or exiting, not by a signal
  int status = -1;       // exit status, when exited
  int signalNumber = 0;  // the signal that ended it, when not exited (POSIX)
  // On a terminal, checked once every process on it has ended:
  bool terminalModeKept = false;  // its mode is the one it had before the run
  std::string unreadInput;        // bytes that were typed and that nothing read
};

// A running program. Every wait has a deadline of kPatience; the destructor ends whatever is
// still running, so a failing test cannot leave a process behind.
class Child {
 public:
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&&) = delete;
  Child& operator=(Child&&) = delete;

  // Reads the child's output until `seen` holds for all of it read so far. False if the output
  // ends, or the deadline passes, first.
  bool waitUntil(const std::function<bool(const std::string&)>& seen);
  // Reads until `text` appears in the output.
  bool waitFor(const std::string& text);
  // Everything read so far.
  [[nodiscard]] std::string output() const;
  // Whether the child has not yet ended.
  [[nodiscard]] bool running();
  // Writes to the child's input: the pipe of Input::kPipe, or the terminal's keyboard.
  void send(const std::string& bytes);
  // Sends a signal to every process of the child's process group (POSIX only).
  void signalGroup(int signalNumber);
  // Closes the child's input, collects what it writes until it and every process it started
  // have ended, and tells how it ended.
  Outcome finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline bool Child::waitFor(const std::string& text) {
  return waitUntil([&text](const std::string& out) { return out.find(text) != std::string::npos; });
}

// Runs the program to its end. Windows has no device that is always full, so Output::kFull is
// not available there, and no pseudo-terminal.
Outcome run(const Launch& launch);

// Whether this is Windows under Wine, where about one process start in two thousand fails: the
// new process ends before its main with status 1 and no output, or is not created at all
// (ERROR_INTERNAL_ERROR). The harness starts its own child once more when either happens to it,
// and says so; the tests decide what to do when it happens to a process the child starts.
bool underWine();

}  // namespace demo_test

#endif  // TESTS_CHILDPROCESS_H_
