#ifndef TESTS_PROGRAMS_PAUSEONTERMINAL_H_
#define TESTS_PROGRAMS_PAUSEONTERMINAL_H_

// What every table that ends the shipped PAUSE on a terminal shares: its prompt, the keys, the
// ways of ending it, and the actions on a terminal, whether a job of the harness's own shell
// (TerminalJob) or a real shell's session (TerminalSession).
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/Skip.h"
#include "harness/TerminalJob.h"
#include "harness/TerminalSession.h"
#include "programs/Processes.h"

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

// What ends the pause. Each way's traits are its row in kWays below.
enum class Way {
  kKeys,                  // the pieces, typed kKeyGap apart once the pause waits for a key
  kKeysAtOnce,            // the pieces, typed the moment the program's transcript has shown
  kSignalToJob,           // a signal to every process of the job, as the terminal sends Ctrl-C
  kSignalToPause,         // a signal to the pause script alone
  kSignalToProgram,       // a signal to the program alone
  kStopAndContinue,       // SIGSTOP to the job, `fg`, then the pieces once the pause waits again
  kStopWhileDraining,     // SIGSTOP to the job as it drains a held key, `fg`, then the pieces
  kStopWhileRestoring,    // the signal to the pause, then SIGSTOP to the job as it restores, `fg`
  kHangUp,                // the terminal hung up, as a closed window does
  kBackgroundThenFg,      // started with `&`, then `fg`, and the pieces once the pause waits
  kBackgroundThenKilled,  // started with `&`, then `kill %1`: SIGTERM to the stopped job
  kStopBeforePrompt,      // stopped as it first sets the mode, `fg`, then the pieces
  kCount,                 // not a way: how many there are, so that kWays is checked complete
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

// How the job starts. Started in the background, it stops where the pause first sets the
// terminal's mode, before its prompt shows; so does one stopped at that moment from outside.
enum class Start { kForeground, kInBackground, kStoppedAtFirstMode };

// Whom the ending's signal is sent to. A stopped job is sent SIGTERM and SIGCONT, as `kill %1`
// sends them, before the pause has shown its prompt.
enum class SignalTo { kNobody, kJob, kPause, kProgram, kStoppedJob };

// One run of the pause on a terminal, whichever kind: what a way of ending it does there. What a
// kind of terminal cannot do fails the row and ends its job.
class PauseRun {
 public:
  PauseRun() = default;
  PauseRun(const PauseRun&) = delete;
  PauseRun& operator=(const PauseRun&) = delete;
  PauseRun(PauseRun&&) = delete;
  PauseRun& operator=(PauseRun&&) = delete;
  virtual ~PauseRun() = default;

  virtual void type(const std::vector<std::string>& pieces) = 0;
  virtual void signal(SignalTo to, int signalNumber) = 0;
  // SIGSTOP to the job, then continued as `fg` does. A key still held meets the pause's mode.
  virtual void stopAndContinue(bool keyStillHeld) = 0;
  // Once continued: until the pause waits for a key again. False at the deadline.
  virtual bool waitsAgain() = 0;
  // Holds a key until the pause drains; false at the deadline.
  virtual bool holdKeyUntilDraining() = 0;
  // Until the pause has begun to put back the mode it found; false at the deadline.
  virtual bool waitUntilRestoring() { return cannot("see the pause restore the mode"); }
  virtual void hangUp() { cannot("hang up"); }
  // Fails the row, and ends the job so that it does not wait out the deadline.
  virtual void abandon(const std::string& why) = 0;

