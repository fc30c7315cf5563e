#ifndef TESTS_HARNESS_TERMINALJOB_H_
#define TESTS_HARNESS_TERMINALJOB_H_

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "harness/ChildProcess.h"

namespace demo_test {

// What a shell with line editing shows when it has the terminal back.
inline constexpr const char* kShellPrompt = "[shell]$ ";

// A program with standard input, output and error all on a new pseudo-terminal, where it runs as
// the foreground job of a job-control shell, as at a real prompt.
struct TerminalLaunch : Command {
  // When the job ends, its shell sets the mode of a line editor, as bash and zsh do, and shows
  // kShellPrompt.
  bool lineEditing = false;
};

struct TerminalOutcome : Outcome {
  // Checked once every process of the run has ended: whether the terminal's mode is the one from
  // before the run, or with line editing the one its shell set.
  bool terminalModeKept = false;
  std::string unreadInput;  // bytes that were typed and that nothing read
  int stopSignal = 0;       // the signal that stopped the job while finish() waited
};

// How a terminal's mode has a read wait.
struct TerminalReads {
  bool byLine = true;     // canonical: for a whole line
  int minimumBytes = 0;   // otherwise: for this many bytes,
  int timeoutTenths = 0;  // or with none, this many tenths of a second
};

// POSIX: a running program on a terminal, as a Child is on pipes, with what only a job on a
// terminal can do: be stopped and continued, and have its terminal's mode looked at.
class TerminalJob {
 public:
  explicit TerminalJob(const TerminalLaunch& launch);
  explicit TerminalJob(const Launch& launch) = delete;  // a Child's: a terminal has no pipes to set
  ~TerminalJob();
  TerminalJob(const TerminalJob&) = delete;
  TerminalJob& operator=(const TerminalJob&) = delete;
  TerminalJob(TerminalJob&&) = delete;
  TerminalJob& operator=(TerminalJob&&) = delete;

  // Reads what the terminal shows until `seen` holds for all of it so far. False if the terminal
  // hangs up, or the deadline passes, first.
  bool waitUntil(const std::function<bool(const std::string&)>& seen);
  bool waitFor(const std::string& text);
  // Everything the terminal showed so far.
  [[nodiscard]] std::string output() const;
  // Whether the program has not yet ended; only asks, as Child::running() does.
  [[nodiscard]] bool running() const;
  // Writes to the terminal's keyboard.
  void type(const std::string& bytes);
  // Sends a signal to every process of the program's job, its process group. Throws once the
  // harness has let go of the job.
  void signalJob(int signalNumber);
  // Sends a signal to one process of the job, which a process of it named; throws if that
  // process is not in the job, so that a test never signals a stranger.
  void signalProcessOfJob(pid_t processId, int signalNumber);
  // Waits until the shell sees the job stopped and has taken the terminal back. False if the job
  // ends, or the deadline passes, first.
  bool waitUntilStopped();
  // Gives the stopped job the terminal again and continues it, as `fg` does.
  void continueInForeground();
  // Sets the mode the terminal had before the run, as a shell with line editing does when it has
  // taken the terminal back.
  void resetTerminalMode();
  // Waits until the terminal's mode is no longer the one it had before the run, as when a program
  // has set its own. False at the deadline.
  bool waitUntilTerminalModeChanges();
  // How the terminal's mode has a read wait, now.
  [[nodiscard]] TerminalReads terminalReads() const;
  // Collects what the terminal shows until the program and every process it started have ended,
  // or the job stops, and tells how it ended and what it left on the terminal.
  TerminalOutcome finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline bool TerminalJob::waitFor(const std::string& text) {
  return waitUntil([&text](const std::string& out) { return out.find(text) != std::string::npos; });
}

// Runs the program on a terminal to its end.
TerminalOutcome runOnTerminal(const TerminalLaunch& launch);

}  // namespace demo_test

#endif  // TESTS_HARNESS_TERMINALJOB_H_
