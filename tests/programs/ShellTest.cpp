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
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harness/Scratch.h"
#include "harness/Screen.h"
#include "harness/Skip.h"
#include "harness/TerminalSession.h"
#include "programs/Limits.h"
#include "programs/PauseOnTerminal.h"
#include "programs/Processes.h"
#include "programs/Programs.h"
#include "programs/Shells.h"

namespace {

using demo_test::commandLine;
using demo_test::Ending;
using demo_test::eventually;
using demo_test::Expected;
using demo_test::Interactive;
using demo_test::PauseRun;
using demo_test::Program;
using demo_test::Shell;
using demo_test::SignalTo;
using demo_test::TerminalSession;
using demo_test::waitsForInput;
using demo_test::Way;

// Set as the first command; typed with the quotes split, so that its echo does not show it.
constexpr const char* kPrompt = "demo-prompt> ";
constexpr const char* kSetPrompt = "PS1='demo''-prompt> '\r";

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

// Whether a process is stopped.
bool stopped(pid_t process) { return demo_test::platform::state(process) == 'T'; }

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
    const char state = demo_test::platform::state(process).value_or('?');
    const std::string call = demo_test::platform::blockedIn(process).value_or("?");
    said << process << " " << getpgid(process) << " " << state << " [" << call.substr(0, 20) << "]";
    for (const std::string& arg : commandLine(process)) {
      said << " " << arg;
    }
    said << "\n";
  }
  return said.str();
}

