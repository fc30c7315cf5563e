/*
 * Builds argument and environment lists for exec, forks children, runs the checked steps that turn
 * a child into its program, and reads back how it started and ended. The parent prepares strings
 * before the fork, so the child only follows ready pointers and makes system calls. A failing step
 * writes its number and errno to the report pipe and exits; the parent turns that message into
 * text and throws. Wait statuses are collected by one retrying loop and decoded separately.
 */
#include "harness/posix/Spawn.h"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction and kill are POSIX's
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "harness/Scratch.h"
#include "harness/posix/Descriptors.h"
#include "harness/posix/Platform.h"

// POSIX leaves the declaration to the program.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables,readability-redundant-declaration)
extern char** environ;

namespace demo_test::posix {
namespace {

// Indexed by the numeric value of Step, so the entries must stay in the enum's order. The
// assertion below compares only the sizes and cannot notice two swapped names.
constexpr std::array<const char*, 16> kStepNames = {
    "resetting signals",
    "turning core files off",
    "starting a session",
    "taking the terminal",
    "starting a process group",
    "taking the foreground",
    "redirecting standard input",
    "redirecting standard output",
    "redirecting standard error",
    "keeping the lifeline",
    "changing the working folder",
    "starting the job",
    "entering a mount namespace of its own",
    "making its mounts private",
    "binding the shell over /bin/sh",
    "exec",
};
static_assert(kStepNames.size() == static_cast<std::size_t>(Step::kExec) + 1,
              "every step has a name");

// The pointers lead into the strings' own buffers, so `texts` must not be changed, moved or
// destroyed while they are in use. The closing null is how exec finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// What a program is given as its argv: the name it was started by, then its arguments.
std::vector<std::string> argumentsOf(const Command& command) {
  std::vector<std::string> args{command.program};
  args.insert(args.end(), command.args.begin(), command.args.end());
  return args;
}

// Dispositions and the mask survive exec: the program must not inherit what this test runner, or
// the shell in front of it, ignores or blocks, such as SIGPIPE or SIGTTOU.
bool resetSignals() {
  sigset_t none;
  sigemptyset(&none);
  // Defaults go back before the mask is emptied, so a signal held back until then meets its
  // default action and not a handler copied from the parent.
  return setDisposition({SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGALRM, SIGTSTP,
                         SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2},
                        SIG_DFL) &&
         sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

// A program that aborts on purpose must not leave a core file behind.
bool noCoreFiles() {
  // The hard limit is zero as well as the soft one, so an unprivileged program cannot raise it
  // again.
  const rlimit noCore{0, 0};
  return setrlimit(RLIMIT_CORE, &noCore) == 0;
}

// Only a wait that found the child gives a status.
bool waitForEnd(pid_t pid, int* waitStatus) noexcept {
  pid_t waited = -1;
  // A signal caught by the caller can interrupt the wait with EINTR while the child still runs, so
  // that case waits again.
  do {
    waited = waitpid(pid, waitStatus, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == pid;
}

}  // namespace

// The strings reach their members before pointers to them are taken. This relies on the pointer
// vectors being declared last in the class, since members are initialized in declaration order.
ExecArgs::ExecArgs(std::string program, std::vector<std::string> args,
                   std::vector<std::string> environment)
    : program_(std::move(program)),
      args_(std::move(args)),
      environment_(std::move(environment)),
      argPointers_(pointersTo(args_)),
      environmentPointers_(pointersTo(environment_)) {}

ExecArgs::ExecArgs(const Command& command)
    : ExecArgs(resolve(command.program, command.path), argumentsOf(command),
               environmentFor(command)) {}

// The plan only borrows these pointers, so this object must outlive every use of the plan up to
// exec.
void ExecArgs::into(ExecPlan& plan) {
  plan.program = program_.c_str();
  plan.argv = argPointers_.data();
  plan.envp = environmentPointers_.data();
}

std::vector<std::string> environmentFor(const Command& command) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Comparing five characters takes in the equals sign: PATH=/usr/bin is dropped, while
    // PATHEXT=x is kept.
    if (command.path.empty() || std::strncmp(*entry, "PATH=", 5) != 0) {
      entries.emplace_back(*entry);
    }
  }
  if (!command.path.empty()) {
    entries.push_back("PATH=" + command.path);
  }
  entries.insert(entries.end(), command.environment.begin(), command.environment.end());
  return entries;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a name and a PATH, as `which` reads them
std::string resolve(const std::string& program, const std::string& path) {
  // A name with a slash is returned unchecked, so a missing file shows up only when exec fails.
  if (program.find('/') != std::string::npos) {
    return program;
  }
  const std::string searched = path.empty() ? parentPath() : path;
  std::string found = findOnPath(program, searched);
  if (found.empty()) {
    throw std::runtime_error(program + " is not on PATH " + searched);
  }
  return found;
}

pid_t forkChild() {
  const pid_t pid = fork();
  if (pid < 0) {
    fail("fork");
  }
  return pid;
}

void failInChild(int report, Step step) {
  // errno is copied before write() can change it. Both numbers go out in a single small write,
  // which a pipe delivers whole.
  const std::array<int, 2> message{static_cast<int>(step), errno};
  static_cast<void>(write(report, message.data(), sizeof message));
  // _exit skips the exit handlers and stdio buffers copied from the parent. The status also tells
  // the step: 120 for kSignals, 135 for kExec.
  _exit(120 + static_cast<int>(step));
}

bool redirect(int fd, int target) {
  if (fd < 0) {
    // EBADF means the target was already closed, which is the wanted result.
    return close(target) == 0 || errno == EBADF;
  }
  // Every descriptor of the plan lies above 2, so it is never the target itself.
  return dup2(fd, target) == target;
}

bool setDisposition(std::initializer_list<int> signalNumbers, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : signalNumbers) {
    if (sigaction(signalNumber, &action, nullptr) != 0) {
      return false;
    }
  }
  return true;
}

void execProgram(const ExecPlan& plan, int input, int output, int error) {
  if (!resetSignals()) {
    failInChild(plan.report, Step::kSignals);
  }
  if (!noCoreFiles()) {
    failInChild(plan.report, Step::kNoCore);
  }
  if (!redirect(input, STDIN_FILENO)) {
    failInChild(plan.report, Step::kInput);
  }
  if (!redirect(output, STDOUT_FILENO)) {
    failInChild(plan.report, Step::kOutput);
  }
  if (!redirect(error, STDERR_FILENO)) {
    failInChild(plan.report, Step::kError);
  }
  if (dup2(plan.lifeline, kLifelineFd) != kLifelineFd) {
    failInChild(plan.report, Step::kLifeline);
  }
  // This comes before exec, so a relative program path such as ./tool is looked up from the new
  // folder.
  if (plan.workingDir != nullptr && chdir(plan.workingDir) != 0) {
    failInChild(plan.report, Step::kWorkingDir);
  }
  if (plan.executable >= 0) {
    platform::execFromDescriptor(plan.executable, plan.argv, plan.envp);
  } else {
    execve(plan.program, plan.argv, plan.envp);
  }
  // Reached only when exec failed, because a successful exec does not return.
  failInChild(plan.report, Step::kExec);
}

void leadTerminalSession(const SessionLeader& leader, int report, std::initializer_list<int> kept) {
  // Closing a number that is not open fails harmlessly, so results are ignored. `report` has to be
  // among `kept` for the failures below to reach the parent.
  for (int fd = 3; fd < leader.descriptorLimit; ++fd) {
    if (std::find(kept.begin(), kept.end(), fd) == kept.end()) {
      static_cast<void>(close(fd));
    }
  }
  // Only a session leader without a controlling terminal can take one, so setsid must come first.
  if (setsid() < 0) {
    failInChild(report, Step::kSession);
  }
  if (ioctl(leader.terminal, TIOCSCTTY, 0) != 0) {
    failInChild(report, Step::kTerminal);
  }
}

std::string failedStep(int report) {
  std::array<int, 2> message{};
  ssize_t got = 0;
  do {
    // Blocks until a message arrives or every writing end is closed, so the parent must have
    // closed its own copy, or a successful start would hang here.
    got = read(report, message.data(), sizeof message);
  } while (got < 0 && errno == EINTR);
  if (got == 0) {
    return "";
  }
  // For example, {10, ENOENT} reads "changing the working folder: No such file or directory". A
  // negative number becomes huge in the cast and falls back to "setting up".
  const auto step = static_cast<std::size_t>(message[0]);
  return std::string(step < kStepNames.size() ? kStepNames.at(step) : "setting up") + ": " +
         std::strerror(message[1]);
}

void checkStarted(int report, const std::string& program) {
  const std::string failed = failedStep(report);
  if (!failed.empty()) {
    throw std::runtime_error("starting " + program + ": " + failed);
  }
}

void failStillRunning(const Command& command, bool programEnded) {
  // The cast drops fractions, so a patience of 1500 ms would be reported as 1 s.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(command.patience).count();
  throw std::runtime_error(
      programEnded ? command.program + " ended, but a process it started still runs after " +
                         std::to_string(seconds) + " s"
                   : command.program + " did not end within " + std::to_string(seconds) + " s");
}

// Exit code 3 gives exited, status 3 and signal 0; death by SIGKILL gives not exited, status -1
// and signal 9.
Ending endingOf(int waitStatus) {
  Ending ending;
  ending.exited = WIFEXITED(waitStatus);
  ending.status = ending.exited ? WEXITSTATUS(waitStatus) : -1;
  ending.signalNumber = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  return ending;
}

bool reapQuietly(pid_t pid) noexcept { return waitForEnd(pid, nullptr); }

int reap(pid_t pid) {
  int waitStatus = 0;
  if (!waitForEnd(pid, &waitStatus)) {
    fail("waiting for process " + std::to_string(pid));
  }
  return waitStatus;
}

bool signalProcess(pid_t process, int signalNumber) noexcept {
  if (process <= 0) {
    errno = EINVAL;
    return false;
  }
  return kill(process, signalNumber) == 0;
}

bool signalGroup(pid_t group, int signalNumber) noexcept {
  if (group <= 0) {
    errno = EINVAL;
    return false;
  }
  return kill(-group, signalNumber) == 0;
}

}  // namespace demo_test::posix
