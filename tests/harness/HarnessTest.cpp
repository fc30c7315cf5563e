// The child-process harness itself: what every program test stands on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

#include "harness/ChildProcess.h"
#include "harness/Scratch.h"
#include "harness/Skip.h"
#include "harness/TerminalJob.h"
#include "harness/TerminalSession.h"
#include "harness/posix/Spawn.h"

namespace {

using demo_test::Child;
using demo_test::Launch;
using demo_test::Outcome;
using demo_test::TerminalJob;
using demo_test::TerminalLaunch;
using demo_test::TerminalOutcome;

// This test runner ignores SIGPIPE, and an ignored signal survives exec; a child that inherited
// that would behave differently depending on the tests before it. A writer whose reader has gone
// must die of SIGPIPE (status 128 + 13), not merely see a write error.
TEST(Harness, ChildStartsWithDefaultSignalDispositions) {
  Launch launch;
  launch.program = "sh";
  launch.args = {"-c", "(yes; echo \"writer ended with $?\" >&2) | head -c 1 >/dev/null"};
  const Outcome outcome = demo_test::run(launch);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "writer ended with 141\n");
}

// A process that a test cannot see through the harness's pipes: it writes "started" into a
// named pipe and then holds it, so its end shows as the pipe's end, zombie or not.
class Witness {
 public:
  Witness() : path_(scratch_.path() + "/witness") {
    if (mkfifo(path_.c_str(), 0600) != 0) {
      throw std::runtime_error("mkfifo failed");
    }
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~Witness() { close(fd_); }
  Witness(const Witness&) = delete;
  Witness& operator=(const Witness&) = delete;
  Witness(Witness&&) = delete;
  Witness& operator=(Witness&&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }

  // Reads until the witness has said "started", or until its pipe has ended after that.
  bool awaitStarted() { return readUntil(true); }
  bool awaitGone() { return readUntil(false); }

 private:
  bool readUntil(bool started) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd_, POLLIN, 0};
      static_cast<void>(poll(&ready, 1, 50));
      std::array<char, 64> chunk{};
      const ssize_t got = read(fd_, chunk.data(), chunk.size());
      if (got > 0) {
        said_.append(chunk.data(), static_cast<std::size_t>(got));
      }
      const bool hasStarted = said_.find("started") != std::string::npos;
      if (started ? hasStarted : hasStarted && got == 0) {
        return true;
      }
    }
    return false;
  }

  demo_test::ScratchFolder scratch_;
  std::string path_;
  int fd_ = -1;
  std::string said_;
};

struct Leftover {
  const char* name;
  const char* script;   // $0 is the witness's pipe
  const char* message;  // what the harness says when it gives up waiting
  bool programEnds;     // whether the program itself ends, soon after it starts
};
void PrintTo(const Leftover& leftover, std::ostream* os) { *os << leftover.name; }

const Leftover kLeftovers[] = {
    {"ProgramThatNeverEnds", "exec >\"$0\"; echo started; exec sleep 117", "did not end within 1 s",
     false},
    // It holds none of the harness's pipes: only the lifeline shows that it still runs.
    {"ProcessThatOutlivesIt", "(echo started; exec sleep 117) >\"$0\" 2>/dev/null & exit 0",
     "ended, but a process it started still runs after 1 s", true},
};

class HarnessLeftoverTest : public ::testing::TestWithParam<std::tuple<Leftover, bool>> {};

// Waits for the leftover to start, and for the program to end if it does, then expects finish()
// to fail naming what still runs.
template <typename Run>
void giveUpOn(Run& subject, const Leftover& leftover, Witness& witness) {
  ASSERT_TRUE(witness.awaitStarted());
  // So that the message is about what outlives it, however slow the machine.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (leftover.programEnds && subject.running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  try {
    static_cast<void>(subject.finish());
    ADD_FAILURE() << "finish() returned";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(leftover.message), std::string::npos) << error.what();
  }
}

