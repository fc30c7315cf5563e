// A child on pipes: the program itself, in a process group of its own, so that a signal to the
// group reaches every process it starts. The program is left unreaped until finish() or the end,
// so that its group cannot vanish and its id is never one that may have been reused.
#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/ChildProcess.h"
#include "harness/posix/Descriptors.h"
#include "harness/posix/Spawn.h"

namespace demo_test {

using posix::Clock;
using posix::UniqueFd;

namespace {

[[noreturn]] void becomeProgram(const posix::PipePlan& plan) {
  if (setpgid(0, 0) != 0) {
    posix::failInChild(plan.exec.report, posix::Step::kProcessGroup);
  }
  posix::execProgram(plan.exec, plan.input, plan.output, plan.error);
}

// Ends the child keeps; the parent closes them once the child has its own copies.
class ChildEnds {
 public:
  int keep(UniqueFd fd) {
    ends_.push_back(std::move(fd));
    return ends_.back().get();
  }
  void close() { ends_.clear(); }

 private:
  std::vector<UniqueFd> ends_;
};

}  // namespace

struct Child::Impl {
  Launch launch;
  pid_t pid = -1;
  bool reaped = false;
  UniqueFd input;     // the parent's end of the child's standard input
  UniqueFd output;    // standard output
  UniqueFd error;     // standard error
  UniqueFd lifeline;  // ends when every process of the run has ended
  std::string out;
  std::string err;

  explicit Impl(Launch what) : launch(std::move(what)) {
    // A child that stops reading must not end the test runner with SIGPIPE; the child itself
    // gets the default back.
    static_cast<void>(signal(SIGPIPE, SIG_IGN));
    posix::ExecArgs exec(launch);
    posix::PipePlan plan;
    ChildEnds childEnds;
    planStreams(plan, childEnds);
    posix::Pipe report = posix::makePipe();
    plan.exec.report = report.write.get();
    plan.exec.workingDir = launch.workingDir.empty() ? nullptr : launch.workingDir.c_str();
    exec.into(plan.exec);
    pid = posix::spawn(plan, becomeProgram);
    childEnds.close();
    report.write.reset();
    posix::checkStarted(report.read.get(), launch.program, [this] { endEverything(); });
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;
  ~Impl() { endEverything(); }

  // Every process of the run inherits the lifeline, so its end shows when they are all gone,
  // also those that hold none of the standard streams.
  void planStreams(posix::PipePlan& plan, ChildEnds& childEnds) {
    posix::Pipe life = posix::makePipe();
    plan.exec.lifeline = childEnds.keep(std::move(life.write));
    lifeline = std::move(life.read);
    plan.input = planInput(childEnds);
    plan.output = planOutput(childEnds);
    posix::Pipe errPipe = posix::makePipe();
    plan.error = childEnds.keep(std::move(errPipe.write));
    error = std::move(errPipe.read);
  }

  int planInput(ChildEnds& childEnds) {
    switch (launch.input) {
      case Input::kEmpty:
        return childEnds.keep(posix::openFile("/dev/null", O_RDONLY));
      case Input::kClosed:
        return -1;
      case Input::kPipe:
        break;
    }
    posix::Pipe in = posix::makePipe();
    input = std::move(in.write);
    return childEnds.keep(std::move(in.read));
  }

  int planOutput(ChildEnds& childEnds) {
    switch (launch.output) {
      case Output::kCaptured:
        break;
      case Output::kClosed:
        return -1;
      case Output::kFull:
        return childEnds.keep(posix::openFile("/dev/full", O_WRONLY));
    }
    posix::Pipe outPipe = posix::makePipe();
    output = std::move(outPipe.read);
    return childEnds.keep(std::move(outPipe.write));
  }

  // Whatever may still run is ended, unless every process of the run is known to be gone.
  void endEverything() noexcept {
    if (pid <= 0 || reaped) {
      return;
    }
    if (!everyProcessEnded()) {
      static_cast<void>(posix::signalGroup(pid, SIGKILL));
    }
    static_cast<void>(posix::reapQuietly(pid));
    reaped = true;
  }

  // Only asks: the ended program stays unreaped.
  [[nodiscard]] bool programEnded() const {
    if (reaped) {
      return true;
    }
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
  }

  // Whether the harness knows that no process of the run is left: the lifeline and every pipe
  // are at their end, and the program has ended.
  [[nodiscard]] bool everyProcessEnded() const {
    return !lifeline && !error && !output && programEnded();
  }

  bool pump(Clock::time_point until) {
    return posix::pumpSources(
        {posix::into(output, out), posix::into(error, err), posix::discarding(lifeline)}, until);
  }

  [[nodiscard]] Clock::time_point deadline() const { return Clock::now() + launch.patience; }

  bool waitUntil(const std::function<bool(const std::string&)>& seen) {
    const auto until = deadline();
    while (!seen(out)) {
      if (!output || !pump(until)) {
        return seen(out);
      }
    }
    return true;
  }

  // Reads everything until every process of the run has ended; throws, naming what still runs,
  // at the deadline.
  void pumpUntilEveryProcessHasEnded(Clock::time_point until) {
    while (!everyProcessEnded()) {
      const bool pipesEnded = !lifeline && !error && !output;
      if (pipesEnded) {
        // Only the program's own end is left to see, and it holds no descriptor any more.
        if (Clock::now() >= until) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else if (!pump(until)) {
        break;
      }
    }
    if (!everyProcessEnded()) {
      posix::failStillRunning(launch, programEnded());
    }
  }

  Outcome finish() {
    input.reset();
    pumpUntilEveryProcessHasEnded(deadline());
    // Marked first: after a wait that failed, the id may no longer be the program's to signal.
    reaped = true;
    const posix::Ending ending = posix::endingOf(posix::reap(pid));
    Outcome outcome;
    outcome.out = out;
    outcome.err = err;
    outcome.exited = ending.exited;
    outcome.status = ending.status;
    outcome.signalNumber = ending.signalNumber;
    return outcome;
  }
};

Child::Child(const Launch& launch) : impl_(std::make_unique<Impl>(launch)) {}
Child::~Child() = default;

bool Child::waitUntil(const std::function<bool(const std::string&)>& seen) {
  return impl_->waitUntil(seen);
}
std::string Child::output() const { return impl_->out; }

bool Child::running() const { return !impl_->programEnded(); }

void Child::send(const std::string& bytes) {
  if (!impl_->input) {
    throw std::logic_error("the child's input is not a pipe");
  }
  posix::writeAll(impl_->input.get(), bytes);
}

Outcome Child::finish() { return impl_->finish(); }

Outcome run(const Launch& launch) { return Child(launch).finish(); }

bool underWine() { return false; }

}  // namespace demo_test
