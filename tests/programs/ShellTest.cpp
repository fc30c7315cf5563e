// The programs typed at the prompt of real interactive shells, each on a new pseudo-terminal,
// with the shipped PAUSE first on PATH and a chosen shell as /bin/sh: what a user sees, the mode
// the terminal is left in, the status the shell reports, and that the shell still runs commands
// and Ctrl-C still interrupts one.
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harness/Scratch.h"
#include "harness/Screen.h"
#include "harness/TerminalSession.h"
#include "programs/Processes.h"
#include "programs/Programs.h"

namespace {

using demo_test::commandLine;
using demo_test::Program;
using demo_test::TerminalSession;
using demo_test::waitsForInput;

constexpr const char* kPausePrompt = "Press any key to continue . . . ";
// Set as the first command; typed with the quotes split, so that its echo does not show it.
constexpr const char* kPrompt = "demo-prompt> ";
constexpr const char* kSetPrompt = "PS1='demo''-prompt> '\r";
// The pieces of one key, or of a held key, come this far apart: well inside the pause's tenth of
// a second of quiet.
constexpr std::chrono::milliseconds kKeyGap{30};
// A run ends within a fraction of a second of its key; waiting longer decides only how soon a
// hang fails. `sleep 30`, interrupted, must end well before it would on its own.
constexpr std::chrono::milliseconds kPatience{10'000};

// An interactive shell, started with no start-up files.
struct Interactive {
  const char* name;
  std::vector<std::string> argv;
  bool lineEditor;  // it sets a mode of its own, unlike the pause's, before it reads a line
  // Its jobs run in groups of their own. Without, a job started with `&` reads from /dev/null.
  bool jobControl = true;
};
void PrintTo(const Interactive& shell, std::ostream* os) { *os << shell.name; }

const std::vector<Interactive>& interactiveShells() {
  static const std::vector<Interactive> table = {
      {"bash", {"bash", "--norc", "--noprofile", "-i"}, true},
      {"bashPosix", {"bash", "--posix", "--norc", "--noprofile", "-i"}, true},
      {"zsh", {"zsh", "-f", "-i"}, true},
      {"mksh", {"mksh", "-i"}, true},
      {"dash", {"dash", "-i"}, false},
      // busybox's line editor reads in a mode like the pause's.
      {"busyboxAsh", {"busybox", "ash", "-i"}, false},
      {"busyboxSh", {"busybox", "sh", "-i"}, false},
      {"yashLineEditing", {"yash", "--norcfile", "--noprofile", "-o", "emacs", "-i"}, true},
      {"yash", {"yash", "--norcfile", "--noprofile", "+o", "emacs", "+o", "vi", "-i"}, false},
      {"posh", {"posh", "-i"}, false, false},
  };
  return table;
}

// The interpreter that system() starts, as /bin/sh on some system.
struct BinSh {
  const char* name;
  const char* binary;  // found on PATH; nullptr keeps this system's own
  bool ownTools;       // its own stty and dd come first on PATH, as on a busybox system
};
void PrintTo(const BinSh& sh, std::ostream* os) { *os << sh.name; }

const BinSh kBinShs[] = {
    {"dash", nullptr, false},  // this system's, Debian's and Ubuntu's
    {"bash", "bash", false},   // Fedora's, Arch's, macOS's
    {"busybox", "busybox", true}, {"mksh", "mksh", false}, {"zsh", "zsh", false},
    {"posh", "posh", false},      {"yash", "yash", false},
};

// Where the shell said the status, not where the command that asks for it was echoed.
constexpr const char* kStatus = "status=";
std::size_t findStatus(const std::string& text, std::size_t from) {
  for (std::size_t at = text.find(kStatus, from); at != std::string::npos;
       at = text.find(kStatus, at + 1)) {
    const std::size_t digit = at + std::strlen(kStatus);
    if (digit < text.size() && std::isdigit(static_cast<unsigned char>(text[digit])) != 0) {
      return at;
    }
  }
  return std::string::npos;
}

// Waits until `holds` does, against the deadline.
template <typename Condition>
bool eventually(const Condition& holds) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether a process is stopped.
bool stopped(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string pid;
  std::string name;
  std::string state;
  stat >> pid >> name >> state;
  return state == "T";
}

// Whether a process of the group is stopped.
bool memberStopped(const TerminalSession& session, pid_t group) {
  const std::vector<pid_t> others = session.otherProcesses();
  return std::any_of(others.begin(), others.end(),
                     [group](pid_t other) { return getpgid(other) == group && stopped(other); });
}

// Every process of the run but the shell: what it runs, its state, and the call it waits in.
std::string describe(const TerminalSession& session) {
  std::ostringstream said;
  for (const pid_t process : session.otherProcesses()) {
    const std::string proc = "/proc/" + std::to_string(process);
    std::string state;
    std::ifstream(proc + "/stat") >> state >> state >> state;
    std::string call;
    std::getline(std::ifstream(proc + "/syscall"), call);
    said << process << " " << getpgid(process) << " " << state << " [" << call.substr(0, 20) << "]";
    for (const std::string& arg : commandLine(process)) {
      said << " " << arg;
    }
    said << "\n";
  }
  return said.str();
}

// Whether every process of the group has stopped.
bool everyMemberStopped(const TerminalSession& session, pid_t group) {
  const std::vector<pid_t> others = session.otherProcesses();
  return std::all_of(others.begin(), others.end(),
                     [group](pid_t other) { return getpgid(other) != group || stopped(other); });
}

// The process of the run that was started with these arguments, or 0.
pid_t processRunning(const TerminalSession& session, const std::vector<std::string>& args) {
  for (const pid_t process : session.otherProcesses()) {
    if (commandLine(process) == args) {
      return process;
    }
  }
  return 0;
}

// One interactive shell on its terminal, its prompt set, with an empty home and the shipped
// PAUSE first on PATH.
class ShellAtPrompt {
 public:
  // With `stopAtFirstMode`, the pause's first stty that sets the mode stops the whole job first,
  // as a stop from outside would at that moment, before the prompt shows.
  ShellAtPrompt(const Interactive& shell, const BinSh& sh, bool stopAtFirstMode = false) {
    const std::string tools = home_.path() + "/.tools";
    std::filesystem::create_directory(tools);
    demo_test::SessionLaunch launch;
    launch.shell = shell.argv;
    launch.home = home_.path() + "/home";
    std::filesystem::create_directory(launch.home);
    launch.path = std::string(TOOLS_DIR) + ":" + tools + ":" + demo_test::parentPath();
    launch.patience = kPatience;
    if (sh.binary != nullptr) {
      launch.binSh = demo_test::findOnPath(sh.binary);
    }
    if (sh.ownTools) {
      for (const char* tool : {"stty", "dd"}) {
        std::filesystem::create_symlink(launch.binSh, tools + "/" + tool);
      }
    }
    if (stopAtFirstMode) {
      const std::string stty = sh.ownTools ? launch.binSh + " stty" : demo_test::findOnPath("stty");
      std::filesystem::remove(tools + "/stty");
      demo_test::writeScript(
          tools + "/stty",
          "#!/bin/sh\ncase $1 in -icanon) mkdir \"$0.stopped\" && kill -STOP 0;; "
          "esac 2>/dev/null\nexec " +
              stty + " \"$@\"\n");
    }
    home = launch.home;
    lineEditor_ = shell.lineEditor;
    session_ = std::make_unique<TerminalSession>(launch);
    session_->type(kSetPrompt);
    EXPECT_TRUE(awaitPrompt()) << session_->output();
  }

  TerminalSession& session() { return *session_; }

  // Waits for the shell's next prompt after the last one awaited, and until the shell waits for
  // what is typed there: some shells drop what was typed before.
  bool awaitPrompt() {
    const std::string prompt = kPrompt;
    const bool seen = session_->waitUntil([this, &prompt](const std::string& out) {
      return out.find(prompt, mark_) != std::string::npos;
    });
    if (seen) {
      mark_ = session_->output().find(prompt, mark_) + prompt.size();
    }
    return seen && eventually([this] { return waitsForInput(session_->shellProcess()); });
  }

  // Types a command and waits for the prompt after it.
  std::string run(const std::string& command) {
    const std::size_t from = mark_;
    session_->type(command + "\r");
    EXPECT_TRUE(awaitPrompt()) << session_->output();
    return session_->output().substr(from);
  }

  // The status the shell reports for the last command; -1 if it says none.
  // A shell that reports a job's end as it happens (zsh) may show a prompt of its own before the
  // answer, so the answer is awaited, and then the prompt after it.
  int status() {
    const std::size_t from = mark_;
    session_->type("echo status=$?\r");
    const bool said = session_->waitUntil(
        [from](const std::string& out) { return findStatus(out, from) != std::string::npos; });
    if (said) {
      mark_ = findStatus(session_->output(), from);
      const int status = std::stoi(session_->output().substr(mark_ + std::strlen(kStatus)));
      EXPECT_TRUE(awaitPrompt()) << session_->output();
      return status;
    }
    ADD_FAILURE() << "no status in " << session_->output().substr(from);
    return -1;
  }

  // Types a command that runs until it is interrupted, and tells whether the terminal, while it
  // runs, has signal keys, flow control, and echo of edited lines on. Then Ctrl-C, and if that
  // cannot interrupt it, a signal from outside, ends it.
  bool commandsRunWithSignalKeys() {
    const std::vector<std::string> sleeper{"sleep", "30"};
    session_->type("sleep 30\r");
    const bool sleeping = eventually([this, &sleeper] {
      const pid_t process = processRunning(*session_, sleeper);
      return process != 0 && session_->foregroundGroup() == getpgid(process);
    });
    EXPECT_TRUE(sleeping) << session_->output();
    const termios mode = session_->mode();
    const bool sane = (mode.c_lflag & ISIG) != 0 && (mode.c_lflag & ICANON) != 0 &&
                      (mode.c_lflag & ECHO) != 0 && (mode.c_iflag & IXON) != 0;
    if (sane) {
      session_->type("\x03");
      EXPECT_TRUE(awaitPrompt()) << "Ctrl-C did not interrupt sleep";
    } else if (const pid_t process = processRunning(*session_, sleeper); process != 0) {
      session_->signalProcess(process, SIGINT);
      EXPECT_TRUE(awaitPrompt()) << session_->output();
    }
    return sane;
  }

  // Stops the job from outside, and continues it as `fg` does, or from outside where the shell
  // has no job control.
  void stopAndContinue(pid_t job, bool jobControl, bool endsThere) {
    const termios pauses = session_->mode();
    session_->signalGroup(job, SIGSTOP);
    continueOnceStopped(job, jobControl, endsThere, pauses);
  }

  // Continues a job that is stopping, or has stopped, in the mode `pauses`.
  void continueOnceStopped(pid_t job, bool jobControl, bool endsThere, const termios& pauses) {
    if (!jobControl) {
      EXPECT_TRUE(eventually([this] { return stopped(session_->shellProcess()); }));
      session_->signalGroup(job, SIGCONT);
      return;
    }
    EXPECT_TRUE(awaitPrompt()) << session_->output();
    // The shell has seen the program stop; a reader of the pause's that has not stopped yet would
    // still take what is typed.
    EXPECT_TRUE(eventually([this, job] { return everyMemberStopped(*session_, job); }));
    if (endsThere) {
      return;
    }
    // Typed before its line editor has set its mode, `fg` is lost now and then.
    if (lineEditor_) {
      EXPECT_TRUE(eventually([this, &pauses] {
        const termios mode = session_->mode();
        return mode.c_lflag != pauses.c_lflag || mode.c_iflag != pauses.c_iflag ||
               mode.c_cc[VMIN] != pauses.c_cc[VMIN] || mode.c_cc[VTIME] != pauses.c_cc[VTIME];
      })) << "the line editor did not set its mode";
    }
    session_->type("fg\r");
    // Continued, the job may end before a look at the terminal could see it in the foreground.
    EXPECT_TRUE(eventually([job] { return !stopped(job); })) << describe(*session_);
  }

  // The screen as a terminal shows what it was sent.
  [[nodiscard]] std::string screen() const {
    demo_test::Screen shown;
    shown.feed(session_->output());
    return shown.text();
  }

  std::string home;

 private:
  demo_test::ScratchFolder home_;
  std::unique_ptr<TerminalSession> session_;
  std::size_t mark_ = 0;
  bool lineEditor_ = false;
};

// What ends the pause.
enum class Act {
  kKeys,               // the pieces, typed kKeyGap apart once the pause waits
  kKeysBeforePrompt,   // the pieces, typed as soon as the transcript shows
  kSignalToJob,        // a signal to the job, the terminal's foreground group
  kSignalToPause,      // a signal to the PAUSE script alone
  kSignalToProgram,    // a signal to the program alone
  kStopThenFg,         // SIGSTOP to the job, `fg`, then the pieces once the pause waits again
  kStopWhileDraining,  // a held key until the pause drains, SIGSTOP to the job, then `fg`
  kHangUp,             // the terminal hung up, as a closed window does
  // Started with `&`: it stops where it first sets the terminal's mode, before its prompt.
  kBackgroundThenFg,      // then `fg`, and then the pieces once the pause waits
  kBackgroundThenKilled,  // then `kill %1`: SIGTERM to the stopped job, and SIGCONT
  kStopBeforePrompt,      // stopped as it first sets the mode, `fg`, then the pieces
};

struct Ending {
  const char* name;
  Act act;
  std::vector<std::string> pieces;
  int signalNumber = 0;
};
void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

// Lines that would each create a file in the home folder if the shell ran them.
std::string pasteOf(std::size_t size) {
  std::string paste;
  while (paste.size() < size) {
    paste += "echo pasted >>pasted-file\r";
  }
  return paste.substr(paste.size() - size);
}

const std::vector<Ending>& endings() {
  static const std::vector<Ending> table = {
      {"Letter", Act::kKeys, {"a"}},
      {"Paste", Act::kKeys, {"echo pasted >pasted-file\r"}},
      {"Paste4K", Act::kKeys, {pasteOf(4096)}},
      {"UpArrow", Act::kKeys, {"\x1b[A"}},
      {"UpArrowInTwoParts", Act::kKeys, {"\x1b", "[A"}},
      {"LetterBeforePrompt", Act::kKeysBeforePrompt, {"x"}},
      {"CtrlC", Act::kKeys, {"\x03"}},
      {"CtrlBackslash", Act::kKeys, {"\x1c"}},
      {"CtrlZ", Act::kKeys, {"\x1a"}},
      {"CtrlS", Act::kKeys, {"\x13"}},
      {"HeldKey", Act::kKeys, {"j", "j", "j", "j", "j", "j", "j", "j"}},
      {"TwoByteLetter", Act::kKeys, {"\xc3\xa9"}},  // é
      {"FourByteEmoji", Act::kKeys, {"\xf0\x9f\x98\x80"}},
      {"StoppedThenFg", Act::kStopThenFg, {"a"}},
      {"StoppedWhileDraining", Act::kStopWhileDraining, {}},
      {"InterruptToJob", Act::kSignalToJob, {}, SIGINT},
      {"QuitToJob", Act::kSignalToJob, {}, SIGQUIT},
      {"TerminateToJob", Act::kSignalToJob, {}, SIGTERM},
      {"HangupToJob", Act::kSignalToJob, {}, SIGHUP},
      {"InterruptToPause", Act::kSignalToPause, {}, SIGINT},
      {"QuitToPause", Act::kSignalToPause, {}, SIGQUIT},
      {"TerminateToPause", Act::kSignalToPause, {}, SIGTERM},
      {"HangupToPause", Act::kSignalToPause, {}, SIGHUP},
      {"TerminateToProgram", Act::kSignalToProgram, {}, SIGTERM},
      {"KillToProgram", Act::kSignalToProgram, {}, SIGKILL},
      {"HangUp", Act::kHangUp, {}},
      {"BackgroundThenFg", Act::kBackgroundThenFg, {"a"}},
      {"BackgroundThenKilled", Act::kBackgroundThenKilled, {}, SIGTERM},
      {"StoppedBeforePrompt", Act::kStopBeforePrompt, {"a"}},
  };
  return table;
}

void typePieces(TerminalSession& session, const std::vector<std::string>& pieces) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(kKeyGap);
    }
    session.type(pieces[i]);
  }
}