// A test that gives up on a run, because it failed or timed out, must leave nothing behind: the
// harness says what still runs, within the launch's deadline, and then ends all of it.
TEST_P(HarnessLeftoverTest, FailedRunNamesWhatStillRunsAndLeavesNothingBehind) {
  const auto& [leftover, onTerminal] = GetParam();
  Witness witness;
  const auto started = std::chrono::steady_clock::now();
  {
    demo_test::Command command;
    command.program = "sh";
    command.args = {"-c", leftover.script, witness.path()};
    command.patience = std::chrono::seconds(1);
    if (onTerminal) {
      TerminalJob job(TerminalLaunch{command});
      giveUpOn(job, leftover, witness);
    } else {
      Child child(Launch{command});
      giveUpOn(child, leftover, witness);
    }
  }
  // The deadline is a second; a harness that waited for the leftover would take two minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_TRUE(witness.awaitGone()) << "the harness left a process running";
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessLeftoverTest,
                         ::testing::Combine(::testing::ValuesIn(kLeftovers), ::testing::Bool()),
                         [](const auto& testCase) {
                           return std::string(std::get<0>(testCase.param).name) +
                                  (std::get<1>(testCase.param) ? "_OnTerminal" : "_OnPipes");
                         });

// How the program ended, on pipes and on a terminal alike, where the job-control shell reports
// it: a status above 127 as it is, and the signal that ended it.
struct EndOfRun {
  const char* name;
  const char* script;
  bool exited;
  int status;
  int signalNumber;
};
void PrintTo(const EndOfRun& end, std::ostream* os) { *os << end.name; }

const EndOfRun kEndsOfRuns[] = {
    {"ExitsWith200", "exit 200", true, 200, 0},
    {"EndedBySigterm", "kill -TERM $$", false, -1, SIGTERM},
};

class HarnessEndTest : public ::testing::TestWithParam<std::tuple<EndOfRun, bool>> {};

TEST_P(HarnessEndTest, TellsHowTheProgramEnded) {
  const auto& [end, onTerminal] = GetParam();
  demo_test::Command command;
  command.program = "sh";
  command.args = {"-c", end.script};
  const auto expectEnd = [&end = end](const Outcome& outcome) {
    EXPECT_EQ(outcome.exited, end.exited);
    EXPECT_EQ(outcome.status, end.status);
    EXPECT_EQ(outcome.signalNumber, end.signalNumber);
  };
  if (onTerminal) {
    expectEnd(demo_test::runOnTerminal(TerminalLaunch{command}));
  } else {
    expectEnd(demo_test::run(Launch{command}));
  }
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessEndTest,
                         ::testing::Combine(::testing::ValuesIn(kEndsOfRuns), ::testing::Bool()),
                         [](const auto& testCase) {
                           return std::string(std::get<0>(testCase.param).name) +
                                  (std::get<1>(testCase.param) ? "_OnTerminal" : "_OnPipes");
                         });

// Asking whether the child still runs must not take its end away from finish().
TEST(Harness, AskingWhetherItRunsKeepsItsProcessesOwned) {
  Witness witness;
  Launch launch;
  launch.program = "sh";
  launch.args = {"-c", "(echo started; exec sleep 117) >\"$0\" 2>/dev/null & exit 3",
                 witness.path()};
  launch.patience = std::chrono::seconds(1);
  {
    Child child(launch);
    ASSERT_TRUE(witness.awaitStarted());
    while (child.running()) {
    }
    EXPECT_THROW(static_cast<void>(child.finish()), std::runtime_error);
  }
  EXPECT_TRUE(witness.awaitGone()) << "the harness left a process running";
}

// A job on a terminal that outlives the test, which ends it.
TerminalLaunch sleeperOnATerminal() {
  TerminalLaunch launch;
  launch.program = "sleep";
  launch.args = {"30"};
  return launch;
}