// Whether every process of the group, of those given or of the run, has stopped.
bool everyMemberStopped(const std::vector<pid_t>& processes, pid_t group) {
  return std::all_of(processes.begin(), processes.end(),
                     [group](pid_t other) { return getpgid(other) != group || stopped(other); });
}
bool everyMemberStopped(const TerminalSession& session, pid_t group) {
  return everyMemberStopped(session.otherProcesses(), group);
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

// Whether the file that /bin/sh names is this one: then it needs no binding over /bin/sh.
bool isTheSystemsBinSh(const std::string& binary) {
  std::error_code error;
  return std::filesystem::equivalent("/bin/sh", binary, error);
}

// One interactive shell on its terminal, its prompt set, with an empty home and the shipped
// PAUSE first on PATH.
class ShellAtPrompt {
 public:
  // With `stopAtFirstMode`, the pause's first stty that sets the mode stops the whole job first.
  ShellAtPrompt(const Interactive& shell, const Shell& sh, bool stopAtFirstMode = false) {
    const std::string tools = home_.path() + "/.tools";
    std::filesystem::create_directory(tools);
    demo_test::SessionLaunch launch;
    launch.shell = shell.argv;
    launch.home = home_.path() + "/home";
    std::filesystem::create_directory(launch.home);
    launch.path = std::string(TOOLS_DIR) + ":" + tools + ":" + demo_test::parentPath();
    launch.patience = demo_test::kTerminalPatience;
    const std::string binSh = demo_test::findOnPath(sh.binary);
    if (!isTheSystemsBinSh(binSh)) {
      launch.binSh = binSh;
    }
    if (sh.ownTools()) {
      for (const char* tool : {"stty", "dd"}) {
        std::filesystem::create_symlink(binSh, tools + "/" + tool);
      }
    }
    if (stopAtFirstMode) {
      const std::string stty = sh.ownTools() ? binSh + " stty" : demo_test::findOnPath("stty");
      std::filesystem::remove(tools + "/stty");
      demo_test::writeScript(tools + "/stty", demo_test::sttyStoppingAtFirstMode(stty));
    }
    home = launch.home;
    lineEditor_ = shell.lineEditor();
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

  // From now on, awaits only a prompt shown after the last `text` so far: a shell that reports a
  // job's stop as it happens (zsh) may show another prompt before it reads the `fg` typed at the
  // first, and a wait for the next prompt must not take that one.
  void awaitOnlyAfter(const std::string& text) {
    const std::size_t at = session_->output().rfind(text);
    if (at != std::string::npos) {
      mark_ = std::max(mark_, at + text.size());
    }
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
    // Through env, so that a shell whose sleep is built in (ksh93) runs it as a process too.
    session_->type("env sleep 30\r");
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

// Lines that would each create a file in the home folder if the shell ran them.
std::string pasteOf(std::size_t size) {
  std::string paste;
  while (paste.size() < size) {
    paste += "echo pasted >>pasted-file\r";
  }
  return paste.substr(paste.size() - size);
}

const std::vector<Ending>& endings() {
  using demo_test::byKey;
  static const std::vector<Ending> table = [] {
    std::vector<Ending> rows = {
        byKey("Letter"),
        {"Paste", Way::kKeys, {"echo pasted >pasted-file\r"}},
        {"Paste4K", Way::kKeys, {pasteOf(4096)}},
        byKey("UpArrow"),
        byKey("UpArrowInTwoParts"),
        {"LetterBeforePrompt", Way::kKeysAtOnce, {"x"}},
        byKey("CtrlC"),
        byKey("CtrlBackslash"),
        byKey("CtrlZ"),
        byKey("CtrlS"),
        byKey("HeldKey"),
        byKey("TwoByteLetter"),
        byKey("FourByteEmoji"),
        {"StoppedThenFg", Way::kStopAndContinue, {"a"}},
        {"StoppedWhileDraining", Way::kStopWhileDraining, {}},
        {"TerminateToProgram", Way::kSignalToProgram, {}, SIGTERM},
        {"KillToProgram", Way::kSignalToProgram, {}, SIGKILL},
        {"HangUp", Way::kHangUp, {}},
        {"BackgroundThenFg", Way::kBackgroundThenFg, {"a"}},
        {"BackgroundThenKilled", Way::kBackgroundThenKilled, {}, SIGTERM},
        {"StoppedBeforePrompt", Way::kStopBeforePrompt, {"a"}},
    };
    const std::vector<Ending> signals = demo_test::signalEndings();
    rows.insert(rows.end(), signals.begin(), signals.end());
    return rows;
  }();
  return table;
}

// Whether a process ignores the signal, as its parent may have had it start.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a process and a signal, as kill() takes
bool ignores(pid_t process, int signalNumber) {
  return demo_test::platform::ignores(process, signalNumber).value_or(false);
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

// Until the pause's reader waits for a key. What tells the pause that the program has gone, or
// that the job was continued, is a member of its group that stops itself a moment after the pause
// has begun to wait.
void expectThePauseWaits(TerminalSession& session) {
  const pid_t job = session.foregroundGroup();
  demo_test::expectWaitingForAKey(session, job);
  if (job != session.shellProcess()) {
    EXPECT_TRUE(eventually([&] { return memberStopped(session, job); }));
  }
}

// What a row measured.
struct Seen {
  int status = 0;                // what the shell reports for the program
  bool signalKeys = true;        // commands run with signal keys, flow control and echo
  bool lineEnded = true;         // the shell's prompt starts a line of its own
  bool moreAfterPrompt = false;  // more than its line end follows the pause's last prompt
  int prompts = 1;               // the pause's prompts that the screen shows
  bool signalIgnored = false;    // the pause was started with the signal ignored, and still waits
  bool pauseOutlives = false;    // the pause still waits when the shell shows its prompt
  bool blankLine = false;        // a blank line is left below the pause's prompt
  bool promptEnded = false;  // a line end follows the shell's prompt, before what is typed there
};
std::ostream& operator<<(std::ostream& os, const Seen& seen) {
  const auto yes = [](bool value) { return value ? "yes" : "no"; };
  return os << "status " << seen.status << ", signal keys " << yes(seen.signalKeys)
            << ", line ended " << yes(seen.lineEnded) << ", more after the prompt "
            << yes(seen.moreAfterPrompt) << ", prompts " << seen.prompts << ", signal ignored "
            << yes(seen.signalIgnored) << ", pause outlives " << yes(seen.pauseOutlives)
            << ", blank line " << yes(seen.blankLine) << ", prompt ended " << yes(seen.promptEnded);
}

template <typename Value>
void expectField(const char* field, const std::optional<Value>& expected, const Value& seen) {
  if (expected.has_value()) {
    EXPECT_EQ(seen, *expected) << field;
  }
}
void expectAsExpected(const Seen& seen, const Expected& expected) {
  EXPECT_EQ(seen.status, expected.status) << "the status";
  expectField("signal keys", expected.signalKeys, seen.signalKeys);
  expectField("the line ended", expected.lineEnded, seen.lineEnded);
  expectField("more after the pause's prompt", expected.moreAfterPrompt, seen.moreAfterPrompt);
  EXPECT_EQ(seen.prompts, expected.prompts) << "the prompts";
  EXPECT_EQ(seen.signalIgnored, expected.signalIgnored) << "the signal ignored";
  EXPECT_EQ(seen.pauseOutlives, expected.pauseOutlives) << "the pause outlives the program";
  expectField("a blank line", expected.blankLine, seen.blankLine);
  expectField("a line end after the shell's prompt", expected.promptEnded, seen.promptEnded);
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

Expected promised(const Ending& ending) {
  const demo_test::WayTraits& traits = demo_test::traitsOf(ending);
  Expected expected;
  // The program dies under the pause, and the shell reports its death. Not after `kill %1`
  // typed at its prompt: the shell reports the status of kill.
  const bool deathReported =
      demo_test::programDies(ending) && traits.signal != SignalTo::kStoppedJob;
  if (deathReported) {
    expected.status = 128 + ending.signalNumber;
  }
  // The shell's report of the death, or its messages about a stop, follow the pause's prompt.
  expected.moreAfterPrompt = deathReported || !traits.pauseEndsItsLine;
  expected.prompts = traits.prompts;
  expected.shellEnds = traits.endsTheShell;
  return expected;
}

// The rest of the run after the transcript: a blank line below the first prompt, the prompts,
// and what follows the last one, the rest of its line.
void readThePrompts(const std::string& run, const std::string& pausePrompt, Seen& seen) {
  const std::size_t firstPrompt = run.find(pausePrompt);
  const std::string after =
      firstPrompt == std::string::npos ? "" : run.substr(firstPrompt + pausePrompt.size());
  seen.blankLine = after.find("\n\n") != std::string::npos;
  seen.prompts = 0;
  std::size_t last = 0;
  for (std::size_t at = run.find(pausePrompt); at != std::string::npos;
       at = run.find(pausePrompt, at + 1)) {
    ++seen.prompts;
    last = at + pausePrompt.size();
  }
  // What follows the pause's last prompt, after the blank that ends the prompt.
  const std::string rest = run.substr(std::min(run.find_first_not_of(' ', last), run.size()));
  seen.lineEnded = run.empty() || run.back() == '\n';
  seen.moreAfterPrompt = seen.prompts > 0 && !rest.empty() && rest != "\n";
}

// The screen from the command line of the program to the next command's: the transcript, then
// the pause's prompt, and no blank line after it. What follows the pause's last prompt is the
// rest of its line. When the program dies under the pause, the shell's message may continue the
// pause's line, as the shell does not know it is open, and whether the pause ends the line first
// is a race that the shell wins now and then.
void readScreen(const std::string& screen, const Program& program, const Ending& ending,
                Seen& seen) {
  const bool background = demo_test::startsInBackground(ending);
  const std::string commandLine =
      std::string(kPrompt) + program.path + (background ? " &" : "") + "\n";
  // Without its trailing blank, as the screen shows it.
  const std::string& shipped = demo_test::pausePrompt();
  const std::string pausePrompt = shipped.substr(0, shipped.find_last_not_of(' ') + 1);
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
  seen.promptEnded =
      screen.find_first_not_of(' ', end + shellPrompt.size()) == screen.find('\n', end);
  const std::string transcript = program.transcript;
  // A key typed as the transcript shows may come before the pause has set the terminal, while
  // the program still runs in the shell's mode, which echoes it.
  const bool echoedKey =
      demo_test::traitsOf(ending).typedAtOnce &&
      run.compare(transcript.size(), ending.pieces.front().size(), ending.pieces.front()) == 0;
  const std::string shown = transcript + (echoedKey ? ending.pieces.front() : "") + pausePrompt;
  // Stopped before its prompt, the shell's messages about the stop come first. From the
  // background, the transcript shares the screen with them in no fixed order.
  if (demo_test::stopsBeforeThePrompt(ending)) {
    EXPECT_TRUE(background ? showsInOrder(run, transcript, "\n")
                           : run.compare(0, transcript.size(), transcript) == 0)
        << screen;
  } else {
    EXPECT_EQ(run.substr(0, shown.size()), shown) << screen;
  }
  readThePrompts(run, pausePrompt, seen);
}

// Skips, or fails under CI, a row that cannot run here, by the one rule of harness/Skip.h: what
// the platform lacks comes first, as in every terminal row.
void skipUnlessItCanRun(const Interactive& shell, const Shell& sh) {
  std::vector<demo_test::Need> needs = {
      {demo_test::Lack::kPlatform, demo_test::platform::processesUnseen()},
      demo_test::installed(shell.argv.front()),
      demo_test::installed(sh.binary)};
  if (needs[1].why.empty() && needs[2].why.empty()) {
    const bool ownBinSh = !isTheSystemsBinSh(demo_test::findOnPath(sh.binary));
    const std::vector<demo_test::Need> session = demo_test::sessionNeeds(ownBinSh);
    needs.insert(needs.end(), session.begin(), session.end());
  }
  demo_test::skipUnlessMet(needs);
}

class ShellTest : public ::testing::TestWithParam<std::tuple<Interactive, Shell, Ending>> {
 protected:
  void SetUp() override {
    const auto& [shell, sh, ending] = GetParam();
    skipUnlessItCanRun(shell, sh);
  }
};

// One row's run once the pause shows its prompt: the processes of the job, and what the row
// expects and has seen. A shell without job control (posh) runs its commands in its own group: a
// stop stops it too, so the job is continued from outside, and a signal to the job reaches the
// shell as well.
class PauseAtShell : public PauseRun {
 public:
  PauseAtShell(ShellAtPrompt& at, const Program& program, const Expected& expected, Seen& seen)
      : at_(at),
        session_(at.session()),
        job_(session_.foregroundGroup()),
        program_(processRunning(session_, {program.path})),
        pause_(pauseOf(session_)),
        jobControl_(job_ != session_.shellProcess()),
        expected_(expected),
        seen_(seen) {}

  void type(const std::vector<std::string>& pieces) override { typePieces(session_, pieces); }
  void signal(SignalTo whom, int signalNumber) override {
    if (whom == SignalTo::kJob) {
      sendTheSignal(signalNumber, [&] { session_.signalGroup(job_, signalNumber); });
    } else if (whom == SignalTo::kPause) {
      sendTheSignal(signalNumber, [&] { session_.signalProcess(pause_, signalNumber); });
    } else if (whom == SignalTo::kProgram) {
      session_.signalProcess(program_, signalNumber);
    } else {
      cannot("signal a stopped job once the pause waits");
    }
  }
  // The shell, not the row, decides what mode a key still held meets.
  void stopAndContinue(bool /*keyStillHeld*/) override {
    at_.stopAndContinue(job_, jobControl_, expected_.shellEnds);
  }
  bool waitsAgain() override {
    expectThePauseWaits(session_);
    return true;
  }
  bool holdKeyUntilDraining() override { return demo_test::holdKeyUntilDraining(session_); }
  void hangUp() override { session_.hangUp(); }
  void abandon(const std::string& why) override {
    ADD_FAILURE() << why;
    session_.signalGroup(job_, SIGKILL);
  }

 private:
  // A pause started with the signal ignored goes on waiting, and a key ends it.
  template <typename Send>
  void sendTheSignal(int signalNumber, const Send& send) {
    seen_.signalIgnored = ignores(pause_, signalNumber);
    send();
    if (seen_.signalIgnored) {
      expectThePauseWaits(session_);
      session_.type("a");
    }
  }

  ShellAtPrompt& at_;
  TerminalSession& session_;
  pid_t job_;
  pid_t program_;
  pid_t pause_;
  bool jobControl_;
  const Expected& expected_;
  Seen& seen_;
};

// Types the program at the prompt, in the background if the row says so. Pieces typed at once
// meet the pause as the transcript shows.
void startTheProgram(TerminalSession& session, const Program& program, const Ending& ending) {
  session.type(std::string(program.path) + (demo_test::startsInBackground(ending) ? " &\r" : "\r"));
  if (demo_test::traitsOf(ending).typedAtOnce) {
    // Up to the pause's prompt at the latest, so that a wrong transcript fails at once.
    const std::string transcript = demo_test::withCrLf(program.transcript);
    EXPECT_TRUE(session.waitUntil([&transcript](const std::string& out) {
      return out.find(transcript) != std::string::npos ||
             out.find(demo_test::pausePrompt()) != std::string::npos;
    }));
    EXPECT_NE(session.output().find(transcript), std::string::npos) << session.output();
    typePieces(session, ending.pieces);
  }
}

// Until the pause shows its prompt after the transcript, and, unless keys were typed at once,
// waits for a key. The transcript is checked here too, as some rows end before the screen is read.
// From the background, the shell's prompt may come between its lines.
void awaitThePause(TerminalSession& session, const Program& program, const Ending& ending) {
  EXPECT_TRUE(session.waitFor(demo_test::pausePrompt())) << session.output();
  EXPECT_TRUE(demo_test::startsInBackground(ending)
                  ? showsInOrder(session.output(), program.transcript, "\r\n")
                  : session.output().find(demo_test::withCrLf(program.transcript)) !=
                        std::string::npos)
      << session.output();
  if (!demo_test::traitsOf(ending).typedAtOnce) {
    expectThePauseWaits(session);
  }
}

// `kill %1` to a job stopped in the background. Where the shell's kill does not continue it
// (dash, busybox, yash), the signal waits until something does; and mksh continues it before it
// signals it, so that the job, which stops again where it next sets the terminal's mode, can be
// stopped again before the signal reaches it. A job whose every member is stopped, its program
// too, stays so: nothing of it runs, and with its program's parent, the shell, in another group
// of the session, it is no orphan that the kernel would continue. Only then is it continued, from
// outside (busybox, told to with `kill -CONT %1`, now and then never shows its prompt again); a
// job that still runs may be gone at any moment, and a continue could no longer find it. bash's
// and zsh's kill continue the job themselves, after the signal: a job seen stopped for good can
// still be ended by that continue before this one is sent, which then finds no one to continue.
void killTheStoppedJob(ShellAtPrompt& at, pid_t job) {
  TerminalSession& session = at.session();
  at.run("kill %1");
  bool stoppedForGood = false;
  EXPECT_TRUE(eventually([&] {
    const std::vector<pid_t> others = session.otherProcesses();
    // The program is read to be stopped itself: a member that has just ended is none to count.
    stoppedForGood = std::find(others.begin(), others.end(), job) != others.end() && stopped(job) &&
                     everyMemberStopped(others, job);
    return others.empty() || stoppedForGood;
  })) << describe(session);
  if (stoppedForGood) {
    session.signalGroupIfLeft(job, SIGCONT);
  }
  EXPECT_TRUE(eventually([&] { return session.otherProcesses().empty(); }))
      << "a process of the run is left:\n"
      << describe(session);
}

// Started in the background, or stopped as it first sets the mode, the job is stopped before the
// pause has shown its prompt. Then it is continued with `fg`, or killed with `kill %1`, which
// also continues it where the shell does so (bash, zsh). True if the run is over: killed, or, with
// no job control, never stopped.
bool continueStoppedStart(ShellAtPrompt& at, const Interactive& shell, const Program& program,
                          const Ending& ending) {
  TerminalSession& session = at.session();
  const bool background = demo_test::startsInBackground(ending);
  if (background && !shell.jobControl()) {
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
  if (demo_test::traitsOf(ending).signal != SignalTo::kStoppedJob) {
    session.type("fg\r");
    EXPECT_TRUE(eventually([job] { return !stopped(job); })) << describe(session);
    return false;
  }
  killTheStoppedJob(at, job);
  return true;
}

// Once the run is over at the shell's prompt: nothing of it is left, no pasted line ran, and the
// status, the screen and the mode that the next command runs in are as expected. A pause that
// may outlive the program is ended once seen: nothing tells it that the program has gone, and it
// would take the next key typed at the shell.
void checkTheShellGoesOn(ShellAtPrompt& at, const Program& program, const Ending& ending,
                         const Expected& expected, Seen seen) {
  TerminalSession& session = at.session();
  seen.pauseOutlives = expected.pauseOutlives && pauseOf(session) != 0;
  if (seen.pauseOutlives) {
    session.signalProcess(pauseOf(session), SIGTERM);
  }
  EXPECT_TRUE(eventually([&] { return session.otherProcesses().empty(); }))
      << "a process of the run is left:\n"
      << describe(session);
  seen.status = at.status();
  EXPECT_FALSE(std::filesystem::exists(at.home + "/pasted-file")) << "a pasted line ran";
  readScreen(at.screen(), program, ending, seen);
  seen.signalKeys = at.commandsRunWithSignalKeys();
  {
    SCOPED_TRACE(::testing::Message() << "seen: " << seen << "\n" << at.screen());
    expectAsExpected(seen, expected);
  }
  session.type("exit\r");
  EXPECT_TRUE(session.waitUntilEveryProcessHasEnded()) << "a process of the run is left";
}

TEST_P(ShellTest, PauseEndsAndTheShellGoesOn) {
  const auto& [shell, sh, ending] = GetParam();
  const Expected expected = demo_test::expectedFor(promised(ending), shell.name, sh.name, ending);
  ShellAtPrompt at(shell, sh,
                   demo_test::traitsOf(ending).start == demo_test::Start::kStoppedAtFirstMode);
  TerminalSession& session = at.session();
  const Program& program = demo_test::kPrograms[0];
  startTheProgram(session, program, ending);
  if (demo_test::stopsBeforeThePrompt(ending)) {
    const bool gone = continueStoppedStart(at, shell, program, ending);
    if (HasFailure()) {
      return;
    }
    if (gone) {
      checkTheShellGoesOn(at, program, ending, expected, Seen{});
      return;
    }
  }
  awaitThePause(session, program, ending);
  at.awaitOnlyAfter(demo_test::pausePrompt());
  Seen seen;
  PauseAtShell run(at, program, expected, seen);
  demo_test::actOut(run, ending);
  if (expected.shellEnds) {
    EXPECT_TRUE(session.waitUntilEveryProcessHasEnded())
        << "a process of the run is left, or the shell goes on:\n"
        << describe(session) << at.screen();
    return;
  }
  EXPECT_TRUE(at.awaitPrompt()) << session.output();
  checkTheShellGoesOn(at, program, ending, expected, seen);
}

// Each program typed at bash, where the pause falls and how a key ends it.
class ShellProgramTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override { skipUnlessItCanRun(bash(), dash()); }

  static const Interactive& bash() { return demo_test::shellNamed("bash").atPrompt.front(); }
  static const Shell& dash() { return demo_test::shellNamed("dash"); }
};

TEST_P(ShellProgramTest, TranscriptThenThePauseThenThePrompt) {
  const Program& program = GetParam();
  ShellAtPrompt at(bash(), dash());
  startTheProgram(at.session(), program, endings().front());
  awaitThePause(at.session(), program, endings().front());
  at.session().type("a");
  EXPECT_TRUE(at.awaitPrompt()) << at.session().output();
  EXPECT_EQ(at.status(), 0);
  Seen seen;
  readScreen(at.screen(), program, endings().front(), seen);
  SCOPED_TRACE(at.screen());
  expectAsExpected(seen, Expected{});
  at.session().type("exit\r");
  EXPECT_TRUE(at.session().waitUntilEveryProcessHasEnded()) << "a process of the run is left";
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellProgramTest, ::testing::ValuesIn(demo_test::kPrograms),
                         demo_test::nameOfProgram);

std::string nameOfRow(
    const ::testing::TestParamInfo<std::tuple<Interactive, Shell, Ending>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
         std::get<2>(info.param).name;
}

// Every interactive shell in front of dash as /bin/sh, and bash in front of every other.
INSTANTIATE_TEST_SUITE_P(Shells, ShellTest,
                         ::testing::Combine(::testing::ValuesIn(demo_test::interactiveShells()),
                                            ::testing::Values(demo_test::shellNamed("dash")),
                                            ::testing::ValuesIn(endings())),
                         nameOfRow);
INSTANTIATE_TEST_SUITE_P(
    BinSh, ShellTest,
    ::testing::Combine(::testing::Values(demo_test::shellNamed("bash").atPrompt.front()),
                       ::testing::ValuesIn(demo_test::binShsBut("dash")),
                       ::testing::ValuesIn(endings())),
    nameOfRow);

}  // namespace