bool readsOneByteWithNoTimer(const termios& mode) {
  return (mode.c_lflag & ICANON) == 0 && mode.c_cc[VMIN] == 1 && mode.c_cc[VTIME] == 0;
}

bool drains(const termios& mode) {
  return (mode.c_lflag & ICANON) == 0 && mode.c_cc[VMIN] == 0 && mode.c_cc[VTIME] > 0;
}

// Whether a process ignores the signal, as its parent may have had it start.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a process and a signal, as kill() takes
bool ignores(pid_t process, int signalNumber) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return ((mask >> (signalNumber - 1)) & 1U) != 0;
    }
  }
  return false;
}

// The pause's process: the one that runs the PAUSE script.
pid_t pauseOf(const TerminalSession& session) {
  for (const pid_t process : session.otherProcesses()) {
    const std::vector<std::string> args = commandLine(process);
    if (args.size() >= 2 && args[1].size() >= 6 && args[1].rfind("/PAUSE") == args[1].size() - 6) {
      return process;
    }
  }
  return 0;
}

// Until the pause's reader waits for a key, in a mode whose read waits for one byte, with no
// timer: a pause that waited for a time would also be still there at any moment a test looks.
void expectWaitingForAKey(TerminalSession& session) {
  const pid_t job = session.foregroundGroup();
  EXPECT_TRUE(eventually([&] { return demo_test::readerWaits(job); }))
      << "no process of the job reads its input";
  // Continued, the pause sets its mode again only after its reader has begun to read again.
  EXPECT_TRUE(eventually([&] { return readsOneByteWithNoTimer(session.mode()); }))
      << "the terminal's mode has a read wait for a time, or for a line";
  // What tells the pause that the program has gone, or that the job was continued, is a member of
  // its group that stops itself a moment after the pause has begun to wait.
  if (job != session.shellProcess()) {
    EXPECT_TRUE(eventually([&] { return memberStopped(session, job); }));
  }
}