// The job-control shell does not exec, so it would keep whatever the test runner has open, and
// pass it on to the job: a pipe whose end it held would never end.
TEST(Harness, JobOnATerminalHoldsNothingOfTheTestRunner) {
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);  // not close-on-exec, as a careless library would leave it
  TerminalJob job(sleeperOnATerminal());
  static_cast<void>(close(ends[1]));
  pollfd ready{ends[0], POLLIN, 0};
  std::array<char, 1> byte{};
  const bool ended = poll(&ready, 1, 20'000) == 1 && read(ends[0], byte.data(), byte.size()) == 0;
  EXPECT_TRUE(ended) << "a process of the run holds the pipe";
  static_cast<void>(close(ends[0]));
}

// A process id that a test read from a file may name a process outside the job; signal 0 only
// asks, so a harness that let it through does no harm here.
TEST(Harness, SignalsOnlyAProcessOfTheJob) {
  TerminalJob job(sleeperOnATerminal());
  EXPECT_THROW(job.signalProcessOfJob(getpid(), 0), std::runtime_error);
  EXPECT_THROW(job.signalProcessOfJob(0, 0), std::runtime_error);
  EXPECT_THROW(job.signalProcessOfJob(-1, 0), std::runtime_error);
}

// kill() takes 0 for the caller's own group and -1 for every process it may signal, and a group
// -1 (a job never reported) would be kill(1, ...): as root, init. Every signal of the harness goes
// through these two, which refuse such an id before any signal; signal 0 only asks, so one that
// let it through does no harm here.
TEST(Harness, RefusesToSignalAnIdThatIsNotPositive) {
  struct Path {
    const char* name;
    bool (*send)(pid_t, int);
  };
  for (const Path& path : {Path{"process", demo_test::posix::signalProcess},
                           Path{"group", demo_test::posix::signalGroup}}) {
    for (const pid_t id : {0, -1}) {
      SCOPED_TRACE(std::string(path.name) + " " + std::to_string(id));
      errno = 0;
      EXPECT_FALSE(path.send(id, 0));
      EXPECT_EQ(errno, EINVAL);
    }
  }
}

// A wait that fails has no status: taken as 0, it would read as a clean exit. A child's end that
// was taken once cannot be waited for again, as one that another waiter reaped first.
TEST(Harness, FailedWaitIsAnError) {
  Launch launch;
  launch.program = "sh";
  launch.args = {"-c", "exit 3"};
  Child child(launch);
  EXPECT_EQ(child.finish().status, 3);
  EXPECT_THROW(static_cast<void>(child.finish()), std::runtime_error);
}

// On a terminal the program is a job of a job-control shell, as at a prompt, so a stop request
// from the keyboard's signal stops it (a session leader's own group would discard it), and the
// harness says so at once instead of waiting for an end that cannot come.
TEST(Harness, JobStoppedOnTheTerminalIsReported) {
  for (const char* stop : {"TSTP", "STOP"}) {
    SCOPED_TRACE(stop);
    TerminalLaunch launch;
    launch.program = "sh";
    launch.args = {"-c", std::string("kill -") + stop + " $$; echo continued"};
    const auto started = std::chrono::steady_clock::now();
    TerminalJob job(launch);
    EXPECT_TRUE(job.waitUntilStopped());
    const TerminalOutcome outcome = job.finish();
    EXPECT_EQ(outcome.stopSignal, std::string(stop) == "TSTP" ? SIGTSTP : SIGSTOP);
    // Far below the default patience of a minute, which waiting for an end would use up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  }
}

// The harness's own judgement of a terminal, which every terminal row trusts: a mode that the
// job changed and left, and bytes typed that nothing read, must show.
struct TerminalLeft {
  const char* name;
  const char* script;
  bool lineEditing;
  bool modeKept;
};
void PrintTo(const TerminalLeft& left, std::ostream* os) { *os << left.name; }

const TerminalLeft kTerminalsLeft[] = {
    {"Untouched", "true", false, true},
    {"EchoLeftOff", "stty -echo", false, false},
    {"UntouchedWithLineEditing", "true", true, true},
    // Such a shell keeps what a job that exited left, so a change it does not make itself shows.
    {"FlowControlLeftOffWithLineEditing", "stty -ixon", true, false},
};

class HarnessTerminalModeTest : public ::testing::TestWithParam<TerminalLeft> {};

TEST_P(HarnessTerminalModeTest, ModeLeftByTheJobIsJudged) {
  TerminalLaunch launch;
  launch.program = "sh";
  launch.args = {"-c", GetParam().script};
  launch.lineEditing = GetParam().lineEditing;
  const TerminalOutcome outcome = demo_test::runOnTerminal(launch);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.terminalModeKept, GetParam().modeKept);
}

