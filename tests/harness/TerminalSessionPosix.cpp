// A real interactive shell on a terminal. What the session knows of the processes of its run, it
// learns from the platform, and a /bin/sh of its own needs a mount namespace; where the platform
// cannot tell, no session can be had.
#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): realpath
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "harness/TerminalSession.h"
#include "harness/posix/Descriptors.h"
#include "harness/posix/Platform.h"
#include "harness/posix/Spawn.h"

// POSIX leaves the declaration to the program.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables,readability-redundant-declaration)
extern char** environ;

namespace demo_test {

using posix::Clock;
using posix::UniqueFd;

namespace {

// What a session's shell is given: the test runner's environment, so that sanitizer settings
// reach the programs, without what would tell a shell to read a start-up file or set a prompt.
std::vector<std::string> sessionEnvironment(const SessionLaunch& launch) {
  const std::array<const char*, 11> dropped{
      "PATH=",     "HOME=",    "ENV=",      "TERM=",    "PS1=",  "PS2=",
      "BASH_ENV=", "ZDOTDIR=", "HISTFILE=", "COLUMNS=", "LINES="};
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const bool drop = std::any_of(dropped.begin(), dropped.end(), [entry](const char* name) {
      return std::strncmp(*entry, name, std::strlen(name)) == 0;
    });
    if (!drop) {
      entries.emplace_back(*entry);
    }
  }
  const std::vector<std::string> own{"PATH=" + launch.path, "HOME=" + launch.home,
                                     "ENV=" + launch.home + "/.shrc", "TERM=xterm",
                                     "HISTFILE=" + launch.home + "/.history"};
  entries.insert(entries.end(), own.begin(), own.end());
  entries.insert(entries.end(), launch.environment.begin(), launch.environment.end());
  return entries;
}

// The file that /bin/sh names, over which a session's own is bound.
std::string binShTarget() {
  const std::unique_ptr<char, decltype(&std::free)> target(realpath("/bin/sh", nullptr),
                                                           &std::free);
  if (!target) {
    posix::fail("realpath /bin/sh");
  }
  return target.get();
}

// In the child: a mount namespace of its own, private all through, where the plan's /bin/sh is
// bound over the system's.
void bindOwnBinSh(const posix::SessionPlan& plan) {
  if (const std::optional<posix::Step> failed =
          platform::bindOwnBinSh(plan.binSh, plan.binShTarget)) {
    posix::failInChild(plan.exec.report, *failed);
  }
}

// Takes every step that a session with a /bin/sh of its own takes, in a child that then ends:
// why one cannot be had here, or empty.
std::string whyNoOwnBinSh() {
  const std::string target = binShTarget();
  posix::Pipe report = posix::makePipe();
  posix::SessionPlan plan;
  plan.exec.report = report.write.get();
  plan.binSh = target.c_str();
  plan.binShTarget = target.c_str();
  const pid_t probe = fork();
  if (probe < 0) {
    posix::fail("fork");
  }
  if (probe == 0) {
    bindOwnBinSh(plan);
    _exit(0);
  }
  report.write.reset();
  const std::string failed = posix::failedStep(report.read.get());
  const int waitStatus = posix::reap(probe);
  if (!failed.empty()) {
    return "no /bin/sh of its own: " + failed;
  }
  return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0
             ? ""
             : "no /bin/sh of its own: the probe failed";
}

// The interactive shell as the terminal's session leader, with its own /bin/sh when it has one.
// The shell itself was opened before, so a /bin/sh bound over its file does not replace it.
[[noreturn]] void becomeSessionShell(const posix::SessionPlan& plan) {
  const posix::ExecPlan& exec = plan.exec;
  posix::leadTerminalSession(plan.leader, exec.report,
                             {plan.leader.terminal, exec.lifeline, exec.report, exec.executable});
  if (plan.binSh != nullptr) {
    bindOwnBinSh(plan);
  }
  posix::execProgram(exec, plan.leader.terminal, plan.leader.terminal, plan.leader.terminal);
}

// The inode of a pipe, by which the platform finds its holders.
ino_t pipeInode(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    posix::fail("fstat");
  }
  return info.st_ino;
}