// Holds a key down until the terminal shows that the pause drains.
bool holdKeyUntilDraining(TerminalSession& session) {
  return eventually([&] {
    session.type("j");
    std::this_thread::sleep_for(kKeyGap);
    return drains(session.mode());
  });
}

// What a row sees: what the promises give, or, where a shell's own behaviour makes one
// impossible, what was measured there instead.
struct Seen {
  int status = 0;         // what the shell reports for the program
  int signalKeys = 1;     // commands run with signal keys, flow control and echo
  int lineEnded = 1;      // the pause ends its last prompt's line before the shell's prompt
  int prompts = 1;        // the pause's prompts that the screen shows
  int signalIgnored = 0;  // the pause was started with the signal ignored, and still waits
  int pauseOutlives = 0;  // the pause still waits when the shell shows its prompt
  int blankLine = 0;      // a blank line is left below the pause's prompt
  int shellEnds = 0;      // the shell itself ends, and with it the run
  int promptEnded = 0;    // a line end follows the shell's prompt, before what is typed there
};
// In a limit: what differs from run to run, and is not checked.
constexpr int kAny = -9;

bool operator==(const Seen& a, const Seen& b) {
  const auto same = [](int x, int y) { return x == y || x == kAny || y == kAny; };
  return same(a.status, b.status) && same(a.signalKeys, b.signalKeys) &&
         same(a.lineEnded, b.lineEnded) && same(a.prompts, b.prompts) &&
         same(a.signalIgnored, b.signalIgnored) && same(a.pauseOutlives, b.pauseOutlives) &&
         same(a.blankLine, b.blankLine) && same(a.shellEnds, b.shellEnds) &&
         same(a.promptEnded, b.promptEnded);
}
std::ostream& operator<<(std::ostream& os, const Seen& seen) {
  return os << "{" << seen.status << ", " << seen.signalKeys << ", " << seen.lineEnded << ", "
            << seen.prompts << ", " << seen.signalIgnored << ", " << seen.pauseOutlives << ", "
            << seen.blankLine << ", " << seen.shellEnds << ", " << seen.promptEnded << "}";
}