 protected:
  bool cannot(const std::string& what) {
    abandon("this terminal cannot " + what);
    return false;
  }
};

// What a way does once the pause waits for a key (continued first, if it stopped before its
// prompt).
using Act = void (*)(PauseRun&, const Ending&);

namespace ways {

inline void typeTheKeys(PauseRun& run, const Ending& ending) { run.type(ending.pieces); }

inline void nothingMore(PauseRun& /*run*/, const Ending& /*ending*/) {}

inline void signalTheJob(PauseRun& run, const Ending& ending) {
  run.signal(SignalTo::kJob, ending.signalNumber);
}

inline void signalThePause(PauseRun& run, const Ending& ending) {
  run.signal(SignalTo::kPause, ending.signalNumber);
}

inline void signalTheProgram(PauseRun& run, const Ending& ending) {
  run.signal(SignalTo::kProgram, ending.signalNumber);
}

// Types the pieces once the continued pause waits again: before, they would be echoed.
inline void stopContinueThenType(PauseRun& run, const Ending& ending) {
  run.stopAndContinue(false);
  if (run.waitsAgain()) {
    run.type(ending.pieces);
  } else {
    run.abandon("the pause did not wait again when it was continued");
  }
}

// Continued, it drains in its own mode again and ends as the input stays quiet: a read begun
// again in the shell's mode would wait for a key. A key still held after fg is drained too.
inline void stopWhileDraining(PauseRun& run, const Ending& ending) {
  if (!run.holdKeyUntilDraining()) {
    run.abandon("the pause never drained");
    return;
  }
  run.stopAndContinue(!ending.pieces.empty());
  run.type(ending.pieces);
}

// Continued as it ends, it must not set its waiting mode again. yash cannot show that fault: it
// runs no trap while another one runs.
inline void stopWhileRestoring(PauseRun& run, const Ending& ending) {
  run.signal(SignalTo::kPause, ending.signalNumber);
  EXPECT_TRUE(run.waitUntilRestoring()) << "the pause did not begin to restore the mode";
  run.stopAndContinue(false);
}

inline void hangUp(PauseRun& run, const Ending& /*ending*/) { run.hangUp(); }

}  // namespace ways

// A way's traits: what it does, and what a row then expects of the pause. A row names each trait
// that its way has; the rest keep these values.
struct WayTraits {
  Way way;
  const char* name;  // as the table of limits in docs/pause.md names it
  Act act;
  Start start = Start::kForeground;
  SignalTo signal = SignalTo::kNobody;
  bool keysAlone = false;        // only keys end it: no signal, and no stop
  bool typedAtOnce = false;      // the keys meet the pause as the transcript shows
  bool endsTheShell = false;     // the interactive shell ends too, and with it the run
  int prompts = 1;               // the pause's prompts that show
  bool pauseEndsItsLine = true;  // unless the program died; else the shell's messages end it
  bool needsSlowStty = false;    // its fault shows only when the pause sets the terminal late
  // It must see the pause's processes: its reader waiting before a signal or a stop meets it, or
  // its job stopped or ended before the job is continued. Keys need not: the terminal keeps them
  // for the read, in the mode that the pause has set.
  bool seesProcesses = true;