// Every process that holds the lifeline where every process of a run keeps it. None where the
// platform cannot tell, where no session is started.
std::vector<pid_t> holdersOf(ino_t lifeline) {
  return platform::holdersOfPipe(lifeline, posix::kLifelineFd).value_or(std::vector<pid_t>{});
}

}  // namespace

struct TerminalSession::Impl {
  SessionLaunch launch;
  pid_t shell = -1;
  bool reaped = false;
  UniqueFd master;
  UniqueFd lifeline;
  ino_t lifelineInode = 0;
  std::string out;

  explicit Impl(SessionLaunch what) : launch(std::move(what)) {
    requireAvailable();
    static_cast<void>(signal(SIGPIPE, SIG_IGN));
    const std::string program = posix::resolve(launch.shell.front(), "");
    const UniqueFd executable = posix::openFile(program.c_str(), O_RDONLY);
    posix::ExecArgs exec(program, launch.shell, sessionEnvironment(launch));
    const std::string target = launch.binSh.empty() ? "" : binShTarget();
    // Held until the shell has its own, so that the terminal is never without a side.
    const UniqueFd terminal = openTerminal();
    posix::Pipe life = posix::makePipe();
    posix::Pipe report = posix::makePipe();
    posix::SessionPlan plan;
    plan.leader = {terminal.get(), posix::descriptorLimit()};
    plan.exec.lifeline = life.write.get();
    plan.exec.report = report.write.get();
    plan.exec.executable = executable.get();
    plan.exec.workingDir = launch.home.empty() ? nullptr : launch.home.c_str();
    plan.binSh = launch.binSh.empty() ? nullptr : launch.binSh.c_str();
    plan.binShTarget = target.c_str();
    exec.into(plan.exec);
    shell = posix::spawn(plan, becomeSessionShell);
    life.write.reset();
    report.write.reset();
    awaitStart(std::move(life.read), report.read.get(), program);
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;
  ~Impl() { endEverything(); }

  void requireAvailable() const {
    const std::string why = TerminalSession::unavailable(!launch.binSh.empty());
    if (!why.empty()) {
      throw std::runtime_error(why);
    }
    if (launch.shell.empty()) {
      throw std::logic_error("no shell to start");
    }
  }

  // The master side is the session's; gives the terminal's own side.
  UniqueFd openTerminal() {
    posix::PseudoTerminal pty = posix::openPseudoTerminal();
    const winsize size{24, 80, 0, 0};
    if (ioctl(pty.master.get(), TIOCSWINSZ, &size) != 0) {
      posix::fail("TIOCSWINSZ");
    }
    master = std::move(pty.master);
    return std::move(pty.terminal);
  }

  void awaitStart(UniqueFd life, int report, const std::string& program) {
    lifelineInode = pipeInode(life.get());
    lifeline = std::move(life);
    posix::checkStarted(report, program, [this] { endEverything(); });
  }

  [[nodiscard]] Clock::time_point deadline() const { return Clock::now() + launch.patience; }

  // Reads what the terminal shows and whether the lifeline has ended, waiting until one comes.
  // False at the deadline, or when neither is open.
  bool pump(Clock::time_point until) {
    return (master || lifeline) &&
           posix::pumpSources({posix::into(master, out), posix::discarding(lifeline)}, until);
  }

  bool waitUntil(const std::function<bool(const std::string&)>& seen) {
    const auto until = deadline();
    while (!seen(out)) {
      if (!master || !pump(until)) {
        return seen(out);
      }
    }
    return true;
  }

  bool waitUntilEveryProcessHasEnded(Clock::time_point until) {
    while (lifeline) {
      if (!pump(until)) {
        return false;
      }
    }
    return true;
  }

  [[nodiscard]] bool ofTheRun(pid_t process) const {
    const std::vector<pid_t> holders = holdersOf(lifelineInode);
    return process > 0 && std::find(holders.begin(), holders.end(), process) != holders.end();
  }

  // Whatever still runs is ended; the shell, our child, is reaped last, so that its session and
  // group ids are not taken again before.
  void endEverything() noexcept {
    if (shell <= 0 || reaped) {
      return;
    }
    try {
      for (int round = 0; lifeline && round < 100; ++round) {
        for (const pid_t holder : holdersOf(lifelineInode)) {
          static_cast<void>(posix::signalProcess(holder, SIGKILL));
        }
        static_cast<void>(
            waitUntilEveryProcessHasEnded(Clock::now() + std::chrono::milliseconds(50)));
      }
    } catch (...) {
      static_cast<void>(posix::signalProcess(shell, SIGKILL));
    }
    master.reset();
    static_cast<void>(posix::reapQuietly(shell));
    reaped = true;
  }
};

TerminalSession::TerminalSession(const SessionLaunch& launch)
    : impl_(std::make_unique<Impl>(launch)) {}
TerminalSession::~TerminalSession() = default;

std::string TerminalSession::unavailable(bool ownBinSh) {
  if (std::string unseen = platform::processesUnseen(); !unseen.empty()) {
    return "no session: " + unseen;
  }
  if (!ownBinSh) {
    return "";
  }
  static const std::string why = whyNoOwnBinSh();
  return why;
}

void TerminalSession::type(const std::string& bytes) {
  if (!impl_->master) {
    throw std::logic_error("the terminal has been hung up");
  }
  posix::writeAll(impl_->master.get(), bytes);
}

bool TerminalSession::waitUntil(const std::function<bool(const std::string&)>& seen) {
  return impl_->waitUntil(seen);
}

const std::string& TerminalSession::output() const { return impl_->out; }

// Linux gives the mode and foreground group of a terminal through its other side as well.
termios TerminalSession::mode() const {
  termios mode{};
  if (!impl_->master || tcgetattr(impl_->master.get(), &mode) != 0) {
    posix::fail("tcgetattr");
  }
  return mode;
}

pid_t TerminalSession::foregroundGroup() const {
  pid_t group = 0;
  if (!impl_->master || ioctl(impl_->master.get(), TIOCGPGRP, &group) != 0) {
    posix::fail("TIOCGPGRP");
  }
  return group;
}

pid_t TerminalSession::shellProcess() const { return impl_->shell; }

std::vector<pid_t> TerminalSession::otherProcesses() const {
  std::vector<pid_t> others = holdersOf(impl_->lifelineInode);
  others.erase(std::remove(others.begin(), others.end(), impl_->shell), others.end());
  return others;
}

void TerminalSession::signalProcess(pid_t process, int signalNumber) {
  if (!impl_->ofTheRun(process)) {
    throw std::runtime_error("process " + std::to_string(process) + " is not of the run");
  }
  if (!posix::signalProcess(process, signalNumber)) {
    posix::fail("signalling process " + std::to_string(process));
  }
}

void TerminalSession::signalGroup(pid_t group, int signalNumber) {
  if (!signalGroupIfLeft(group, signalNumber)) {
    throw std::runtime_error("group " + std::to_string(group) + " is not of the run");
  }
}

bool TerminalSession::signalGroupIfLeft(pid_t group, int signalNumber) {
  const std::vector<pid_t> holders = holdersOf(impl_->lifelineInode);
  if (std::none_of(holders.begin(), holders.end(),
                   [group](pid_t holder) { return getpgid(holder) == group; })) {
    return false;
  }
  if (posix::signalGroup(group, signalNumber)) {
    return true;
  }
  // Its last member can end between the look and the signal.
  if (errno != ESRCH) {
    posix::fail("signalling group " + std::to_string(group));
  }
  return false;
}

void TerminalSession::hangUp() { impl_->master.reset(); }

bool TerminalSession::waitUntilEveryProcessHasEnded() {
  return impl_->waitUntilEveryProcessHasEnded(impl_->deadline());
}

}  // namespace demo_test