// Where a shell's own behaviour makes a promise impossible: measured on Debian 12, and listed
// in the README's table.
struct ShellLimit {
  const char* shell = nullptr;  // the interactive shell
  const char* sh = nullptr;     // the /bin/sh
  const char* ending = nullptr;
  Seen seen;
};

// Fields: status, signal keys, line ended, prompts, signal ignored, pause outlives, blank line,
// shell ends, prompt ended. What they show:
// - busybox, zsh and yash with its line editor keep the mode that a job left as it died, for
//   every later command: whether the pause has restored the mode before the shell takes it is a
//   race, which the shell mostly wins.
// - yash puts back the mode it saved at a stop, and reports 384 plus the signal's number.
// - With dash as /bin/sh, SIGQUIT to the job ends dash first, so the program ends before the
//   pause; whether the pause then restores the mode before the shell reads it, and ends its line
//   before the shell shows its prompt, is a race.
// - busybox as /bin/sh starts PAUSE with SIGQUIT ignored.
// - posh has no job control: its commands run in its own group, which nothing orphans and which
//   a stop stops whole; a signal to "the job" reaches posh too, and SIGHUP ends it.
// - dash reads in the drain's mode after a stop there, sees the end of its input, and exits.
// - posh, without job control, starts a job with `&` reading from /dev/null: no pause waits.
// - Started with `&`, the pause finds the terminal in busybox's line editing mode, puts that back,
//   and busybox runs its later commands in it.
const ShellLimit kLimits[] = {
    {"bash", "busybox", "QuitToJob", {0, 1, 1, 1, 1, 0, 0, 0}},
    {"bash", "busybox", "QuitToPause", {0, 1, 1, 1, 1, 0, 0, 0}},
    {"bash", "dash", "QuitToJob", {0, kAny, kAny, 1, 0, 0, 0, 0, kAny}},
    {"bashPosix", "dash", "QuitToJob", {0, kAny, kAny, 1, 0, 0, 0, 0, kAny}},
    {"busyboxAsh", "dash", "HangupToJob", {129, kAny, 1, 1, 0, 0, kAny, 0}},
    {"busyboxAsh", "dash", "KillToProgram", {137, kAny, 1, 1, 0, 0, kAny, 0}},
    {"busyboxAsh", "dash", "QuitToJob", {0, kAny, kAny, 1, 0, 0, 0, 0, kAny}},
    {"busyboxAsh", "dash", "TerminateToJob", {143, kAny, 1, 1, 0, 0, kAny, 0}},
    {"busyboxAsh", "dash", "TerminateToProgram", {143, kAny, 1, 1, 0, 0, kAny, 0}},
    {"busyboxSh", "dash", "HangupToJob", {129, kAny, 1, 1, 0, 0, kAny, 0}},
    {"busyboxSh", "dash", "KillToProgram", {137, kAny, 1, 1, 0, 0, kAny, 0}},
    {"busyboxSh", "dash", "QuitToJob", {0, kAny, kAny, 1, 0, 0, 0, 0, kAny}},
    {"busyboxSh", "dash", "TerminateToJob", {143, kAny, 1, 1, 0, 0, kAny, 0}},
    {"busyboxSh", "dash", "TerminateToProgram", {143, kAny, 1, 1, 0, 0, kAny, 0}},
    {"dash", "dash", "QuitToJob", {0, kAny, kAny, 1, 0, 0, 0, 0, kAny}},
    {"mksh", "dash", "QuitToJob", {0, kAny, kAny, 1, 0, 0, 0, 0, kAny}},
    {"posh", "dash", "InterruptToJob", {130, 1, 0, 1, 0, 0, 1, 0}},
    {"posh", "dash", "KillToProgram", {137, 1, 1, 1, 0, 1, kAny, 0}},
    {"posh", "dash", "QuitToJob", {131, 1, kAny, 1, 0, 0, kAny, 0, kAny}},
    {"posh", "dash", "TerminateToJob", {143, 1, 1, 1, 0, 0, kAny, 0}},
    {"posh", "dash", "TerminateToProgram", {143, 1, 1, 1, 0, 1, kAny, 0}},
    {"yash", "dash", "HangupToJob", {385, 1, 1, 1, 0, 0, kAny, 0}},
    {"yash", "dash", "KillToProgram", {393, 1, 1, 1, 0, 0, kAny, 0}},
    {"yash", "dash", "QuitToJob", {0, kAny, kAny, 1, 0, 0, 0, 0, kAny}},
    {"yash", "dash", "StoppedThenFg", {0, 0, 1, 2, 0, 0, 0, 0}},
    {"yash", "dash", "StoppedWhileDraining", {0, 0, 1, 1, 0, 0, 0, 0}},
    {"yash", "dash", "TerminateToJob", {399, 1, 1, 1, 0, 0, kAny, 0}},
    {"yash", "dash", "TerminateToProgram", {399, 1, 1, 1, 0, 0, kAny, 0}},
    {"yashLineEditing", "dash", "HangupToJob", {385, kAny, 1, 1, 0, 0, kAny, 0}},
    {"yashLineEditing", "dash", "KillToProgram", {393, kAny, 1, 1, 0, 0, kAny, 0}},
    {"yashLineEditing", "dash", "QuitToJob", {0, kAny, kAny, 1, 0, 0, 0, 0, kAny}},
    {"yashLineEditing", "dash", "StoppedThenFg", {0, 0, 1, 2, 0, 0, 0, 0}},
    {"yashLineEditing", "dash", "StoppedWhileDraining", {0, 0, 1, 1, 0, 0, 0, 0}},
    {"yashLineEditing", "dash", "TerminateToJob", {399, kAny, 1, 1, 0, 0, kAny, 0}},
    {"yashLineEditing", "dash", "TerminateToProgram", {399, kAny, 1, 1, 0, 0, kAny, 0}},
    {"zsh", "dash", "HangupToJob", {129, kAny, 1, 1, 0, 0, kAny, 0}},
    {"zsh", "dash", "KillToProgram", {137, kAny, 1, 1, 0, 0, kAny, 0}},
    {"zsh", "dash", "QuitToJob", {0, kAny, kAny, 1, 0, 0, 0, 0, kAny}},
    {"zsh", "dash", "TerminateToJob", {143, kAny, 1, 1, 0, 0, kAny, 0}},
    {"zsh", "dash", "TerminateToProgram", {143, kAny, 1, 1, 0, 0, kAny, 0}},
    {"posh", "dash", "HangupToJob", {129, 1, 1, 1, 0, 0, kAny, 1}},
    {"dash", "dash", "StoppedWhileDraining", {0, 1, 1, 1, 0, 0, 0, 1}},
    {"posh", "dash", "BackgroundThenFg", {0, 1, 1, 0, 0, 0, 0, 0}},
    {"busyboxAsh", "dash", "BackgroundThenFg", {0, 0, 1, 1, 0, 0, 0, 0}},
    {"busyboxSh", "dash", "BackgroundThenFg", {0, 0, 1, 1, 0, 0, 0, 0}},
};

