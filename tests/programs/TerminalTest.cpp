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
#include <optional>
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
#include "programs/Limits.h"
#include "programs/PauseOnTerminal.h"
#include "programs/Processes.h"
#include "programs/Programs.h"
#include "programs/Shells.h"

namespace {

using demo_test::Ending;
using demo_test::kTerminalPatience;
using demo_test::PauseRun;
using demo_test::Program;
using demo_test::Shell;
using demo_test::SignalTo;
using demo_test::TerminalJob;
using demo_test::TerminalLaunch;
using demo_test::TerminalOutcome;
using demo_test::Way;
using demo_test::withCrLf;

// Long enough for the kernel to pass a key just typed on to the terminal.
constexpr std::chrono::milliseconds kKeyInTransit{100};

void symlinkTo(const std::string& target, const std::string& link) {
  if (symlink(target.c_str(), link.c_str()) != 0) {
    throw std::runtime_error("symlink " + link + " failed");
  }
}

// A copy of the shipped PAUSE in a folder of its own, whose first line names the shell. The copy
// also records its process id, so that a test can signal the pause alone. With a slow stty, every
// change of the terminal's mode comes late, so that a key typed before it would show. With
// `stopAtFirstMode`, the first stty that sets the mode stops the whole job before it does.
class PauseUnder {
 public:
  PauseUnder(const Shell& shell, bool slowStty, bool stopAtFirstMode = false)
      : shellName_(shell.name) {
    const std::string binary = demo_test::findOnPath(shell.binary);
    if (binary.empty()) {
      return;  // the row skips: the shell is not installed
    }
    const std::string pauseDir = scratch_.path() + "/pause";
    const std::string toolsDir = scratch_.path() + "/tools";
    const std::string slowDir = scratch_.path() + "/slow";
    for (const std::string& dir : {pauseDir, toolsDir, slowDir}) {
      mkdir(dir.c_str(), 0700);
    }
    std::string interpreter = binary;
    if (shell.asSh()) {
      interpreter = toolsDir + "/sh";
      symlinkTo(binary, interpreter);
    }
    std::string stty = demo_test::findOnPath("stty");
    if (shell.ownTools()) {
      for (const char* tool : {"stty", "dd"}) {
        symlinkTo(binary, toolsDir + "/" + tool);
      }
      stty = toolsDir + "/stty";
    }
    if (!shell.needsSetsid()) {
      demo_test::writeScript(toolsDir + "/setsid", "#!/bin/sh\nexit 1\n");
    }
    pause_ = pauseDir + "/PAUSE";
    copyThePause(interpreter, shell.option);
    path_ = pauseDir + ":" + toolsDir + ":" + demo_test::parentPath();
    if (slowStty || stopAtFirstMode) {
      wrapStty(stty, slowStty);
    }
    background_ = scratch_.path() + "/background";
    demo_test::writeScript(background_, "#!/bin/sh\nkill -STOP $$\nexec \"$@\"\n");
  }

