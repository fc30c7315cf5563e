#ifndef TESTS_HARNESS_CHILDPROCESS_H_
#define TESTS_HARNESS_CHILDPROCESS_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace demo_test {

// How long any wait for a child may take before the test gives up on it. Generous, because a
// loaded machine or Wine's first start can be slow; a wait ends as soon as its event comes.
inline constexpr std::chrono::milliseconds kPatience{60'000};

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

// What a child runs, wherever it runs it.
struct Command {
  Command() = default;
  // Each kind of launch is made from a Command, never from the other kind, which would lose
  // what only that kind has.
  template <typename Kind, typename = std::enable_if_t<std::is_base_of_v<Command, Kind> &&
                                                       !std::is_same_v<Kind, Command>>>
  Command(const Kind&) = delete;  // NOLINT(google-explicit-constructor): it only refuses

  std::string program;  // a path; outside Windows also a bare name, looked up in the child's PATH
  std::vector<std::string> args;
  std::string path;                      // the child's PATH; empty keeps the parent's
  std::vector<std::string> environment;  // more NAME=value entries for the child
  std::string workingDir;                // empty keeps the parent's
  // How long each wait may take, set well above what a correct run needs. A test may shorten it
  // so that a hang fails soon; it decides only how soon a failure shows, never whether a run that
  // ends passes.
  std::chrono::milliseconds patience = kPatience;
};

// A program on pipes.
struct Launch : Command {
  Input input = Input::kEmpty;
  Output output = Output::kCaptured;
};
struct TerminalLaunch;

struct Outcome {
  std::string out;       // standard output byte for byte; on a terminal, all the terminal showed
  std::string err;       // standard error, when it is not a terminal
  bool exited = false;   // ended by returning or exiting, not by a signal
  int status = -1;       // exit status, when exited
  int signalNumber = 0;  // the signal that ended it, when not exited (POSIX)
};

// A running program on pipes. Every wait has the launch's deadline. Until the end, the child owns
// every process it started: the destructor ends all of them that may still run, so that a failing
// test leaves nothing behind. On POSIX that means every process in the program's process group; one
// that starts a session or group of its own has left it.
class Child {
 public:
  explicit Child(const Launch& launch);
  explicit Child(const TerminalLaunch& launch) = delete;  // a TerminalJob's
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
  // Whether the program has not yet ended. Only asks: the ended program stays the harness's to
  // collect.
  [[nodiscard]] bool running() const;
  // Writes to the child's input, the pipe of Input::kPipe.
  void send(const std::string& bytes);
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
// not available there.
Outcome run(const Launch& launch);

// Whether this is Windows under Wine, where a process start is lost now and then.
bool underWine();

// Under Wine, a run that Wine provably lost is started again, and each retry is appended as one
// line to the file that this environment variable names, when the test runner sets it.
inline constexpr const char* kWineRetryLogVariable = "DEMO_WINE_RETRY_LOG";

}  // namespace demo_test

#endif  // TESTS_HARNESS_CHILDPROCESS_H_