// Whether the job is started with `&`.
bool startsInBackground(const Ending& ending) {
  return ending.act == Act::kBackgroundThenFg || ending.act == Act::kBackgroundThenKilled;
}

// Whether the job stops before the pause has shown its prompt.
bool stopsBeforeThePrompt(const Ending& ending) {
  return startsInBackground(ending) || ending.act == Act::kStopBeforePrompt;
}

// Whether the text shows each line of the transcript, in order, with `lineEnd` after each. From
// the background, the shell's messages about the job may come between them.
bool showsInOrder(const std::string& text, const std::string& transcript,
                  const std::string& lineEnd) {
  std::size_t at = 0;
  for (std::size_t from = 0; from < transcript.size();) {
    const std::size_t to = std::min(transcript.find('\n', from), transcript.size());
    at =
        text.find(transcript.substr(from, to - from) + (to < transcript.size() ? lineEnd : ""), at);
    if (at == std::string::npos) {
      return false;
    }
    from = to + 1;
  }
  return true;
}

// Whether the program dies of the signal, with the pause under it.
bool programDies(const Ending& ending) {
  return (ending.act == Act::kSignalToJob &&
          (ending.signalNumber == SIGTERM || ending.signalNumber == SIGHUP)) ||
         ending.act == Act::kSignalToProgram;
}