  [[nodiscard]] const std::string& shellName() const { return shellName_; }
  [[nodiscard]] const std::string& script() const { return pause_; }
  // PATH for a run: the copy first, then the shell's own tools, then the system's.
  [[nodiscard]] const std::string& path() const { return path_; }
  // With a slow stty: waits until the pause has begun to put back a saved mode: a call whose first
  // word is no option, after the pause has set its own. False at the deadline.
  [[nodiscard]] bool waitUntilRestoring() const {
    return demo_test::eventually([this] {
      std::ifstream calls(sttyCalls_);
      bool changed = false;
      for (std::string call; std::getline(calls, call);) {
        if (call.rfind("-icanon", 0) == 0) {
          changed = true;
        } else if (changed && !call.empty() && call[0] != '-') {
          return true;
        }
      }
      return false;
    });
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
  // The shipped PAUSE, whose first line names the interpreter, and which records its process id.
  void copyThePause(const std::string& interpreter, const char* option) {
    std::ostringstream shipped;
    shipped << std::ifstream(std::string(TOOLS_DIR) + "/PAUSE").rdbuf();
    std::string script = shipped.str();
    const std::string firstLine =
        "#!" + interpreter + (option != nullptr ? std::string(" ") + option : "");
    script.replace(0, script.find('\n'), firstLine + "\necho $$ >\"${0%/*}/pid\"");
    demo_test::writeScript(pause_, script);
  }

  // A stty first on PATH: a slow one that notes its calls, or one that stops the job at its first
  // mode.
  void wrapStty(const std::string& stty, bool slow) {
    const std::string dir = scratch_.path() + "/slow";
    if (slow) {
      demo_test::writeScript(
          dir + "/stty",
          "#!/bin/sh\necho \"$*\" >>\"${0%/*}/calls\"\nsleep 0.2\nexec " + stty + " \"$@\"\n");
      sttyCalls_ = dir + "/calls";
    } else {
      demo_test::writeScript(dir + "/stty", demo_test::sttyStoppingAtFirstMode(stty));
    }
    path_ = dir + ":" + path_;
  }

  demo_test::ScratchFolder scratch_;
  std::string shellName_;
  std::string pause_;
  std::string path_;
  std::string sttyCalls_;
  std::string background_;
};

std::string longCommandLine() {
  std::string line = "echo ";
  for (int i = 0; i < 500; ++i) {
    line += "pasted-text-" + std::to_string(i) + " ";
  }
  return line + "\r";
}

// Every key, the ways of ending that are not a key typed once the pause waits, and the signals.
const std::vector<Ending>& endings() {
  static const std::vector<Ending> table = [] {
    std::vector<Ending> rows;
    for (const demo_test::Key& key : demo_test::keys()) {
      rows.push_back(demo_test::byKey(key.name));
    }
    const std::vector<Ending> others = {
        {"Paste", Way::kKeys, {"echo pasted-text-that-is-long; echo two\r"}},
        {"LongPaste", Way::kKeys, {longCommandLine()}},
        {"LetterAtOnce", Way::kKeysAtOnce, {"x"}},
        {"UpArrowAtOnce", Way::kKeysAtOnce, demo_test::piecesOf("UpArrow")},
        {"CtrlCAtOnce", Way::kKeysAtOnce, demo_test::piecesOf("CtrlC")},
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
    rows.insert(rows.end(), others.begin(), others.end());
    const std::vector<Ending> signals = demo_test::signalEndings();
    rows.insert(rows.end(), signals.begin(), signals.end());
    return rows;
  }();
  return table;
}

std::vector<Ending> keyEndings() {
  std::vector<Ending> keys;
  for (const Ending& ending : endings()) {
    if (demo_test::traitsOf(ending).keysAlone) {
      keys.push_back(ending);
    }
  }
  return keys;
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

// Waits until the pause has started and every process of its job is stopped or ended. The job's
// group, then, for what follows: once the pause has ended, its id names no group.
pid_t waitUntilTheJobStops(const PauseUnder& pause) {
  pid_t group = -1;
  const bool stopped = demo_test::eventually([&pause, &group] {
    const pid_t process = pause.pid();
    group = process > 0 ? getpgid(process) : -1;
    const std::optional<std::string> states =
        group > 0 ? demo_test::statesOfGroup(group) : std::string();
    // Where no process's state can be seen, the job-control shell's report of the stop stands.
    return !states || (states->find('T') != std::string::npos &&
                       states->find_first_not_of("TZ") == std::string::npos);
  });
  return stopped ? group : -1;
}

// Waits until every process of the group has ended, reaped or not: the job's leader stays unreaped
// until the run ends. Where no process's state can be seen, nothing is waited for.
bool waitUntilTheGroupEnds(pid_t group) {
  return demo_test::eventually([group] {
    const std::optional<std::string> states = demo_test::statesOfGroup(group);
    return !states || states->find_first_not_of('Z') == std::string::npos;
  });
}

// Started in the background, or stopped as it first sets the mode, the job is stopped before the
// pause has shown its prompt. Then it is continued in the foreground, or killed.
void continueStoppedStart(TerminalJob& job, const Ending& ending, const PauseUnder& pause) {
  if (demo_test::startsInBackground(ending)) {
    EXPECT_TRUE(job.waitUntilStopped());
    job.signalJob(SIGCONT);
  }
  EXPECT_TRUE(job.waitUntilStopped());
  const pid_t group = waitUntilTheJobStops(pause);
  EXPECT_GT(group, 0) << "the job did not stop before its prompt";
  if (demo_test::traitsOf(ending).signal == SignalTo::kStoppedJob && group > 0) {
    job.signalJob(SIGTERM);
    job.signalJob(SIGCONT);
    // Gone, the job is continued only so that its shell sees it gone.
    EXPECT_TRUE(waitUntilTheGroupEnds(group)) << "a process of the job is left";
  }
  job.continueInForeground();
}

// The run of one row: its job, and the pause in it.
class PauseInJob : public PauseRun {
 public:
  PauseInJob(TerminalJob& job, const PauseUnder& pause) : job_(job), pause_(pause) {}

  void type(const std::vector<std::string>& pieces) override { typePieces(job_, pieces); }
  void signal(SignalTo whom, int signalNumber) override {
    if (whom == SignalTo::kJob) {
      job_.signalJob(signalNumber);
    } else if (whom == SignalTo::kPause) {
      job_.signalProcessOfJob(pause_.pid(), signalNumber);
    } else {
      cannot("signal the program alone");
    }
  }
  // A shell with line editing puts back its own mode at a stop; a key still held meets a shell
  // that does not, so that none of it is echoed.
  void stopAndContinue(bool keyStillHeld) override { ::stopAndContinue(job_, !keyStillHeld); }
  bool waitsAgain() override { return job_.waitUntilTerminalModeChanges(); }
  bool holdKeyUntilDraining() override { return demo_test::holdKeyUntilDraining(job_); }
  bool waitUntilRestoring() override { return pause_.waitUntilRestoring(); }
  void abandon(const std::string& why) override {
    ADD_FAILURE() << why;
    job_.signalJob(SIGKILL);
  }

  TerminalJob& job() { return job_; }
  [[nodiscard]] const PauseUnder& pause() const { return pause_; }

 private:
  TerminalJob& job_;
  const PauseUnder& pause_;
};

// Until the pause's prompt shows after `shownBefore`, and the pause waits for a key; then ends it
// as `ending` says. The pieces typed at once meet the pause as its prompt's first byte shows.
void endThePauseOf(PauseInJob& run, const std::string& shownBefore, const Ending& ending) {
  const demo_test::WayTraits& traits = demo_test::traitsOf(ending);
  if (demo_test::stopsBeforeThePrompt(ending)) {
    continueStoppedStart(run.job(), ending, run.pause());
  }
  if (traits.prompts == 0) {
    return;
  }
  if (traits.typedAtOnce) {
    const auto promptStarts = [&](const std::string& out) {
      return out.size() > shownBefore.size();
    };
    EXPECT_TRUE(run.job().waitUntil(promptStarts)) << run.job().output();
    run.type(ending.pieces);
    return;
  }
  // The prompt alone is awaited, so that a wrong transcript fails at once, not at the deadline.
  EXPECT_TRUE(run.job().waitFor(demo_test::pausePrompt())) << run.job().output();
  EXPECT_EQ(run.job().output(), shownBefore + demo_test::pausePrompt());
  demo_test::expectWaitingForAKey(run.job(), getpgid(run.pause().pid()));
  demo_test::actOut(run, ending);
}

// What the terminal shows: the prompt (none if killed before it), once more if the pause was
// continued while it waited, the end of its line, and with line editing the shell's prompt.
// Continued after the key, the pause leaves its line ended by the shell's messages about the
// stop, and, when the program was killed, by its report of the death: this shell writes neither.
std::string shownAtTheEnd(const std::string& shownBefore, const Ending& ending, bool lineEnded) {
  const demo_test::WayTraits& traits = demo_test::traitsOf(ending);
  std::string shown = shownBefore;
  for (int i = 0; i < traits.prompts; ++i) {
    shown += demo_test::pausePrompt();
  }
  return shown + (lineEnded ? "\r\n" : "") + (ending.lineEditing ? demo_test::kShellPrompt : "");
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
  if (demo_test::startsInBackground(ending)) {
    launch.args.insert(launch.args.begin(), launch.program);
    launch.program = pause.startingStopped();
  }
  TerminalJob job(launch);
  PauseInJob run(job, pause);
  endThePauseOf(run, shownBefore, ending);
  TerminalOutcome outcome = job.finish();
  EXPECT_EQ(outcome.stopSignal, 0) << "the job was stopped";
  EXPECT_TRUE(outcome.terminalModeKept);
  EXPECT_EQ(outcome.unreadInput, "");
  // The pause ends its line unless the program died, which this shell does not report; or as a
  // limit in front of this interpreter says.
  const demo_test::WayTraits& traits = demo_test::traitsOf(ending);
  demo_test::Expected promised;
  promised.lineEnded =
      traits.prompts > 0 && !demo_test::programDies(ending) && traits.pauseEndsItsLine;
  const demo_test::Expected expected = demo_test::expectedFor(
      promised, ending.lineEditing ? demo_test::kJobShellWithLineEditing : demo_test::kJobShell,
      pause.shellName(), ending);
  if (expected.lineEnded.has_value()) {
    EXPECT_EQ(outcome.out, shownAtTheEnd(shownBefore, ending, *expected.lineEnded));
  } else {
    EXPECT_TRUE(outcome.out == shownAtTheEnd(shownBefore, ending, true) ||
                outcome.out == shownAtTheEnd(shownBefore, ending, false))
        << outcome.out;
  }
  return outcome;
}

// Skips, or fails under CI, a row that cannot run here: by the one rule of harness/Skip.h.
void skipUnlessItCanRun(const Shell& shell, bool seesProcesses) {
  demo_test::skipUnlessMet(
      {{demo_test::Lack::kPlatform, seesProcesses ? demo_test::platform::processesUnseen() : ""},
       demo_test::installed(shell.binary)});
}

class TerminalTest : public ::testing::TestWithParam<std::tuple<Program, Shell, Ending>> {};

TEST_P(TerminalTest, PauseEndsAndLeavesTheTerminalAsFound) {
  const auto& [program, shell, ending] = GetParam();
  const PauseUnder pause(
      shell, demo_test::slowStty(ending),
      demo_test::traitsOf(ending).start == demo_test::Start::kStoppedAtFirstMode);
  skipUnlessItCanRun(shell, demo_test::seesTheProcesses(ending));
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  TerminalLaunch launch;
  launch.program = program.path;
  // The terminal shows each line end as CR LF, and motordemo's prompt continues its open line.
  const TerminalOutcome outcome = endThePause(launch, withCrLf(program.transcript), ending, pause);
  if (demo_test::programDies(ending)) {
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
                                            ::testing::ValuesIn(demo_test::shells()),
                                            ::testing::ValuesIn(endings())),
                         nameOfTriple);
INSTANTIATE_TEST_SUITE_P(OtherPrograms, TerminalTest,
                         ::testing::Combine(::testing::ValuesIn(demo_test::kPrograms.begin() + 1,
                                                                demo_test::kPrograms.end()),
                                            ::testing::ValuesIn(demo_test::shells()),
                                            ::testing::Values(endings().front())),
                         nameOfTriple);

// The PAUSE as the job itself: it must exit 0 for every key. A key that became a signal shows
// up here as status 130 or 131, though a program around it would hide that.
class PauseAloneTest : public ::testing::TestWithParam<std::tuple<Shell, Ending>> {};

TEST_P(PauseAloneTest, EveryKeyEndsItWithStatusZero) {
  const auto& [shell, ending] = GetParam();
  const PauseUnder pause(shell, demo_test::slowStty(ending));
  skipUnlessItCanRun(shell, demo_test::seesTheProcesses(ending));
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  TerminalLaunch launch;
  launch.program = pause.script();
  demo_test::expectCleanExit(endThePause(launch, "", ending, pause));
}

INSTANTIATE_TEST_SUITE_P(Pause, PauseAloneTest,
                         ::testing::Combine(::testing::ValuesIn(demo_test::shells()),
                                            ::testing::ValuesIn(keyEndings())),
                         (demo_test::nameOfPair<Shell, Ending>));

// A signal to the pause alone ends it with the status a shell gives for that signal: 128 plus its
// number. A program around the pause ignores its status, so only the pause as the job shows one
// signal reported with another's.
class PauseSignalledTest : public ::testing::TestWithParam<std::tuple<Shell, Ending>> {};

TEST_P(PauseSignalledTest, EndsWithTheStatusOfItsSignal) {
  const auto& [shell, ending] = GetParam();
  const PauseUnder pause(shell, false);
  skipUnlessItCanRun(shell, demo_test::seesTheProcesses(ending));
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  TerminalLaunch launch;
  launch.program = pause.script();
  const TerminalOutcome outcome = endThePause(launch, "", ending, pause);
  EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signalNumber;
  EXPECT_EQ(outcome.status, 128 + ending.signalNumber);
}

std::vector<Ending> signalsToThePause() {
  std::vector<Ending> signals;
  for (const Ending& ending : demo_test::signalEndings()) {
    if (demo_test::traitsOf(ending).signal == SignalTo::kPause) {
      signals.push_back(ending);
    }
  }
  return signals;
}

INSTANTIATE_TEST_SUITE_P(Pause, PauseSignalledTest,
                         ::testing::Combine(::testing::ValuesIn(demo_test::shells()),
                                            ::testing::ValuesIn(signalsToThePause())),
                         (demo_test::nameOfPair<Shell, Ending>));

// A key typed three times the pause's tenth of a second of quiet after the drain's read began.
constexpr std::chrono::milliseconds kLateKeyGap{300};

// The drain ends once the input has been quiet for a tenth of a second, so a key typed well after
// the first is the shell's. The gap counts from a moment when the drain's read is seen waiting (the
// mode is looked at first, so the reader seen is not the first key's), or the drain is seen over:
// however late the pause reaches its drain, the key comes a gap after its read began. Under load
// the gap only grows.
class PauseDrainTest : public ::testing::TestWithParam<Shell> {};

TEST_P(PauseDrainTest, KeyTypedWellAfterTheFirstIsLeftForTheShell) {
  const Shell& shell = GetParam();
  const PauseUnder pause(shell, false);
  // It sees the drain's read waiting.
  skipUnlessItCanRun(shell, true);
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  TerminalLaunch launch;
  launch.program = pause.script();
  launch.path = pause.path();
  launch.patience = kTerminalPatience;
  TerminalJob job(launch);
  ASSERT_TRUE(job.waitFor(demo_test::pausePrompt())) << job.output();
  const pid_t group = getpgid(pause.pid());
  demo_test::expectWaitingForAKey(job, group);
  job.type("a");
  EXPECT_TRUE(demo_test::eventually(
      [&job] { return demo_test::drains(job.terminalReads()) || !job.running(); }));
  EXPECT_TRUE(demo_test::eventually([&job, group] {
    return !demo_test::drains(job.terminalReads()) || demo_test::readerWaits(group).value_or(true);
  }));
  std::this_thread::sleep_for(kLateKeyGap);
  job.type("b");
  const TerminalOutcome outcome = job.finish();
  demo_test::expectCleanExit(outcome);
  EXPECT_TRUE(outcome.terminalModeKept);
  EXPECT_EQ(outcome.unreadInput, "b") << "the drain took a key typed long after the first";
}

INSTANTIATE_TEST_SUITE_P(Pause, PauseDrainTest, ::testing::ValuesIn(demo_test::shells()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
