#ifndef TESTS_PROGRAMS_PAUSEONTERMINAL_H_
#define TESTS_PROGRAMS_PAUSEONTERMINAL_H_

// What every table that ends the shipped PAUSE on a terminal shares: its prompt, the keys, the
// ways of ending it, and the actions on a terminal, whether a job of the harness's own shell
// (TerminalJob) or a real shell's session (TerminalSession).
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/TerminalJob.h"
#include "harness/TerminalSession.h"
#include "programs/Processes.h"
#include "programs/SkipIfMissing.h"

namespace demo_test {

// The pieces of one key, or of a held key, come this far apart: well inside the pause's tenth of
// a second of quiet.
inline constexpr std::chrono::milliseconds kKeyGap{30};
// A pause ends within a fraction of a second of its key; waiting longer decides only how soon a
// hang fails. `sleep 30`, interrupted, must end well before it would on its own.
inline constexpr std::chrono::milliseconds kTerminalPatience{10'000};

// The prompt, trailing space included, as a user sees it after the transcript: Windows' PAUSE's
// own words. Written here rather than read from the script, so that a prompt changed there shows.
inline const std::string& pausePrompt() {
  static const std::string prompt = "Press any key to continue . . . ";
  return prompt;
}

// The bytes that a terminal sends for a key, in the pieces it sends them in.
struct Key {
  const char* name;
  std::vector<std::string> pieces;
};

inline const std::vector<Key>& keys() {
  static const std::vector<Key> table = {
      {"Letter", {"a"}},
      {"Space", {" "}},
      {"Enter", {"\r"}},
      {"Backspace", {"\x7f"}},
      {"Escape", {"\x1b"}},
      {"UpArrow", {"\x1b[A"}},
      {"F1", {"\x1bOP"}},
      {"F5", {"\x1b[15~"}},
      {"CtrlRight", {"\x1b[1;5C"}},
      {"TwoByteLetter", {"\xc3\xa9"}},      // é
      {"ThreeByteSign", {"\xe2\x82\xac"}},  // €
      {"FourByteEmoji", {"\xf0\x9f\x98\x80"}},
      {"CtrlC", {"\x03"}},
      {"CtrlBackslash", {"\x1c"}},
      {"CtrlD", {"\x04"}},
      {"CtrlZ", {"\x1a"}},
      {"CtrlS", {"\x13"}},
      // Over a slow link, or from a terminal that writes a sequence in parts.
      {"UpArrowInTwoParts", {"\x1b", "[A"}},
      {"HeldKey", {"j", "j", "j", "j", "j", "j", "j", "j"}},
  };
  return table;
}

inline const std::vector<std::string>& piecesOf(const std::string& keyName) {
  for (const Key& key : keys()) {
    if (keyName == key.name) {
      return key.pieces;
    }
  }
  throw std::invalid_argument("no key " + keyName);
}

// What ends the pause.
enum class Way {
  kKeys,                // the pieces, typed kKeyGap apart once the pause waits for a key
  kKeysAtOnce,          // the pieces, typed the moment the program's transcript has shown
  kSignalToJob,         // a signal to every process of the job, as the terminal sends Ctrl-C
  kSignalToPause,       // a signal to the pause script alone
  kSignalToProgram,     // a signal to the program alone
  kStopAndContinue,     // SIGSTOP to the job, `fg`, then the pieces once the pause waits again
  kStopWhileDraining,   // SIGSTOP to the job as it drains a held key, `fg`, then the pieces
  kStopWhileRestoring,  // the signal to the pause, then SIGSTOP to the job as it restores, `fg`
  kHangUp,              // the terminal hung up, as a closed window does
  // Started in the background: it stops where it first sets the terminal's mode, before its
  // prompt shows.
  kBackgroundThenFg,      // then `fg`, and the pieces once the pause waits
  kBackgroundThenKilled,  // then `kill %1`: SIGTERM to the stopped job, and SIGCONT
  kStopBeforePrompt,      // stopped as it first sets the mode, `fg`, then the pieces
};

struct Ending {
  std::string name;
  Way way;
  std::vector<std::string> pieces;
  int signalNumber = 0;
  // For the harness's own shell: it has line editing, and sets a mode of its own as soon as the
  // job ends.
  bool lineEditing = false;
};
inline void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

// Whether a row must see the processes of the pause: its reader waiting in its read before a
// signal or a stop meets it, or its job stopped, or ended, before the job is continued. Keys need
// not: the terminal keeps them for the read, in the mode that the pause has set.
inline bool seesTheProcesses(const Ending& ending) {
  return ending.way != Way::kKeys && ending.way != Way::kKeysAtOnce &&
         ending.way != Way::kStopWhileDraining;
}

// Whether the job is started with `&`.
inline bool startsInBackground(const Ending& ending) {
  return ending.way == Way::kBackgroundThenFg || ending.way == Way::kBackgroundThenKilled;
}

// Whether the job stops before the pause has shown its prompt.
inline bool stopsBeforeThePrompt(const Ending& ending) {
  return startsInBackground(ending) || ending.way == Way::kStopBeforePrompt;
}

// A script for the place of `stty` on PATH: its first call that sets the pause's mode stops the
// whole job before it runs `stty`, as a stop from outside would at that moment, before the prompt
// shows.
inline std::string sttyStoppingAtFirstMode(const std::string& stty) {
  return "#!/bin/sh\ncase $1 in -icanon) mkdir \"$0.stopped\" && kill -STOP 0;; "
         "esac 2>/dev/null\nexec " +
         stty + " \"$@\"\n";
}

// The key of that name, typed once the pause waits.
inline Ending byKey(const std::string& keyName) { return {keyName, Way::kKeys, piecesOf(keyName)}; }

// The signals that a user's terminal or a user sends, each to every process of the job and to the
// pause script alone.
inline std::vector<Ending> signalEndings() {
  struct Signal {
    const char* name;
    int number;
  };
  const Signal signals[] = {
      {"Hangup", SIGHUP}, {"Interrupt", SIGINT}, {"Quit", SIGQUIT}, {"Terminate", SIGTERM}};
  std::vector<Ending> endings;
  for (const Way way : {Way::kSignalToJob, Way::kSignalToPause}) {
    for (const Signal& sent : signals) {
      const char* to = way == Way::kSignalToJob ? "ToJob" : "ToPause";
      endings.push_back({std::string(sent.name) + to, way, {}, sent.number});
    }
  }
  return endings;
}

// Waits until `holds` does, against the deadline.
template <typename Condition>
bool eventually(const Condition& holds) {
  const auto until = std::chrono::steady_clock::now() + kTerminalPatience;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// How the terminal's mode has a read wait, now: the job's as its harness tells it, the session's
// from its mode.
inline TerminalReads readsOf(const TerminalJob& job) { return job.terminalReads(); }
inline TerminalReads readsOf(const TerminalSession& session) {
  const termios mode = session.mode();
  TerminalReads reads;
  reads.byLine = (mode.c_lflag & ICANON) != 0;
  reads.minimumBytes = mode.c_cc[VMIN];
  reads.timeoutTenths = mode.c_cc[VTIME];
  return reads;
}

// The pause's two modes: waiting for a key, a read of one byte with no timer (one that waited for
// a time would also be still there at any moment a test looks); and draining what follows it, a
// read that waits for quiet.
inline bool waitsForAKey(const TerminalReads& reads) {
  return !reads.byLine && reads.minimumBytes == 1 && reads.timeoutTenths == 0;
}
inline bool drains(const TerminalReads& reads) {
  return !reads.byLine && reads.minimumBytes == 0 && reads.timeoutTenths > 0;
}

template <typename Terminal>
void typePieces(Terminal& terminal, const std::vector<std::string>& pieces) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(kKeyGap);
    }
    terminal.type(pieces[i]);
  }
}