Seen promised(const Ending& ending) {
  Seen seen;
  if (programDies(ending)) {
    seen.status = 128 + ending.signalNumber;
  }
  seen.prompts = ending.act == Act::kStopThenFg ? 2 : 1;
  if (ending.act == Act::kBackgroundThenKilled) {
    seen.prompts = 0;
  }
  // The shell shows its message and prompt as soon as the program has died; whether the pause's
  // line end comes before them, or after them as a blank line, is a race.
  if (programDies(ending)) {
    seen.blankLine = kAny;
  }
  return seen;
}

Seen expectedFor(const Interactive& shell, const BinSh& sh, const Ending& ending) {
  const auto is = [](const char* pattern, const char* name) {
    return pattern == nullptr || std::string(pattern) == name;
  };
  for (const ShellLimit& limit : kLimits) {
    if (is(limit.shell, shell.name) && is(limit.sh, sh.name) && is(limit.ending, ending.name)) {
      return limit.seen;
    }
  }
  return promised(ending);
}

// The screen from the command line of the program to the next command's: the transcript, then
// the pause's prompt, and no blank line after it. What follows the pause's last prompt is the
// rest of its line. When the program dies under the pause, the shell's message may continue the
// pause's line, as the shell does not know it is open, and whether the pause ends the line first
// is a race that the shell wins now and then.
void readScreen(const std::string& screen, const Program& program, const Ending& ending,
                Seen& seen) {
  const bool background = startsInBackground(ending);
  const std::string commandLine =
      std::string(kPrompt) + program.path + (background ? " &" : "") + "\n";
  const std::string pausePrompt = "Press any key to continue . . .";
  const std::size_t start = screen.find(commandLine);
  ASSERT_NE(start, std::string::npos) << screen;
  // The status said: the command before it is not shown where the shell reads without echo.
  const std::size_t status = findStatus(screen, start);
  ASSERT_NE(status, std::string::npos) << screen;
  // The shell's prompt before it, which may have lost its trailing blank to a line end.
  const std::string shellPrompt = std::string(kPrompt).substr(0, std::strlen(kPrompt) - 1);
  const std::size_t end = screen.rfind(shellPrompt, status);
  ASSERT_GT(end, start) << screen;
  const std::string run =
      screen.substr(start + commandLine.size(), end - start - commandLine.size());
  // The status was asked for at that prompt: a line end of the pause's that came after the shell
  // had shown it leaves the command on a line of its own.
  seen.promptEnded = static_cast<int>(screen.find_first_not_of(' ', end + shellPrompt.size()) ==
                                      screen.find('\n', end));
  const std::string transcript = program.transcript;
  const bool echoedKey =
      ending.act == Act::kKeysBeforePrompt &&
      run.compare(transcript.size(), ending.pieces.front().size(), ending.pieces.front()) == 0;
  const std::string shown = transcript + (echoedKey ? ending.pieces.front() : "") + pausePrompt;
  // Stopped before its prompt, the shell's messages about the stop come first. From the
  // background, the transcript shares the screen with them in no fixed order.
  const std::size_t firstPrompt = run.find(pausePrompt);
  if (stopsBeforeThePrompt(ending)) {
    EXPECT_TRUE(background ? showsInOrder(run, transcript, "\n")
                           : run.compare(0, transcript.size(), transcript) == 0)
        << screen;
  } else {
    EXPECT_EQ(run.substr(0, shown.size()), shown) << screen;
  }
  const std::string after =
      firstPrompt == std::string::npos ? "" : run.substr(firstPrompt + pausePrompt.size());
  seen.blankLine = static_cast<int>(after.find("\n\n") != std::string::npos);
  seen.prompts = 0;
  std::size_t last = 0;
  for (std::size_t at = run.find(pausePrompt); at != std::string::npos;
       at = run.find(pausePrompt, at + 1)) {
    ++seen.prompts;
    last = at + pausePrompt.size();
  }
  const std::string rest = run.substr(last);
  // After the key or the pause's own signal, nothing but the end of its line. Where the shell
  // writes a message in between, how it begins is the shell's.
  seen.lineEnded =
      static_cast<int>(programDies(ending) || seen.prompts == 0 ||
                       (ending.act == Act::kStopWhileDraining && !rest.empty()) || rest == "\n");
}

