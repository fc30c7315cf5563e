// A child on a terminal: a small job-control shell (posix/JobShell), the terminal's session
// leader, runs the program as its foreground job, as an interactive shell does at a prompt. The
// harness never signals a process id that may have been reused: the job's leader is left unreaped
// until the harness lets go, so its group cannot vanish, and the shell, our own child, is reaped
// last.
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "harness/TerminalJob.h"
#include "harness/posix/Descriptors.h"
#include "harness/posix/JobShell.h"
#include "harness/posix/Spawn.h"

namespace demo_test {

using posix::Clock;
using posix::UniqueFd;

namespace {

// Marks the end of what has gone through one side of the terminal; see Impl::readTerminalRest.
constexpr const char* kSentinel = "--end-of-terminal-data-7f3a--";

std::string readUntilSentinel(int from, Clock::time_point deadline) {
  std::string text;
  const auto seen = [](const std::string& so) { return so.find(kSentinel) != std::string::npos; };
  if (!posix::readUntil(from, text, seen, deadline)) {
    throw std::runtime_error("the terminal lost what went through it");
  }
  return text.substr(0, text.find(kSentinel));
}

// A mode in which the terminal passes every byte as it is, and a read takes what is there.
termios rawMode(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  return mode;
}

}  // namespace

struct TerminalJob::Impl {
  TerminalLaunch launch;
  pid_t shell = -1;  // our child, the job-control shell
  pid_t job = -1;    // the program's process group
  bool reaped = false;
  posix::Ending ending;  // the program's, once the shell has told it
  bool jobEnded = false;
  bool statusKnown = false;  // whether the shell told how the job ended
  int stopSignal = 0;        // set while the job is stopped
  UniqueFd master;           // the terminal's other side: what it shows, and its keyboard
  UniqueFd terminal;         // its own side, held so that its state outlives the run
  UniqueFd lifeline;         // ends when every process of the run has ended
  UniqueFd events;           // what the shell tells
  UniqueFd control;          // what it is told
  termios modeBefore{};
  std::string out;

