#ifndef TESTS_HARNESS_TERMINALSESSION_H_
#define TESTS_HARNESS_TERMINALSESSION_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/ChildProcess.h"

namespace demo_test {

// What a session on a terminal starts: a real interactive shell, as a user has at a prompt.
struct SessionLaunch {
  // The shell and its options. The first is a path, or a name on the test runner's PATH.
  std::vector<std::string> shell;
  std::string path;  // the shell's PATH
  // HOME, the working folder, and the folder of the start-up file that ENV names: an empty
  // folder, so that no start-up file of this machine's users is read.
  std::string home;
  std::vector<std::string> environment;  // more NAME=value entries
  // A shell that the session has as /bin/sh instead of the system's: it is bound over the file
  // that /bin/sh names, in a mount namespace of the session's own. Needs root.
  std::string binSh;
  std::chrono::milliseconds patience = kPatience;
};

// Linux: an interactive shell on a new pseudo-terminal of 80 columns and 24 rows, the leader of
// the terminal's session, typed at as a user types. Every process it starts inherits a lifeline,
// so the session sees when all of them have ended, also those that have left its process groups
// or its session; the destructor ends any that still run.
class TerminalSession {
 public:
  explicit TerminalSession(const SessionLaunch& launch);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  TerminalSession(TerminalSession&&) = delete;
  TerminalSession& operator=(TerminalSession&&) = delete;

  // Why no session can be had here, or none with a /bin/sh of its own; empty when it can. A
  // /bin/sh of its own is tried once, step by step, as a session would take it.
  static std::string unavailable(bool ownBinSh = false);
  static bool canReplaceBinSh() { return unavailable(true).empty(); }

  // Writes to the terminal's keyboard.
  void type(const std::string& bytes);
  // Reads what the terminal shows until `seen` holds for all of it so far. False if the terminal
  // is hung up, or the deadline passes, first.
  bool waitUntil(const std::function<bool(const std::string&)>& seen);
  bool waitFor(const std::string& text);
  // Everything the terminal was sent so far, byte for byte.
  [[nodiscard]] const std::string& output() const;

  // The terminal's mode, now.
  [[nodiscard]] termios mode() const;
  // The process group that has the terminal: the shell's, or a job's.
  [[nodiscard]] pid_t foregroundGroup() const;
  [[nodiscard]] pid_t shellProcess() const;
  // The processes of the run other than the shell, also those that have left its session.
  [[nodiscard]] std::vector<pid_t> otherProcesses() const;
  // Sends a signal to one process, or to a process group, of the run; throws for any other, so
  // that a test never signals a stranger.
  void signalProcess(pid_t process, int signalNumber);
  void signalGroup(pid_t group, int signalNumber);
  // The same for a group of the run that may be ending: false, and no signal, once none of it is
  // left.
  bool signalGroupIfLeft(pid_t group, int signalNumber);
  // Hangs up, as a closed terminal window does: the shell gets SIGHUP from the terminal.
  void hangUp();
  // Waits until every process of the run has ended. False at the deadline.
  bool waitUntilEveryProcessHasEnded();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline bool TerminalSession::waitFor(const std::string& text) {
  return waitUntil([&text](const std::string& out) { return out.find(text) != std::string::npos; });
}

}  // namespace demo_test

#endif  // TESTS_HARNESS_TERMINALSESSION_H_