class ShellTest : public ::testing::TestWithParam<std::tuple<Interactive, BinSh, Ending>> {
 protected:
  void SetUp() override {
    const auto& [shell, sh, ending] = GetParam();
    std::string missing;
    if (demo_test::findOnPath(shell.argv.front()).empty()) {
      missing = shell.argv.front() + " is not installed";
    } else if (sh.binary != nullptr && demo_test::findOnPath(sh.binary).empty()) {
      missing = std::string(sh.binary) + " is not installed";
    } else if (sh.binary != nullptr && !TerminalSession::canReplaceBinSh()) {
      missing = "no mount namespace of its own for another /bin/sh";
    }
    if (!missing.empty()) {
      // NOLINTNEXTLINE(concurrency-mt-unsafe): tests run on one thread
      if (std::getenv("CI") != nullptr) {
        FAIL() << missing;
      }
      GTEST_SKIP() << missing;
    }
  }
};

// Once the run is over at the shell's prompt: nothing of it is left, no pasted line ran, and the
// status, the screen and the mode that the next command runs in are as expected.
void checkTheShellGoesOn(ShellAtPrompt& at, const Program& program, const Ending& ending,
                         const Seen& expected, Seen seen) {
  const auto& [shell, sh, row] = ShellTest::GetParam();
  TerminalSession& session = at.session();
  if (expected.pauseOutlives == 1) {
    // Nothing tells it that the program has gone; it would take the next key typed at the shell.
    seen.pauseOutlives = static_cast<int>(pauseOf(session) != 0);
    if (seen.pauseOutlives != 0) {
      session.signalProcess(pauseOf(session), SIGTERM);
    }
  }
  EXPECT_TRUE(eventually([&] { return session.otherProcesses().empty(); }))
      << "a process of the run is left:\n"
      << describe(session);
  seen.status = at.status();
  EXPECT_FALSE(std::filesystem::exists(at.home + "/pasted-file")) << "a pasted line ran";
  const std::string screen = at.screen();
  readScreen(screen, program, ending, seen);
  seen.signalKeys = static_cast<int>(at.commandsRunWithSignalKeys());
  EXPECT_EQ(seen, expected) << "seen:\n"
                            << "    {\"" << shell.name << "\", \"" << sh.name << "\", \""
                            << row.name << "\", " << seen << "},\n"
                            << screen;
  session.type("exit\r");
  EXPECT_TRUE(session.waitUntilEveryProcessHasEnded()) << "a process of the run is left";
}

// Started in the background, or stopped as it first sets the mode, the job is stopped before the
// pause has shown its prompt. Then it is continued with `fg`, or killed with `kill %1`, which
// also continues it where the shell does so (bash, zsh). True if the run is over: killed, or, with
// no job control, never stopped.
bool continueStoppedStart(ShellAtPrompt& at, const Program& program, const Ending& ending) {
  TerminalSession& session = at.session();
  const bool background = startsInBackground(ending);
  if (background && !std::get<0>(ShellTest::GetParam()).jobControl) {
    // No terminal to stop at: the pause returns at once, and the job ends by itself. An empty
    // command then shows a prompt below the transcript.
    EXPECT_TRUE(at.awaitPrompt()) << session.output();
    EXPECT_TRUE(eventually([&] { return session.otherProcesses().empty(); })) << describe(session);
    at.run("");
    return true;
  }
  pid_t job = 0;
  EXPECT_TRUE(eventually([&] {
    const pid_t process = processRunning(session, {program.path});
    job = process != 0 ? getpgid(process) : 0;
    return job > 0 && pauseOf(session) != 0 && everyMemberStopped(session, job);
  })) << "the job did not stop:\n"
      << describe(session);
  if (!background) {
    // The pause never set its mode: the job stopped in the shell's mode for commands, which reads
    // by line, unlike any line editor's.
    termios running = session.mode();
    running.c_lflag |= ICANON;
    at.continueOnceStopped(job, job != session.shellProcess(), false, running);
    return false;
  }
  // The shell's prompt after the command line: the shell reads what is typed next.
  EXPECT_TRUE(at.awaitPrompt()) << session.output();
  if (ending.act == Act::kBackgroundThenFg) {
    session.type("fg\r");
    EXPECT_TRUE(eventually([job] { return !stopped(job); })) << describe(session);
    return false;
  }
  at.run("kill %1");
  // Where the shell's kill does not continue the stopped job (dash, busybox, yash), the signal
  // waits until something does. busybox, told to with `kill -CONT %1`, now and then never shows
  // its prompt again, so the job is continued from outside.
  if (memberStopped(session, job)) {
    session.signalGroup(job, SIGCONT);
  }
  EXPECT_TRUE(eventually([&] { return session.otherProcesses().empty(); }))
      << "a process of the run is left:\n"
      << describe(session);
  return true;
}