// Holds a key down until the terminal shows that the pause drains. True then, just after a
// repeat, so that the pause goes on draining for a while.
template <typename Terminal>
bool holdKeyUntilDraining(Terminal& terminal) {
  return eventually([&terminal] {
    terminal.type("j");
    if (drains(readsOf(terminal))) {
      return true;
    }
    std::this_thread::sleep_for(kKeyGap);
    return false;
  });
}

// Until a process of the pause's group reads its input while the mode waits for a key, both at
// once: a pause on a timer has a reader only as it drains, and once it has ended, a line editor
// may set a mode like the pause's. Once that read has begun, a key, a signal or a stop meets a
// pause that is fully set up; continued, the pause sets its mode again only after its reader has
// begun to read again. Where no process can be seen waiting, only the mode is checked.
template <typename Terminal>
void expectWaitingForAKey(const Terminal& terminal, pid_t pauseGroup) {
  bool reads = false;
  bool waits = false;
  EXPECT_TRUE(eventually([&] {
    reads = readerWaits(pauseGroup).value_or(true);
    waits = waitsForAKey(readsOf(terminal));
    return reads && waits;
  })) << (reads ? "" : "no process of the pause reads its input; ")
      << (waits ? "" : "the terminal's mode has a read wait for a time, or for a line");
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_PAUSEONTERMINAL_H_