  [[nodiscard]] constexpr WayTraits startingBy(Start how) const {
    WayTraits traits = *this;
    traits.start = how;
    return traits;
  }
  [[nodiscard]] constexpr WayTraits sending(SignalTo whom) const {
    WayTraits traits = *this;
    traits.signal = whom;
    return traits;
  }
  [[nodiscard]] constexpr WayTraits byKeysAlone() const {
    WayTraits traits = *this;
    traits.keysAlone = true;
    return traits;
  }
  [[nodiscard]] constexpr WayTraits typedBeforeItWaits() const {
    WayTraits traits = *this;
    traits.typedAtOnce = true;
    return traits;
  }
  [[nodiscard]] constexpr WayTraits endingTheShell() const {
    WayTraits traits = *this;
    traits.endsTheShell = true;
    return traits;
  }
  [[nodiscard]] constexpr WayTraits showingPrompts(int count) const {
    WayTraits traits = *this;
    traits.prompts = count;
    return traits;
  }
  [[nodiscard]] constexpr WayTraits leavingItsLineToTheShell() const {
    WayTraits traits = *this;
    traits.pauseEndsItsLine = false;
    return traits;
  }
  [[nodiscard]] constexpr WayTraits withoutSeeingProcesses() const {
    WayTraits traits = *this;
    traits.seesProcesses = false;
    return traits;
  }
  [[nodiscard]] constexpr WayTraits withSlowStty() const {
    WayTraits traits = *this;
    traits.needsSlowStty = true;
    return traits;
  }
};

// Every way's traits, in the order of Way.
inline constexpr std::array<WayTraits, static_cast<std::size_t>(Way::kCount)> kWays = {
    WayTraits{Way::kKeys, "Keys", ways::typeTheKeys}.byKeysAlone().withoutSeeingProcesses(),
    WayTraits{Way::kKeysAtOnce, "KeysAtOnce", ways::nothingMore}
        .byKeysAlone()
        .typedBeforeItWaits()
        .withSlowStty()
        .withoutSeeingProcesses(),
    WayTraits{Way::kSignalToJob, "SignalToJob", ways::signalTheJob}.sending(SignalTo::kJob),
    WayTraits{Way::kSignalToPause, "SignalToPause", ways::signalThePause}.sending(SignalTo::kPause),
    WayTraits{Way::kSignalToProgram, "SignalToProgram", ways::signalTheProgram}.sending(
        SignalTo::kProgram),
    // Continued while it waits, the pause shows its prompt again below the shell's messages.
    WayTraits{Way::kStopAndContinue, "StopAndContinue", ways::stopContinueThenType}.showingPrompts(
        2),
    // Stopped after the key, it ends as the input is quiet: the shell's messages about the stop
    // have ended its line.
    WayTraits{Way::kStopWhileDraining, "StopWhileDraining", ways::stopWhileDraining}
        .leavingItsLineToTheShell()
        .withoutSeeingProcesses(),
    WayTraits{Way::kStopWhileRestoring, "StopWhileRestoring", ways::stopWhileRestoring}
        .sending(SignalTo::kPause)
        .withSlowStty(),
    WayTraits{Way::kHangUp, "HangUp", ways::hangUp}.endingTheShell(),
    WayTraits{Way::kBackgroundThenFg, "BackgroundThenFg", ways::typeTheKeys}.startingBy(
        Start::kInBackground),
    WayTraits{Way::kBackgroundThenKilled, "BackgroundThenKilled", ways::nothingMore}
        .startingBy(Start::kInBackground)
        .sending(SignalTo::kStoppedJob)
        .showingPrompts(0),
    WayTraits{Way::kStopBeforePrompt, "StopBeforePrompt", ways::typeTheKeys}.startingBy(
        Start::kStoppedAtFirstMode),
};

// A way added to Way needs its row above, in its place.
constexpr bool everyWayHasItsRow() {
  for (std::size_t i = 0; i < kWays.size(); ++i) {
    if (kWays.at(i).way != static_cast<Way>(i)) {
      return false;
    }
  }
  return true;
}
static_assert(everyWayHasItsRow(), "kWays needs one row for each Way, in Way's order");

inline const WayTraits& traitsOf(const Ending& ending) {
  return kWays.at(static_cast<std::size_t>(ending.way));
}

// Acts the ending out on the run, once the pause waits for a key.
inline void actOut(PauseRun& run, const Ending& ending) { traitsOf(ending).act(run, ending); }

// Whether the job is started with `&`.
inline bool startsInBackground(const Ending& ending) {
  return traitsOf(ending).start == Start::kInBackground;
}

// Whether the job stops before the pause has shown its prompt.
inline bool stopsBeforeThePrompt(const Ending& ending) {
  return traitsOf(ending).start != Start::kForeground;
}

// Whether the program dies of the ending's signal, with the pause under it. While system() runs,
// the program ignores SIGINT and SIGQUIT.
inline bool programDies(const Ending& ending) {
  const SignalTo whom = traitsOf(ending).signal;
  return (whom == SignalTo::kJob || whom == SignalTo::kProgram || whom == SignalTo::kStoppedJob) &&
         ending.signalNumber != SIGINT && ending.signalNumber != SIGQUIT;
}

// Whether the row needs the terminal set late: with a slow stty, which a shell that sets its own
// mode as the job ends needs too.
inline bool slowStty(const Ending& ending) {
  return traitsOf(ending).needsSlowStty || ending.lineEditing;
}

// Whether a row must see the processes of the pause.
inline bool seesTheProcesses(const Ending& ending) { return traitsOf(ending).seesProcesses; }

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
  struct Whom {
    Way way;
    const char* suffix;
  };
  std::vector<Ending> endings;
  for (const Whom to : {Whom{Way::kSignalToJob, "ToJob"}, Whom{Way::kSignalToPause, "ToPause"}}) {
    for (const Signal& sent : signals) {
      endings.push_back({std::string(sent.name) + to.suffix, to.way, {}, sent.number});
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