  explicit Impl(TerminalLaunch what) : launch(std::move(what)) {
    static_cast<void>(signal(SIGPIPE, SIG_IGN));
    posix::ExecArgs exec(launch);
    posix::JobShellPlan plan;
    std::vector<UniqueFd> shellEnds = openChannels(plan);
    posix::Pipe report = posix::makePipe();
    plan.exec.report = report.write.get();
    plan.exec.workingDir = launch.workingDir.empty() ? nullptr : launch.workingDir.c_str();
    plan.leader.descriptorLimit = posix::descriptorLimit();
    plan.lineEditing = launch.lineEditing;
    exec.into(plan.exec);
    shell = posix::spawn(plan, posix::becomeJobShell);
    shellEnds.clear();
    report.write.reset();
    awaitJob();
    posix::checkStarted(report.read.get(), launch.program, [this] { endEverything(); });
    if (job <= 0) {
      endEverything();
      throw std::runtime_error("the job-control shell did not report the job of " + launch.program);
    }
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;
  ~Impl() { endEverything(); }

  // The terminal, the lifeline and the shell's two pipes; gives the ends that the shell keeps,
  // for the parent to close once it has its copies.
  std::vector<UniqueFd> openChannels(posix::JobShellPlan& plan) {
    posix::PseudoTerminal pty = posix::openPseudoTerminal();
    if (tcgetattr(pty.terminal.get(), &modeBefore) != 0) {
      posix::fail("tcgetattr");
    }
    master = std::move(pty.master);
    terminal = std::move(pty.terminal);
    plan.leader.terminal = terminal.get();
    posix::Pipe life = posix::makePipe();
    posix::Pipe told = posix::makePipe();
    posix::Pipe telling = posix::makePipe();
    plan.exec.lifeline = life.write.get();
    plan.events = told.write.get();
    plan.control = telling.read.get();
    lifeline = std::move(life.read);
    events = std::move(told.read);
    control = std::move(telling.write);
    std::vector<UniqueFd> shellEnds;
    shellEnds.push_back(std::move(life.write));
    shellEnds.push_back(std::move(told.write));
    shellEnds.push_back(std::move(telling.read));
    return shellEnds;
  }

  // The shell's first word is the job it started, or nothing if it failed first.
  void awaitJob() {
    posix::Event event{};
    ssize_t got = 0;
    do {
      got = read(events.get(), &event, sizeof event);
    } while (got < 0 && errno == EINTR);
    if (got == sizeof event && event.kind == posix::Event::kStarted) {
      job = event.value;
    }
  }

  // Whatever may still run is ended, unless every process of the run is known to be gone.
  void endEverything() noexcept {
    if (shell <= 0 || reaped) {
      return;
    }
    if (!everyProcessEnded()) {
      // A job that was never reported has no group to signal, and signalGroup refuses its -1.
      static_cast<void>(posix::signalGroup(job, SIGKILL));
      static_cast<void>(posix::signalGroup(shell, SIGKILL));
    }
    control.reset();
    static_cast<void>(posix::reapQuietly(shell));
    reaped = true;
  }

  [[nodiscard]] bool programEnded() const { return reaped || jobEnded; }

  [[nodiscard]] bool everyProcessEnded() const { return !lifeline && programEnded(); }

  [[nodiscard]] Clock::time_point deadline() const { return Clock::now() + launch.patience; }

  bool pump(Clock::time_point until) {
    return posix::pumpSources({posix::into(master, out),
                               posix::discarding(lifeline),
                               {&events, [this](int) { return readEvent(); }}},
                              until);
  }

  // False once the shell has gone.
  bool readEvent() {
    posix::Event event{};
    if (read(events.get(), &event, sizeof event) != sizeof event) {
      jobEnded = true;
      return false;
    }
    if (event.kind == posix::Event::kStopped) {
      stopSignal = event.value;
    } else if (event.kind == posix::Event::kExited || event.kind == posix::Event::kKilled) {
      jobEnded = true;
      statusKnown = true;
      const bool exited = event.kind == posix::Event::kExited;
      ending = {exited, exited ? event.value : -1, exited ? 0 : event.value};
    }
    return true;
  }

  // What the shell has said and not yet been read, taken without waiting.
  void takeEventsThatWait() {
    while (events) {
      std::vector<pollfd> ready{{events.get(), POLLIN, 0}};
      if (poll(ready.data(), 1, 0) <= 0) {
        return;
      }
      if (!readEvent()) {
        events.reset();
      }
    }
  }

  bool waitUntil(const std::function<bool(const std::string&)>& seen) {
    const auto until = deadline();
    while (!seen(out)) {
      if (master && jobEnded && !lifeline) {
        readWhatIsInFlight(until);
        return seen(out);
      }
      if (!master || !pump(until)) {
        return seen(out);
      }
    }
    return true;
  }

  // Once every process of the run has ended, what they wrote may still be on its way to the
  // terminal's other side, after the lifeline's end: a sentinel written behind it marks where
  // it ends.
  void readWhatIsInFlight(Clock::time_point until) {
    posix::writeAll(terminal.get(), kSentinel);
    out += readUntilSentinel(master.get(), until);
  }

  // Reads everything until every process of the run has ended, or the job stops; throws, naming
  // what still runs, at the deadline.
  void pumpUntilEndOrStop(Clock::time_point until) {
    while (!everyProcessEnded() && stopSignal == 0) {
      if (!pump(until)) {
        posix::failStillRunning(launch, programEnded());
      }
    }
  }

  bool waitUntilStopped() {
    const auto until = deadline();
    while (stopSignal == 0) {
      if (!events || jobEnded || !pump(until)) {
        return false;
      }
    }
    return true;
  }

  void continueInForeground() {
    if (stopSignal == 0) {
      throw std::logic_error("the job is not stopped");
    }
    stopSignal = 0;
    posix::writeAll(control.get(), &posix::kContinue, 1);
  }

  // A call that only a job still held can answer.
  void requireJob() const {
    if (reaped) {
      throw std::logic_error("the job has been let go");
    }
  }

  [[nodiscard]] termios terminalMode() const {
    termios mode{};
    if (tcgetattr(terminal.get(), &mode) != 0) {
      posix::fail("tcgetattr");
    }
    return mode;
  }

  void resetTerminalMode() {
    if (tcsetattr(terminal.get(), TCSANOW, &modeBefore) != 0) {
      posix::fail("tcsetattr");
    }
  }

  bool waitUntilTerminalModeChanges() {
    const auto until = deadline();
    for (;;) {
      if (!posix::sameMode(modeBefore, terminalMode())) {
        return true;
      }
      if (Clock::now() >= until) {
        return false;
      }
      // A mode change sends nothing to read, so this only keeps the output flowing meanwhile.
      static_cast<void>(pump(std::min(until, Clock::now() + std::chrono::milliseconds(2))));
    }
  }

  TerminalOutcome finish() {
    pumpUntilEndOrStop(deadline());
    TerminalOutcome outcome;
    outcome.stopSignal = stopSignal;
    if (stopSignal == 0) {
      if (!statusKnown) {
        throw std::runtime_error("the job-control shell ended before it told how " +
                                 launch.program + " ended");
      }
      checkTerminal(outcome);
      outcome.exited = ending.exited;
      outcome.status = ending.status;
      outcome.signalNumber = ending.signalNumber;
    }
    release();
    outcome.out = out;
    return outcome;
  }

  // Lets the job-control shell go: it ends whatever is left of the job, and then itself.
  void release() {
    control.reset();
    const auto until = deadline();
    while (events && pump(until)) {
    }
    if (events) {
      static_cast<void>(posix::signalGroup(job, SIGKILL));
      static_cast<void>(posix::signalProcess(shell, SIGKILL));
    }
    // Marked first: after a wait that failed, the id may no longer be the shell's to signal.
    reaped = true;
    static_cast<void>(posix::reap(shell));
  }

  // The terminal outlives the run, because this process holds its own side. Once every process
  // of the run has ended, while the shell still leads the session, its mode is compared with the
  // one from before, and what is still in flight either way is read.
  void checkTerminal(TerminalOutcome& outcome) {
    const termios modeAfter = terminalMode();
    const termios expected = launch.lineEditing ? posix::lineEditorMode(modeBefore) : modeBefore;
    outcome.terminalModeKept = posix::sameMode(expected, modeAfter);
    readTerminalRest(modeAfter, outcome);
  }

  // Both directions of a terminal pass through kernel queues, so a sentinel sent each way marks
  // where the bytes still in flight end: typed bytes before it were never read, and shown bytes
  // before it are the rest of the output.
  void readTerminalRest(const termios& modeAfter, TerminalOutcome& outcome) {
    const termios raw = rawMode(modeAfter);
    if (tcsetattr(terminal.get(), TCSANOW, &raw) != 0) {
      posix::fail("tcsetattr");
    }
    const auto until = deadline();
    posix::writeAll(master.get(), kSentinel);
    outcome.unreadInput = readUntilSentinel(terminal.get(), until);
    readWhatIsInFlight(until);
  }
};

TerminalJob::TerminalJob(const TerminalLaunch& launch) : impl_(std::make_unique<Impl>(launch)) {}
TerminalJob::~TerminalJob() = default;

bool TerminalJob::waitUntil(const std::function<bool(const std::string&)>& seen) {
  return impl_->waitUntil(seen);
}
std::string TerminalJob::output() const { return impl_->out; }

bool TerminalJob::running() const {
  impl_->takeEventsThatWait();
  return !impl_->programEnded();
}

void TerminalJob::type(const std::string& bytes) { posix::writeAll(impl_->master.get(), bytes); }

// The job's leader is never reaped before the harness lets go, so its group is the run's.
void TerminalJob::signalJob(int signalNumber) {
  impl_->requireJob();
  if (!posix::signalGroup(impl_->job, signalNumber)) {
    posix::fail("signalling the job's group " + std::to_string(impl_->job));
  }
}

void TerminalJob::signalProcessOfJob(pid_t processId, int signalNumber) {
  impl_->requireJob();
  // While the job's leader is unreaped no other group can take its id, so a process in it is one
  // of the job's. Only if the process ended and its id were taken again between these two calls
  // could a stranger be signalled.
  if (processId <= 0 || getpgid(processId) != impl_->job) {
    throw std::runtime_error("process " + std::to_string(processId) + " is not in the job");
  }
  if (!posix::signalProcess(processId, signalNumber)) {
    posix::fail("signalling process " + std::to_string(processId));
  }
}

bool TerminalJob::waitUntilStopped() { return impl_->waitUntilStopped(); }

void TerminalJob::continueInForeground() { impl_->continueInForeground(); }

void TerminalJob::resetTerminalMode() { impl_->resetTerminalMode(); }

bool TerminalJob::waitUntilTerminalModeChanges() { return impl_->waitUntilTerminalModeChanges(); }

TerminalReads TerminalJob::terminalReads() const {
  const termios mode = impl_->terminalMode();
  TerminalReads reads;
  reads.byLine = (mode.c_lflag & ICANON) != 0;
  reads.minimumBytes = mode.c_cc[VMIN];
  reads.timeoutTenths = mode.c_cc[VTIME];
  return reads;
}

TerminalOutcome TerminalJob::finish() { return impl_->finish(); }

TerminalOutcome runOnTerminal(const TerminalLaunch& launch) { return TerminalJob(launch).finish(); }

}  // namespace demo_test