TEST_P(ShellTest, PauseEndsAndTheShellGoesOn) {
  const auto& [shell, sh, ending] = GetParam();
  const Seen expected = expectedFor(shell, sh, ending);
  ShellAtPrompt at(shell, sh, ending.act == Act::kStopBeforePrompt);
  TerminalSession& session = at.session();
  const Program& program = demo_test::kPrograms[0];
  session.type(std::string(program.path) + (startsInBackground(ending) ? " &\r" : "\r"));
  if (ending.act == Act::kKeysBeforePrompt) {
    // Up to the pause's prompt at the latest, so that a wrong transcript fails at once.
    const std::string transcript = demo_test::withCrLf(program.transcript);
    EXPECT_TRUE(session.waitUntil([&transcript](const std::string& out) {
      return out.find(transcript) != std::string::npos ||
             out.find(kPausePrompt) != std::string::npos;
    }));
    EXPECT_NE(session.output().find(transcript), std::string::npos) << session.output();
    typePieces(session, ending.pieces);
  }
  if (stopsBeforeThePrompt(ending)) {
    const bool gone = continueStoppedStart(at, program, ending);
    if (HasFailure()) {
      return;
    }
    if (gone) {
      checkTheShellGoesOn(at, program, ending, expected, Seen{});
      return;
    }
  }
  EXPECT_TRUE(session.waitFor(kPausePrompt)) << session.output();
  // Checked here too, as some rows end before the screen is read.
  EXPECT_NE(session.output().find(demo_test::withCrLf(program.transcript)), std::string::npos)
      << session.output();
  if (ending.act != Act::kKeysBeforePrompt) {
    expectWaitingForAKey(session);
  }
  const pid_t job = session.foregroundGroup();
  const pid_t programProcess = processRunning(session, {program.path});
  const pid_t pause = pauseOf(session);
  // A shell without job control (posh) runs its commands in its own group: a stop stops it too,
  // so the job is continued from outside, and a signal to the job reaches the shell as well.
  const bool jobControl = job != session.shellProcess();
  Seen seen;
  switch (ending.act) {
    case Act::kKeys:
    case Act::kBackgroundThenFg:
    case Act::kStopBeforePrompt:
      typePieces(session, ending.pieces);
      break;
    case Act::kBackgroundThenKilled:
    case Act::kKeysBeforePrompt:
      break;
    case Act::kSignalToJob:
    case Act::kSignalToPause:
      seen.signalIgnored = static_cast<int>(ignores(pause, ending.signalNumber));
      if (ending.act == Act::kSignalToJob) {
        session.signalGroup(job, ending.signalNumber);
      } else {
        session.signalProcess(pause, ending.signalNumber);
      }
      if (seen.signalIgnored != 0) {
        expectWaitingForAKey(session);
        session.type("a");
      }
      break;
    case Act::kSignalToProgram:
      session.signalProcess(programProcess, ending.signalNumber);
      break;
    case Act::kStopThenFg:
      at.stopAndContinue(job, jobControl, expected.shellEnds == 1);
      expectWaitingForAKey(session);
      typePieces(session, ending.pieces);
      break;
    case Act::kStopWhileDraining:
      EXPECT_TRUE(holdKeyUntilDraining(session)) << "the pause never drained";
      at.stopAndContinue(job, jobControl, expected.shellEnds == 1);
      break;
    case Act::kHangUp:
      session.hangUp();
      EXPECT_TRUE(session.waitUntilEveryProcessHasEnded()) << "a process of the run is left";
      return;
  }
  if (expected.shellEnds == 1) {
    seen.shellEnds = static_cast<int>(session.waitUntilEveryProcessHasEnded());
    EXPECT_EQ(seen.shellEnds, 1) << "the shell goes on:\n" << at.screen();
    return;
  }
  EXPECT_TRUE(at.awaitPrompt()) << session.output();
  checkTheShellGoesOn(at, program, ending, expected, seen);
}

// Each program typed at bash, where the pause falls and how a key ends it.
class ShellProgramTest : public ::testing::TestWithParam<Program> {};

TEST_P(ShellProgramTest, TranscriptThenThePauseThenThePrompt) {
  const Program& program = GetParam();
  ShellAtPrompt at(interactiveShells().front(), kBinShs[0]);
  at.session().type(std::string(program.path) + "\r");
  EXPECT_TRUE(at.session().waitFor(kPausePrompt)) << at.session().output();
  expectWaitingForAKey(at.session());
  at.session().type("a");
  EXPECT_TRUE(at.awaitPrompt()) << at.session().output();
  EXPECT_EQ(at.status(), 0);
  Seen seen;
  readScreen(at.screen(), program, endings().front(), seen);
  EXPECT_EQ(seen, Seen{}) << at.screen();
  at.session().type("exit\r");
  EXPECT_TRUE(at.session().waitUntilEveryProcessHasEnded()) << "a process of the run is left";
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellProgramTest, ::testing::ValuesIn(demo_test::kPrograms),
                         demo_test::nameOfProgram);

std::string nameOfRow(
    const ::testing::TestParamInfo<std::tuple<Interactive, BinSh, Ending>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
         std::get<2>(info.param).name;
}

// Every interactive shell in front of this system's /bin/sh, and bash in front of every other.
INSTANTIATE_TEST_SUITE_P(Shells, ShellTest,
                         ::testing::Combine(::testing::ValuesIn(interactiveShells()),
                                            ::testing::Values(kBinShs[0]),
                                            ::testing::ValuesIn(endings())),
                         nameOfRow);
INSTANTIATE_TEST_SUITE_P(BinSh, ShellTest,
                         ::testing::Combine(::testing::Values(interactiveShells()[0]),
                                            ::testing::ValuesIn(std::begin(kBinShs) + 1,
                                                                std::end(kBinShs)),
                                            ::testing::ValuesIn(endings())),
                         nameOfRow);

}  // namespace
