// Runs each program on a pseudo-terminal, as the foreground job of a job-control shell, with the
// shipped PAUSE first on PATH: as a user runs it at a terminal prompt. The PAUSE is run by each
// interpreter that a user may have as /bin/sh, and every way a pause can end must leave the
// terminal as it was found.
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harness/ChildProcess.h"
#include "harness/Scratch.h"
#include "harness/TerminalJob.h"
#include "programs/Processes.h"
#include "programs/Programs.h"

namespace {

using demo_test::Program;
using demo_test::TerminalJob;
using demo_test::TerminalLaunch;
using demo_test::TerminalOutcome;
using demo_test::withCrLf;

constexpr const char* kPrompt = "Press any key to continue . . . ";
// Long enough for the kernel to pass a key just typed on to the terminal.
constexpr std::chrono::milliseconds kKeyInTransit{100};
// The pieces of one key, or of a held key, come this far apart: well inside the pause's tenth of
// a second of quiet.
constexpr std::chrono::milliseconds kKeyGap{30};
// A run on the terminal ends within a fraction of a second of its key. Waiting longer decides only
// how soon a pause that hangs fails.
constexpr std::chrono::milliseconds kTerminalPatience{5'000};

// An interpreter that runs the PAUSE script, as /bin/sh does on some system.
struct Shell {
  const char* name;
  const char* binary;  // found on PATH
  const char* option;  // on the script's first line, or nullptr
  bool asSh;           // started by the name sh, as a system's /bin/sh is
  bool ownTools;       // its own stty and dd come first on PATH, as on a busybox system
  // Whether it needs setsid to restore the terminal from the background. The others get a setsid
  // that fails, as a system without one (macOS) has none.
  bool needsSetsid;
};
void PrintTo(const Shell& shell, std::ostream* os) { *os << shell.name; }

const Shell kShells[] = {
    {"dash", "dash", nullptr, false, false, false},  // Debian's and Ubuntu's
    {"bash", "bash", nullptr, true, false, false},   // Fedora's, Arch's, macOS's
    {"bashPosix", "bash", "--posix", false, false, false},
    {"busybox", "busybox", nullptr, true, true, false},  // Alpine's
    {"mksh", "mksh", nullptr, true, false, false},
    {"zsh", "zsh", nullptr, true, false, true},
    {"posh", "posh", nullptr, true, false, false},
    {"yash", "yash", nullptr, true, false, false},
};

void symlinkTo(const std::string& target, const std::string& link) {
  if (symlink(target.c_str(), link.c_str()) != 0) {
    throw std::runtime_error("symlink " + link + " failed");
  }
}

// A copy of the shipped PAUSE in a folder of its own, whose first line names the shell. The copy
// also records its process id, so that a test can signal the pause alone. With a slow stty, every
// change of the terminal's mode comes late, so that a key typed before it would show. With
// `stopAtFirstMode`, the first stty that sets the mode stops the whole job before it does, as a
// stop from outside would at that moment, before the prompt shows.
class PauseUnder {
 public:
  PauseUnder(const Shell& shell, bool slowStty, bool stopAtFirstMode = false) {
    const std::string binary = demo_test::findOnPath(shell.binary);
    if (binary.empty()) {
      missing_ = true;
      return;
    }
    const std::string pauseDir = scratch_.path() + "/pause";
    const std::string toolsDir = scratch_.path() + "/tools";
    const std::string slowDir = scratch_.path() + "/slow";
    for (const std::string& dir : {pauseDir, toolsDir, slowDir}) {
      mkdir(dir.c_str(), 0700);
    }
    std::string interpreter = binary;
    if (shell.asSh) {
      interpreter = toolsDir + "/sh";
      symlinkTo(binary, interpreter);
    }
    std::string stty = demo_test::findOnPath("stty");
    if (shell.ownTools) {
      for (const char* tool : {"stty", "dd"}) {
        symlinkTo(binary, toolsDir + "/" + tool);
      }
      stty = toolsDir + "/stty";
    }
    if (!shell.needsSetsid) {
      demo_test::writeScript(toolsDir + "/setsid", "#!/bin/sh\nexit 1\n");
    }
    std::ostringstream shipped;
    shipped << std::ifstream(std::string(TOOLS_DIR) + "/PAUSE").rdbuf();
    std::string script = shipped.str();
    const std::string firstLine =
        "#!" + interpreter + (shell.option != nullptr ? std::string(" ") + shell.option : "");
    script.replace(0, script.find('\n'), firstLine + "\necho $$ >\"${0%/*}/pid\"");
    pause_ = pauseDir + "/PAUSE";
    demo_test::writeScript(pause_, script);
    path_ = pauseDir + ":" + toolsDir + ":" + demo_test::parentPath();
    if (slowStty) {
      demo_test::writeScript(
          slowDir + "/stty",
          "#!/bin/sh\necho \"$*\" >>\"${0%/*}/calls\"\nsleep 0.2\nexec " + stty + " \"$@\"\n");
      sttyCalls_ = slowDir + "/calls";
      path_ = slowDir + ":" + path_;
    } else if (stopAtFirstMode) {
      demo_test::writeScript(
          slowDir + "/stty",
          "#!/bin/sh\ncase $1 in -icanon) mkdir \"$0.stopped\" && kill -STOP 0;; "
          "esac 2>/dev/null\nexec " +
              stty + " \"$@\"\n");
      path_ = slowDir + ":" + path_;
    }
    background_ = scratch_.path() + "/background";
    demo_test::writeScript(background_, "#!/bin/sh\nkill -STOP $$\nexec \"$@\"\n");
  }

  // Whether the shell is not installed here. CI installs every one.
  [[nodiscard]] bool missing() const { return missing_; }
  [[nodiscard]] const std::string& script() const { return pause_; }
  // PATH for a run: the copy first, then the shell's own tools, then the system's.
  [[nodiscard]] const std::string& path() const { return path_; }
  // With a slow stty: waits until the pause has begun to put back a saved mode: a call whose first
  // word is no option, after the pause has set its own. False at the deadline.
  [[nodiscard]] bool waitUntilRestoring() const {
    const auto until = std::chrono::steady_clock::now() + kTerminalPatience;
    while (std::chrono::steady_clock::now() < until) {
      std::ifstream calls(sttyCalls_);
      bool changed = false;
      for (std::string call; std::getline(calls, call);) {
        if (call.rfind("-icanon", 0) == 0) {
          changed = true;
        } else if (changed && !call.empty() && call[0] != '-') {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Starts a program stopped, so that continued without the terminal it runs in the background,
  // as one started with `&`.
  [[nodiscard]] const std::string& startingStopped() const { return background_; }
  [[nodiscard]] pid_t pid() const {
    pid_t pid = 0;
    std::ifstream(pause_.substr(0, pause_.rfind('/')) + "/pid") >> pid;
    return pid;
  }

 private:
  demo_test::ScratchFolder scratch_;
  bool missing_ = false;
  std::string pause_;
  std::string path_;
  std::string sttyCalls_;
  std::string background_;
};

// What ends the pause.
enum class Way {
  kKeys,                // the pieces, typed kKeyGap apart, a moment after the prompt shows
  kKeysAtPrompt,        // the pieces, typed the moment the prompt's first byte shows
  kSignalToJob,         // a signal to every process of the job, as the terminal sends Ctrl-C
  kSignalToPause,       // a signal to the pause script alone
  kStopAndContinue,     // SIGSTOP to the job, then fg, and then the pieces
  kStopWhileDraining,   // SIGSTOP to the job as it drains a held key, fg, then the pieces
  kStopWhileRestoring,  // the signal to the pause, then SIGSTOP to the job as it restores, then fg
  // Started in the background: it stops where it first sets the terminal's mode, before its
  // prompt shows.
  kBackgroundThenFg,      // then fg, and the pieces
  kBackgroundThenKilled,  // then SIGTERM and SIGCONT to the job, as `kill %1` sends them
  kStopBeforePrompt,      // stopped as it first sets the mode, fg, and the pieces
};

struct Ending {
  const char* name;
  Way way;
  std::vector<std::string> pieces;
  int signalNumber = 0;
  // The job's shell has line editing: it sets a mode of its own as soon as the job ends.
  bool lineEditing = false;
};

// A hang-up or SIGTERM to the whole job ends the program too; it ignores SIGINT and SIGQUIT while
// the interpreter runs.
bool endsTheProgram(const Ending& ending) {
  return (ending.way == Way::kSignalToJob &&
          (ending.signalNumber == SIGHUP || ending.signalNumber == SIGTERM)) ||
         ending.way == Way::kBackgroundThenKilled;
}

bool startsInBackground(const Ending& ending) {
  return ending.way == Way::kBackgroundThenFg || ending.way == Way::kBackgroundThenKilled;
}
void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

std::string longCommandLine() {
  std::string line = "echo ";
  for (int i = 0; i < 500; ++i) {
    line += "pasted-text-" + std::to_string(i) + " ";
  }
  return line + "\r";
}

const std::vector<Ending>& endings() {
  static const std::vector<Ending> table = {
      {"Letter", Way::kKeys, {"a"}},
      {"Space", Way::kKeys, {" "}},
      {"Enter", Way::kKeys, {"\r"}},
      {"Backspace", Way::kKeys, {"\x7f"}},
      {"Escape", Way::kKeys, {"\x1b"}},
      {"UpArrow", Way::kKeys, {"\x1b[A"}},
      {"F1", Way::kKeys, {"\x1bOP"}},
      {"F5", Way::kKeys, {"\x1b[15~"}},
      {"CtrlRight", Way::kKeys, {"\x1b[1;5C"}},
      {"TwoByteLetter", Way::kKeys, {"\xc3\xa9"}},      // é
      {"ThreeByteSign", Way::kKeys, {"\xe2\x82\xac"}},  // €
      {"FourByteEmoji", Way::kKeys, {"\xf0\x9f\x98\x80"}},
      {"CtrlC", Way::kKeys, {"\x03"}},
      {"CtrlBackslash", Way::kKeys, {"\x1c"}},
      {"CtrlD", Way::kKeys, {"\x04"}},
      {"CtrlZ", Way::kKeys, {"\x1a"}},
      {"CtrlS", Way::kKeys, {"\x13"}},
      // Over a slow link, or from a terminal that writes a sequence in parts.
      {"UpArrowInTwoParts", Way::kKeys, {"\x1b", "[A"}},
      {"HeldKey", Way::kKeys, {"j", "j", "j", "j", "j", "j", "j", "j"}},
      {"Paste", Way::kKeys, {"echo pasted-text-that-is-long; echo two\r"}},
      {"LongPaste", Way::kKeys, {longCommandLine()}},
      {"LetterAtOnce", Way::kKeysAtPrompt, {"x"}},
      {"UpArrowAtOnce", Way::kKeysAtPrompt, {"\x1b[A"}},
      {"CtrlCAtOnce", Way::kKeysAtPrompt, {"\x03"}},
      {"HangupToJob", Way::kSignalToJob, {}, SIGHUP},
      {"InterruptToJob", Way::kSignalToJob, {}, SIGINT},
      {"QuitToJob", Way::kSignalToJob, {}, SIGQUIT},
      {"TerminateToJob", Way::kSignalToJob, {}, SIGTERM},
      {"HangupToPause", Way::kSignalToPause, {}, SIGHUP},
      {"InterruptToPause", Way::kSignalToPause, {}, SIGINT},
      {"QuitToPause", Way::kSignalToPause, {}, SIGQUIT},
      {"TerminateToPause", Way::kSignalToPause, {}, SIGTERM},
      {"StoppedThenContinued", Way::kStopAndContinue, {"a"}},
      {"StoppedWhileDraining", Way::kStopWhileDraining, {}},
      {"HeldKeyStoppedWhileDraining", Way::kStopWhileDraining, {"j", "j", "j", "j", "j", "j"}},
      {"StoppedWhileRestoring", Way::kStopWhileRestoring, {}, SIGTERM},
      {"BackgroundThenFg", Way::kBackgroundThenFg, {"a"}},
      {"BackgroundThenKilled", Way::kBackgroundThenKilled, {}, SIGTERM},
      {"StoppedBeforePrompt", Way::kStopBeforePrompt, {"a"}},
      // The shell has set its own mode and shown its prompt before the pause is done: the pause
      // must leave both as they are, and not put back the mode from before.
      {"HangupToJobWithLineEditing", Way::kSignalToJob, {}, SIGHUP, true},
      {"TerminateToJobWithLineEditing", Way::kSignalToJob, {}, SIGTERM, true},
      {"InterruptToJobWithLineEditing", Way::kSignalToJob, {}, SIGINT, true},
      {"LetterWithLineEditing", Way::kKeys, {"a"}, 0, true},
  };
  return table;
}

std::vector<Ending> keyEndings() {
  std::vector<Ending> keys;
  for (const Ending& ending : endings()) {
    if (ending.way == Way::kKeys || ending.way == Way::kKeysAtPrompt) {
      keys.push_back(ending);
    }
  }
  return keys;
}

void typePieces(TerminalJob& job, const std::vector<std::string>& pieces) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(kKeyGap);
    }
    job.type(pieces[i]);
  }
}

// A stopped job is continued as `fg` does it. Meanwhile a shell with line editing puts back its
// own mode, so the pause must set its mode again; one without leaves the pause's mode as it is.
void stopAndContinue(TerminalJob& job, bool shellResetsMode = true) {
  job.signalJob(SIGSTOP);
  EXPECT_TRUE(job.waitUntilStopped());
  if (shellResetsMode) {
    // The kernel passes a key to the terminal a moment after it is typed; a key typed just before
    // the stop must meet the pause's mode, not be echoed in the shell's. The job is stopped, so
    // the wait changes nothing for it.
    std::this_thread::sleep_for(kKeyInTransit);
    job.resetTerminalMode();
  }
  job.continueInForeground();
}

// Types the pieces once the continued pause has set its mode again: before, they would be echoed.
void typeOnceContinued(TerminalJob& job, const std::vector<std::string>& pieces) {
  if (job.waitUntilTerminalModeChanges()) {
    typePieces(job, pieces);
  } else {
    ADD_FAILURE() << "the pause did not set its mode again when it was continued";
    job.signalJob(SIGKILL);
  }
}

// Holds a key down until the terminal shows that the pause drains, a read waiting for quiet, not
// for a key. True then, just after a repeat, so that the pause goes on draining for a while.
bool holdKeyUntilDraining(TerminalJob& job) {
  const auto until = std::chrono::steady_clock::now() + kTerminalPatience;
  while (std::chrono::steady_clock::now() < until) {
    job.type("j");
    const demo_test::TerminalReads reads = job.terminalReads();
    if (!reads.byLine && reads.minimumBytes == 0 && reads.timeoutTenths > 0) {
      return true;
    }
    std::this_thread::sleep_for(kKeyGap);
  }
  return false;
}

// A pause that waits for a key has its read wait for one byte, with no timer: one that waited
// for a time would also be still there at any moment a test looks. Once that read has begun, a
// signal or stop meets a pause that is fully set up.
void expectWaitingForAKey(const TerminalJob& job, const PauseUnder& pause) {
  const auto until = std::chrono::steady_clock::now() + kTerminalPatience;
  const pid_t group = getpgid(pause.pid());
  while (!demo_test::readerWaits(group) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(demo_test::readerWaits(group)) << "no process of the pause reads its input";
  const demo_test::TerminalReads reads = job.terminalReads();
  EXPECT_FALSE(reads.byLine);
  EXPECT_EQ(reads.minimumBytes, 1);
  EXPECT_EQ(reads.timeoutTenths, 0);
}

// The states of the processes of a group, one letter each as /proc gives it: T when stopped, Z
// when ended and not yet reaped.
std::string statesOfGroup(pid_t group) {
  std::string states;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") == std::string::npos &&
        getpgid(std::stoi(name)) == group) {
      std::string field;
      std::ifstream stat(entry.path() / "stat");
      stat >> field >> field >> field;
      states += field;
    }
  }
  return states;
}
// Waits until every process of the pause's job is in `state` (T: stopped), or has ended (Z).
// Waits until every process of the pause's job is in `state` (T or Z), or has ended.
bool waitUntilTheJob(const PauseUnder& pause, char state) {
  const auto until = std::chrono::steady_clock::now() + kTerminalPatience;
  while (std::chrono::steady_clock::now() < until) {
    const pid_t process = pause.pid();
    const std::string states = process > 0 ? statesOfGroup(getpgid(process)) : "";
    if (states.find(state) != std::string::npos &&
        states.find_first_not_of(std::string(1, state) + "Z") == std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Started in the background, or stopped as it first sets the mode, the job is stopped before the
// pause has shown its prompt. Then it is continued in the foreground, or killed.
void continueStoppedStart(TerminalJob& job, const Ending& ending, const PauseUnder& pause) {
  if (startsInBackground(ending)) {
    EXPECT_TRUE(job.waitUntilStopped());
    job.signalJob(SIGCONT);
  }
  EXPECT_TRUE(job.waitUntilStopped());
  EXPECT_TRUE(waitUntilTheJob(pause, 'T')) << "the job did not stop before its prompt";
  if (ending.way == Way::kBackgroundThenKilled) {
    job.signalJob(SIGTERM);
    job.signalJob(SIGCONT);
    // Gone, the job is continued only so that its shell sees it gone.
    EXPECT_TRUE(waitUntilTheJob(pause, 'Z')) << "a process of the job is left";
  }
  job.continueInForeground();
}

// Rows whose fault shows only when the pause sets the terminal late run with a slow stty.
bool slowStty(const Ending& ending) {
  return ending.way == Way::kKeysAtPrompt || ending.way == Way::kStopWhileRestoring ||
         ending.lineEditing;
}

// Starts `launch` on the terminal, waits for the prompt after `shownBefore`, and ends the pause as
// `ending` says. Everything the terminal shows and keeps must then be as it was found: the mode
// restored, nothing typed left for the shell, and the prompt's line ended once, by the pause
// unless the program was killed. With line editing, the mode and prompt are the shell's.
TerminalOutcome endThePause(TerminalLaunch launch, const std::string& shownBefore,
                            const Ending& ending, const PauseUnder& pause) {
  launch.path = pause.path();
  launch.patience = kTerminalPatience;
  launch.lineEditing = ending.lineEditing;
  if (startsInBackground(ending)) {
    launch.args.insert(launch.args.begin(), launch.program);
    launch.program = pause.startingStopped();
  }
  TerminalJob job(launch);
  const std::string prompted = shownBefore + kPrompt;
  if (startsInBackground(ending) || ending.way == Way::kStopBeforePrompt) {
    continueStoppedStart(job, ending, pause);
  }
  if (ending.way == Way::kBackgroundThenKilled) {
    // Nothing to do but finish.
  } else if (ending.way == Way::kKeysAtPrompt) {
    const auto promptStarts = [&](const std::string& out) {
      return out.size() > shownBefore.size();
    };
    EXPECT_TRUE(job.waitUntil(promptStarts)) << job.output();
    typePieces(job, ending.pieces);
  } else {
    // The prompt alone is awaited, so that a wrong transcript fails at once, not at the deadline.
    EXPECT_TRUE(job.waitFor(kPrompt)) << job.output();
    EXPECT_EQ(job.output(), prompted);
    expectWaitingForAKey(job, pause);
    switch (ending.way) {
      case Way::kKeys:
      case Way::kBackgroundThenFg:
      case Way::kStopBeforePrompt:
        typePieces(job, ending.pieces);
        break;
      case Way::kSignalToJob:
        job.signalJob(ending.signalNumber);
        break;
      case Way::kSignalToPause:
        job.signalProcessOfJob(pause.pid(), ending.signalNumber);
        break;
      case Way::kStopWhileDraining:
        // Continued, it drains in its own mode again and ends as the input stays quiet: a read
        // begun again in the shell's mode would wait for a key. A key still held after fg, under
        // a shell that keeps the pause's mode (so none of it is echoed), is drained too.
        if (holdKeyUntilDraining(job)) {
          const bool keyStillHeld = !ending.pieces.empty();
          stopAndContinue(job, !keyStillHeld);
          typePieces(job, ending.pieces);
        } else {
          ADD_FAILURE() << "the pause never drained";
          job.signalJob(SIGKILL);
        }
        break;
      case Way::kStopWhileRestoring:
        // Continued as it ends, it must not set its waiting mode again. yash cannot show that
        // fault: it runs no trap while another one runs.
        job.signalProcessOfJob(pause.pid(), ending.signalNumber);
        EXPECT_TRUE(pause.waitUntilRestoring());
        stopAndContinue(job);
        break;
      case Way::kStopAndContinue:
        stopAndContinue(job);
        typeOnceContinued(job, ending.pieces);
        break;
      case Way::kKeysAtPrompt:
      case Way::kBackgroundThenKilled:
        break;
    }
  }
  TerminalOutcome outcome = job.finish();
  EXPECT_EQ(outcome.stopSignal, 0) << "the job was stopped";
  EXPECT_TRUE(outcome.terminalModeKept);
  EXPECT_EQ(outcome.unreadInput, "");
  // Continued while it waits, the pause shows its prompt again. Continued after the key, it
  // leaves its line ended by the shell's messages about the stop, and, when the program was
  // killed, by its report of the death: this shell writes neither.
  const bool prompts = ending.way != Way::kBackgroundThenKilled;
  const bool pauseEndsItsLine =
      prompts && !endsTheProgram(ending) && ending.way != Way::kStopWhileDraining;
  const std::string shown =
      (prompts ? prompted : shownBefore) + (ending.way == Way::kStopAndContinue ? kPrompt : "") +
      (pauseEndsItsLine ? "\r\n" : "") + (ending.lineEditing ? demo_test::kShellPrompt : "");
  // SIGQUIT to the job ends dash as /bin/sh first, and the program then exits: whether the pause
  // learns that before it ends, and leaves its line to the shell, is a race.
  const bool programMayEndFirst = ending.way == Way::kSignalToJob && ending.signalNumber == SIGQUIT;
  if (!programMayEndFirst || outcome.out != prompted) {
    EXPECT_EQ(outcome.out, shown);
  }
  return outcome;
}

// A skip here returns only from this helper: the row returns when IsSkipped() says so.
void skipIfMissing(const Shell& shell, const PauseUnder& pause) {
  if (pause.missing()) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): tests run on one thread
    if (std::getenv("CI") != nullptr) {
      FAIL() << shell.binary << " is not installed";
    }
    GTEST_SKIP() << shell.binary << " is not installed";
  }
}

class TerminalTest : public ::testing::TestWithParam<std::tuple<Program, Shell, Ending>> {};

TEST_P(TerminalTest, PauseEndsAndLeavesTheTerminalAsFound) {
  const auto& [program, shell, ending] = GetParam();
  const PauseUnder pause(shell, slowStty(ending), ending.way == Way::kStopBeforePrompt);
  skipIfMissing(shell, pause);
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  TerminalLaunch launch;
  launch.program = program.path;
  // The terminal shows each line end as CR LF, and motordemo's prompt continues its open line.
  const TerminalOutcome outcome = endThePause(launch, withCrLf(program.transcript), ending, pause);
  if (endsTheProgram(ending)) {
    EXPECT_EQ(outcome.signalNumber, ending.signalNumber);
  } else {
    demo_test::expectCleanExit(outcome);
  }
}

std::string nameOfTriple(const ::testing::TestParamInfo<std::tuple<Program, Shell, Ending>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
         std::get<2>(info.param).name;
}

// Every fault of the pause shows under filmdemo alone, and every fault of a program in the pipe
// tests; the other two programs have the key row, which shows where their pause falls.
INSTANTIATE_TEST_SUITE_P(Programs, TerminalTest,
                         ::testing::Combine(::testing::Values(demo_test::kPrograms[0]),
                                            ::testing::ValuesIn(kShells),
                                            ::testing::ValuesIn(endings())),
                         nameOfTriple);
INSTANTIATE_TEST_SUITE_P(OtherPrograms, TerminalTest,
                         ::testing::Combine(::testing::ValuesIn(demo_test::kPrograms.begin() + 1,
                                                                demo_test::kPrograms.end()),
                                            ::testing::ValuesIn(kShells),
                                            ::testing::Values(endings().front())),
                         nameOfTriple);

// The PAUSE as the job itself: it must exit 0 for every key. A key that became a signal shows
// up here as status 130 or 131, though a program around it would hide that.
class PauseAloneTest : public ::testing::TestWithParam<std::tuple<Shell, Ending>> {};

TEST_P(PauseAloneTest, EveryKeyEndsItWithStatusZero) {
  const auto& [shell, ending] = GetParam();
  const PauseUnder pause(shell, slowStty(ending));
  skipIfMissing(shell, pause);
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  TerminalLaunch launch;
  launch.program = pause.script();
  demo_test::expectCleanExit(endThePause(launch, "", ending, pause));
}

INSTANTIATE_TEST_SUITE_P(Pause, PauseAloneTest,
                         ::testing::Combine(::testing::ValuesIn(kShells),
                                            ::testing::ValuesIn(keyEndings())),
                         (demo_test::nameOfPair<Shell, Ending>));

}  // namespace