INSTANTIATE_TEST_SUITE_P(Harness, HarnessTerminalModeTest, ::testing::ValuesIn(kTerminalsLeft),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A read on a terminal takes one line; what was typed after it stays unread.
TEST(Harness, InputThatNothingReadIsReported) {
  TerminalLaunch launch;
  launch.program = "sh";
  launch.args = {"-c", "read -r line; echo \"got $line\""};
  TerminalJob job(launch);
  job.type("first\rsecond");
  EXPECT_TRUE(job.waitFor("got first"));
  const TerminalOutcome outcome = job.finish();
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.unreadInput, "second");
}

// A real shell on a terminal, with a /bin/sh of its own: the shell itself still runs from the
// file that the other /bin/sh was bound over, and only this session sees the other one.
TEST(TerminalSession, HasTheBinShItWasGiven) {
  demo_test::skipUnlessMet(demo_test::sessionNeeds(true));
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  const demo_test::ScratchFolder home;
  demo_test::SessionLaunch launch;
  launch.shell = {"dash", "-i"};
  launch.home = home.path();
  launch.path = demo_test::parentPath();
  launch.binSh = "/bin/bash";
  launch.patience = std::chrono::seconds(10);
  demo_test::TerminalSession session(launch);
  session.type("echo shell=${BASH_VERSION:-none} sh=$(/bin/sh -c 'echo ${BASH_VERSION:+bash}')\r");
  EXPECT_TRUE(session.waitFor("shell=none sh=bash")) << session.output();
  Launch outside;
  outside.program = "/bin/sh";
  outside.args = {"-c", "echo ${BASH_VERSION:-other}"};
  EXPECT_EQ(demo_test::run(outside).out, "other\n");
  session.type("exit\r");
  EXPECT_TRUE(session.waitUntilEveryProcessHasEnded());
}

// What a session's shell started is the session's, even once it has left the session.
TEST(TerminalSession, LeavesNothingBehindAndSignalsOnlyItsOwn) {
  demo_test::skipUnlessMet(demo_test::sessionNeeds(false));
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  Witness witness;
  const demo_test::ScratchFolder home;
  {
    demo_test::SessionLaunch launch;
    launch.shell = {"sh", "-i"};
    launch.home = home.path();
    launch.path = demo_test::parentPath();
    demo_test::TerminalSession session(launch);
    session.type("setsid sh -c 'echo started; exec sleep 117' >" + witness.path() + " &\r");
    ASSERT_TRUE(witness.awaitStarted());
    EXPECT_THROW(session.signalProcess(getpid(), 0), std::runtime_error);
    EXPECT_THROW(session.signalGroup(getpgrp(), 0), std::runtime_error);
    EXPECT_FALSE(session.signalGroupIfLeft(getpgrp(), 0));
    for (const pid_t notPositive : {0, -1}) {
      EXPECT_THROW(session.signalProcess(notPositive, 0), std::runtime_error);
      EXPECT_THROW(session.signalGroup(notPositive, 0), std::runtime_error);
    }
    EXPECT_NO_THROW(session.signalProcess(session.shellProcess(), 0));
  }
  EXPECT_TRUE(witness.awaitGone()) << "the session left a process running";
}

}  // namespace
