// The POSIX backend. A child on pipes is the program itself, in a process group of its own. A
// child on a terminal is a small job-control shell, the terminal's session leader, which runs the
// program as its foreground job, as an interactive shell does at a prompt.
//
// Either way the harness never signals a process id that may have been reused: the process whose
// id names the group (the program on pipes, the job on a terminal) is left unreaped until the
// end, so its group cannot vanish, and the job-control shell, our own child, is reaped last.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX's, not C++'s
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): posix_openpt and ptsname
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>  // unshare: a mount namespace is Linux's
#include <sys/mount.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness/ChildProcess.h"
#include "harness/Scratch.h"
#include "harness/TerminalJob.h"
#include "harness/TerminalSession.h"

// POSIX leaves the declaration to the program.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables,readability-redundant-declaration)
extern char** environ;

namespace demo_test {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Owns one file descriptor and closes it when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) {
      static_cast<void>(close(fd_));
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

// Where every process of a run keeps the lifeline: high up, where a script's own redirections,
// such as `exec 3<&0`, do not reach it. No descriptor of the harness takes it.
constexpr int kLifelineFd = 199;

// Every descriptor the harness makes is close-on-exec and above the standard three, so that the
// child's redirections can never overwrite one another, even when this process was started with
// 0, 1 or 2 closed.
UniqueFd aboveStdio(UniqueFd fd, const std::string& what) {
  UniqueFd moved(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
  if (moved.get() == kLifelineFd) {
    moved = UniqueFd(fcntl(moved.get(), F_DUPFD_CLOEXEC, kLifelineFd + 1));
  }
  if (!moved) {
    fail(what);
  }
  return moved;
}

UniqueFd owned(int fd, const std::string& what) {
  if (fd < 0) {
    fail(what);
  }
  return aboveStdio(UniqueFd(fd), what);
}

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Pipe makePipe() {
  std::array<int, 2> ends{};
  if (pipe(ends.data()) != 0) {
    fail("pipe");
  }
  UniqueFd read(ends[0]);
  UniqueFd write(ends[1]);
  return {aboveStdio(std::move(read), "pipe"), aboveStdio(std::move(write), "pipe")};
}

UniqueFd openFile(const char* path, int flags) {
  return owned(open(path, flags | O_CLOEXEC), std::string("open ") + path);
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The parent's environment, with PATH replaced unless path is empty and the extra entries added,
// so that sanitizer settings still reach the child.
std::vector<std::string> environmentFor(const Launch& launch) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (launch.path.empty() || std::strncmp(*entry, "PATH=", 5) != 0) {
      entries.emplace_back(*entry);
    }
  }
  if (!launch.path.empty()) {
    entries.push_back("PATH=" + launch.path);
  }
  entries.insert(entries.end(), launch.environment.begin(), launch.environment.end());
  return entries;
}

// A bare name is looked up in the child's PATH, as a shell would.
std::string resolve(const Launch& launch) {
  if (launch.program.find('/') != std::string::npos) {
    return launch.program;
  }
  const std::string path = launch.path.empty() ? parentPath() : launch.path;
  std::string found = findOnPath(launch.program, path);
  if (found.empty()) {
    throw std::runtime_error(launch.program + " is not on PATH " + path);
  }
  return found;
}

// Appends what is there to read. False at the end of the input, or when the other side of a
// terminal has gone.
bool readSome(int from, std::string& into) {
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = read(from, chunk.data(), chunk.size());
    if (got > 0) {
      into.append(chunk.data(), static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0 || errno != EINTR) {
      return false;
    }
  }
}

void writeAll(int to, const void* bytes, std::size_t size) {
  const auto* from = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(to, from + done, size - done);
    if (wrote < 0 && errno != EINTR) {
      fail("write to the child");
    }
    done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
  }
}

void writeAll(int to, const std::string& bytes) { writeAll(to, bytes.data(), bytes.size()); }

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits until one of the descriptors has something to read, or has ended. False at the deadline.
bool awaitAny(std::vector<pollfd>& fds, Clock::time_point deadline) {
  for (;;) {
    for (pollfd& fd : fds) {
      fd.revents = 0;
    }
    const int ready = poll(fds.data(), fds.size(), millisecondsUntil(deadline));
    if (ready > 0) {
      return true;
    }
    if (ready == 0) {
      return false;
    }
    if (errno != EINTR) {
      fail("poll");
    }
  }
}

// Reads from `from` into `text` until `seen` holds for it. False if the input ends, or the
// deadline passes, first.
bool readUntil(int from, std::string& text, const std::function<bool(const std::string&)>& seen,
               Clock::time_point deadline) {
  while (!seen(text)) {
    std::vector<pollfd> fds{{from, POLLIN, 0}};
    if (!awaitAny(fds, deadline) || !readSome(from, text)) {
      return false;
    }
  }
  return true;
}

bool sameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The steps between fork and exec. A step that fails reports itself and errno through a pipe
// that exec closes, so an empty pipe means the program is running.
enum class Step : int {
  kSignals,
  kNoCore,
  kSession,
  kTerminal,
  kProcessGroup,
  kForeground,
  kInput,
  kOutput,
  kError,
  kLifeline,
  kWorkingDir,
  kFork,
  kMountNamespace,
  kBinSh,
  kExec,
};
constexpr std::array<const char*, 15> kStepNames = {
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
    "binding the shell over /bin/sh",
    "exec",
};
static_assert(kStepNames.size() == static_cast<std::size_t>(Step::kExec) + 1,
              "every step has a name");

// What the shell on a terminal tells the harness, and what the harness tells it.
struct Event {
  enum Kind : int { kStarted, kStopped, kExited, kKilled } kind;
  int value;  // the job's process id, the stopping signal, the exit status, or the ending signal
};
constexpr char kContinue = 'c';

// How a program ended, as a wait status tells it or as the job-control shell reports it.
struct Ending {
  bool exited = false;
  int status = -1;       // when it exited
  int signalNumber = 0;  // when a signal ended it
};

Ending endingOf(int waitStatus) {
  Ending ending;
  ending.exited = WIFEXITED(waitStatus);
  ending.status = ending.exited ? WEXITSTATUS(waitStatus) : -1;
  ending.signalNumber = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  return ending;
}

// What a child does between fork and exec: only async-signal-safe calls, each one checked.
struct ChildPlan {
  int input = -1;     // descriptor for 0, or -1 to close it
  int output = -1;    // for 1
  int error = -1;     // for 2
  int lifeline = -1;  // kept open across exec by every process of the run
  int report = -1;
  int terminal = -1;  // on a terminal: the shell's controlling terminal, the job's 0, 1 and 2
  int events = -1;    // the shell's ends of its two pipes to the harness
  int control = -1;
  // How far up a shell that does not exec closes what it inherited: the test runner's
  // descriptors, and the harness's own ends of its pipes (while it held the writing end of its
  // control pipe, it would never see that pipe end).
  int descriptorLimit = 0;
  bool lineEditing = false;
  const char* workingDir = nullptr;
  int executable = -1;          // when set, the program is started from this descriptor
  const char* binSh = nullptr;  // a session's own /bin/sh, and the file it is bound over
  const char* binShTarget = nullptr;
  const char* program = nullptr;
  char** argv = nullptr;
  char** envp = nullptr;
};

[[noreturn]] void failInChild(int report, Step step) {
  const std::array<int, 2> message{static_cast<int>(step), errno};
  static_cast<void>(write(report, message.data(), sizeof message));
  _exit(120 + static_cast<int>(step));
}

bool redirect(int fd, int target) {
  if (fd < 0) {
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

// Dispositions and the mask survive exec: the program must not inherit what this test runner, or
// the shell in front of it, ignores or blocks, such as SIGPIPE or SIGTTOU.
bool resetSignals() {
  sigset_t none;
  sigemptyset(&none);
  return setDisposition({SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGALRM, SIGTSTP,
                         SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2},
                        SIG_DFL) &&
         sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

// The last steps of every program's start: its standard streams, the lifeline, its folder, exec.
[[noreturn]] void execProgram(const ChildPlan& plan, int input, int output, int error) {
  if (!resetSignals()) {
    failInChild(plan.report, Step::kSignals);
  }
  // A program that aborts on purpose must not leave a core file behind.
  const rlimit noCore{0, 0};
  if (setrlimit(RLIMIT_CORE, &noCore) != 0) {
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
  if (plan.workingDir != nullptr && chdir(plan.workingDir) != 0) {
    failInChild(plan.report, Step::kWorkingDir);
  }
  if (plan.executable >= 0) {
    fexecve(plan.executable, plan.argv, plan.envp);
  } else {
    execve(plan.program, plan.argv, plan.envp);
  }
  failInChild(plan.report, Step::kExec);
}

// On pipes: the program in a group of its own, so that a signal to the group reaches every
// process it starts.
[[noreturn]] void becomeProgram(const ChildPlan& plan) {
  if (setpgid(0, 0) != 0) {
    failInChild(plan.report, Step::kProcessGroup);
  }
  execProgram(plan, plan.input, plan.output, plan.error);
}

void sendEvent(int events, Event::Kind kind, int value) {
  const Event event{kind, value};
  static_cast<void>(write(events, &event, sizeof event));
}

// The mode in which the line editor of bash or zsh reads: key by key, without echo.
termios lineEditorMode(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// What such a shell does once a job has ended, as bash does: after a job that a signal ended it
// puts back the mode it had before the job, and after one that exited it keeps the mode the job
// left; either in the form its line editor reads in. Then it shows its prompt.
void takeTerminalForLineEditing(const termios& before, bool jobExited) {
  termios mode = before;
  if (jobExited) {
    static_cast<void>(tcgetattr(STDIN_FILENO, &mode));
  }
  mode = lineEditorMode(mode);
  static_cast<void>(tcsetattr(STDIN_FILENO, TCSADRAIN, &mode));
  static_cast<void>(write(STDOUT_FILENO, kShellPrompt, std::strlen(kShellPrompt)));
}

// A shell keeps every descriptor it inherits: it must not hold the test runner's. Then it starts
// a session, with the terminal as its controlling one.
void leadTerminalSession(const ChildPlan& plan, std::initializer_list<int> kept) {
  for (int fd = 3; fd < plan.descriptorLimit; ++fd) {
    if (std::find(kept.begin(), kept.end(), fd) == kept.end()) {
      static_cast<void>(close(fd));
    }
  }
  if (setsid() < 0) {
    failInChild(plan.report, Step::kSession);
  }
  if (ioctl(plan.terminal, TIOCSCTTY, 0) != 0) {
    failInChild(plan.report, Step::kTerminal);
  }
}

// A real interactive shell as the terminal's session leader, in a mount namespace of its own when
// it has a /bin/sh of its own. The shell itself was opened before, so a /bin/sh bound over its
// file does not replace it.
[[noreturn]] void becomeSessionShell(const ChildPlan& plan) {
  leadTerminalSession(plan, {plan.terminal, plan.lifeline, plan.report, plan.executable});
  if (plan.binSh != nullptr) {
#ifdef __linux__
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      failInChild(plan.report, Step::kMountNamespace);
    }
    if (mount(plan.binSh, plan.binShTarget, nullptr, MS_BIND, nullptr) != 0) {
      failInChild(plan.report, Step::kBinSh);
    }
#else
    failInChild(plan.report, Step::kMountNamespace);
#endif
  }
  execProgram(plan, plan.terminal, plan.terminal, plan.terminal);
}

// Starts the program as the job, in a process group of its own in the foreground.
pid_t startJob(const ChildPlan& plan) {
  const pid_t job = fork();
  if (job < 0) {
    failInChild(plan.report, Step::kFork);
  }
  if (job == 0) {
    // The job takes its group and the foreground itself too, so that neither waits for the other.
    if (setpgid(0, 0) != 0) {
      failInChild(plan.report, Step::kProcessGroup);
    }
    if (tcsetpgrp(STDIN_FILENO, getpid()) != 0) {
      failInChild(plan.report, Step::kForeground);
    }
    execProgram(plan, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
  }
  static_cast<void>(setpgid(job, job));
  static_cast<void>(tcsetpgrp(STDIN_FILENO, job));
  // Only the job's processes hold these now: the harness sees exec and their end through them.
  static_cast<void>(close(plan.lifeline));
  static_cast<void>(close(plan.report));
  sendEvent(plan.events, Event::kStarted, job);
  return job;
}

// Takes the terminal back at each stop and at the end, and tells the harness; continues a stopped
// job when told. The ended job is left unreaped.
void reportJobUntilItEnds(const ChildPlan& plan, pid_t job, const termios& shellMode) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(job), &info, WEXITED | WSTOPPED | WNOWAIT) != 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    static_cast<void>(tcsetpgrp(STDIN_FILENO, getpgrp()));
    if (info.si_code != CLD_STOPPED) {
      const bool exited = info.si_code == CLD_EXITED;
      if (plan.lineEditing) {
        takeTerminalForLineEditing(shellMode, exited);
      }
      sendEvent(plan.events, exited ? Event::kExited : Event::kKilled, info.si_status);
      return;
    }
    // Taken once, so that the next wait sees the job's next change.
    siginfo_t taken{};
    static_cast<void>(waitid(P_PID, static_cast<id_t>(job), &taken, WSTOPPED));
    sendEvent(plan.events, Event::kStopped, info.si_status);
    char command = 0;
    if (read(plan.control, &command, 1) != 1 || command != kContinue) {
      return;
    }
    static_cast<void>(tcsetpgrp(STDIN_FILENO, job));
    static_cast<void>(kill(-job, SIGCONT));
  }
}

// Once the harness has read what it needs, ends what is left of the job, and then itself. Until
// the job is reaped its group cannot be reused, so this reaches only what is left of the job.
[[noreturn]] void letGoOfJob(const ChildPlan& plan, pid_t job) {
  char ignored = 0;
  while (read(plan.control, &ignored, 1) > 0) {
  }
  static_cast<void>(kill(-job, SIGKILL));
  while (waitpid(job, nullptr, 0) < 0 && errno == EINTR) {
  }
  _exit(0);
}

// On a terminal: a job-control shell, reduced to what matters here. Like an interactive shell it
// leads the terminal's session, ignores the signals meant for its jobs, and runs the program as a
// job in a process group of its own in the foreground; when the job stops or ends, it takes the
// terminal back. It tells the harness each of those events, continues a stopped job when told,
// and leaves an ended job unreaped until the harness lets go of it, when it ends whatever is left
// of the job's group.
[[noreturn]] void becomeJobShell(const ChildPlan& plan) {
  leadTerminalSession(plan, {plan.terminal, plan.events, plan.control, plan.lifeline, plan.report});
  if (!setDisposition({SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU}, SIG_IGN) ||
      !setDisposition({SIGCHLD}, SIG_DFL)) {
    failInChild(plan.report, Step::kSignals);
  }
  if (!redirect(plan.terminal, STDIN_FILENO) || !redirect(plan.terminal, STDOUT_FILENO) ||
      !redirect(plan.terminal, STDERR_FILENO)) {
    failInChild(plan.report, Step::kInput);
  }
  termios shellMode{};
  static_cast<void>(tcgetattr(STDIN_FILENO, &shellMode));
  const pid_t job = startJob(plan);
  reportJobUntilItEnds(plan, job, shellMode);
  letGoOfJob(plan, job);
}

// Throws if the child failed before it could exec the program.
void checkStarted(int report, const std::string& program) {
  std::array<int, 2> message{};
  ssize_t got = 0;
  do {
    got = read(report, message.data(), sizeof message);
  } while (got < 0 && errno == EINTR);
  if (got == 0) {
    return;
  }
  errno = message[1];
  const auto step = static_cast<std::size_t>(message[0]);
  fail("starting " + program + ": " +
       (step < kStepNames.size() ? kStepNames.at(step) : "setting up"));
}

// Marks the end of what has gone through one side of the terminal; see Impl::readTerminalRest.
constexpr const char* kSentinel = "--end-of-terminal-data-7f3a--";

}  // namespace

struct Child::Impl {
  Launch launch;
  bool onTerminal = false;
  bool lineEditing = false;  // on a terminal: whether its shell sets a line editor's mode
  pid_t pid = -1;            // the child: the program on pipes, the job-control shell on a terminal
  pid_t job = -1;            // the program's process group
  bool reaped = false;
  Ending ending;  // the program's, once it has ended
  bool jobEnded = false;
  bool statusKnown = false;  // on a terminal: whether the shell told how the job ended
  int stopSignal = 0;        // set while the job is stopped
  UniqueFd input;            // the parent's end of the child's standard input
  UniqueFd output;           // standard output, or the terminal's master side
  UniqueFd error;            // standard error
  UniqueFd lifeline;         // ends when every process of the run has ended
  UniqueFd events;           // on a terminal: what the job-control shell tells
  UniqueFd control;          // on a terminal: what it is told
  UniqueFd terminal;         // the terminal's own side, held so that its state outlives the child
  termios modeBefore{};
  std::string out;
  std::string err;

  Impl(Launch what, bool terminalJob, bool withLineEditing)
      : launch(std::move(what)), onTerminal(terminalJob), lineEditing(withLineEditing) {
    // A child that stops reading must not end the test runner with SIGPIPE; the child itself
    // gets the default back.
    static_cast<void>(signal(SIGPIPE, SIG_IGN));

    const std::string program = resolve(launch);
    std::vector<std::string> argvTexts{launch.program};
    argvTexts.insert(argvTexts.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<std::string> envTexts = environmentFor(launch);
    std::vector<char*> envp = pointersTo(envTexts);

    ChildPlan plan;
    // Ends the child keeps; the parent closes them once the child has its own copies.
    std::vector<UniqueFd> childEnds;
    const auto keep = [&childEnds](UniqueFd fd) {
      childEnds.push_back(std::move(fd));
      return childEnds.back().get();
    };
    // Every process of the run inherits the lifeline, so its end shows when they are all gone,
    // also those that hold none of the standard streams.
    Pipe life = makePipe();
    plan.lifeline = keep(std::move(life.write));
    lifeline = std::move(life.read);
    if (onTerminal) {
      openTerminal();
      plan.terminal = terminal.get();
      Pipe told = makePipe();
      Pipe telling = makePipe();
      plan.events = keep(std::move(told.write));
      events = std::move(told.read);
      plan.control = keep(std::move(telling.read));
      control = std::move(telling.write);
    } else {
      planStreams(plan, keep);
    }
    Pipe report = makePipe();
    plan.report = report.write.get();
    plan.workingDir = launch.workingDir.empty() ? nullptr : launch.workingDir.c_str();
    // A test runner opens few descriptors, so a limit beyond this is never reached.
    const long openMax = sysconf(_SC_OPEN_MAX);
    plan.descriptorLimit = static_cast<int>(openMax > 0 ? std::min(openMax, 65'536L) : 1'024L);
    plan.lineEditing = lineEditing;
    plan.program = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();

    pid = fork();
    if (pid < 0) {
      fail("fork");
    }
    if (pid == 0) {
      if (onTerminal) {
        becomeJobShell(plan);
      }
      becomeProgram(plan);
    }
    job = pid;
    childEnds.clear();
    report.write.reset();
    try {
      if (onTerminal) {
        awaitJob();
      }
      checkStarted(report.read.get(), launch.program);
    } catch (...) {
      endEverything();
      throw;
    }
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;

  ~Impl() { endEverything(); }

  // Whatever may still run is ended, unless every process of the run is known to be gone.
  void endEverything() noexcept {
    if (pid <= 0 || reaped) {
      return;
    }
    if (!everyProcessEnded()) {
      static_cast<void>(kill(-job, SIGKILL));
      static_cast<void>(kill(-pid, SIGKILL));
    }
    control.reset();
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  }

  template <typename Keep>
  void planStreams(ChildPlan& plan, const Keep& keep) {
    switch (launch.input) {
      case Input::kEmpty:
        plan.input = keep(openFile("/dev/null", O_RDONLY));
        break;
      case Input::kClosed:
        break;
      case Input::kPipe: {
        Pipe in = makePipe();
        plan.input = keep(std::move(in.read));
        input = std::move(in.write);
        break;
      }
    }
    switch (launch.output) {
      case Output::kCaptured: {
        Pipe outPipe = makePipe();
        plan.output = keep(std::move(outPipe.write));
        output = std::move(outPipe.read);
        break;
      }
      case Output::kClosed:
        break;
      case Output::kFull:
        plan.output = keep(openFile("/dev/full", O_WRONLY));
        break;
    }
    Pipe errPipe = makePipe();
    plan.error = keep(std::move(errPipe.write));
    error = std::move(errPipe.read);
  }

  void openTerminal() {
    UniqueFd master = owned(posix_openpt(O_RDWR | O_NOCTTY), "posix_openpt");
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
      fail("grantpt");
    }
    const char* name = ptsname(master.get());
    if (name == nullptr) {
      fail("ptsname");
    }
    terminal = openFile(name, O_RDWR | O_NOCTTY);
    if (tcgetattr(terminal.get(), &modeBefore) != 0) {
      fail("tcgetattr");
    }
    output = std::move(master);
  }

  // The job-control shell's first word is the job it started, or nothing if it failed first.
  void awaitJob() {
    Event event{};
    if (read(events.get(), &event, sizeof event) == sizeof event && event.kind == Event::kStarted) {
      job = event.value;
    }
  }

  [[nodiscard]] bool programEnded() const {
    if (reaped || jobEnded) {
      return true;
    }
    if (onTerminal) {
      return false;
    }
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
  }

  // Whether the harness knows that no process of the run is left: the lifeline and every pipe
  // are at their end, and the program has ended.
  [[nodiscard]] bool everyProcessEnded() const {
    return !lifeline && !error && (onTerminal || !output) && programEnded();
  }

  // Reads what is there from every descriptor still open, waiting until something comes. False
  // at the deadline. A descriptor at its end is closed.
  bool pumpPipes(Clock::time_point deadline) {
    std::vector<pollfd> fds;
    for (const UniqueFd* fd : {&output, &error, &lifeline, &events}) {
      if (*fd) {
        fds.push_back({fd->get(), POLLIN, 0});
      }
    }
    if (fds.empty()) {
      return true;
    }
    if (!awaitAny(fds, deadline)) {
      return false;
    }
    for (const pollfd& ready : fds) {
      if (ready.revents != 0) {
        readFrom(ready.fd);
      }
    }
    return true;
  }

  void readFrom(int fd) {
    if (fd == events.get()) {
      readEvent();
      return;
    }
    // What comes through the lifeline only shows that it is still open.
    std::string ignored;
    UniqueFd* from = &lifeline;
    std::string* into = &ignored;
    if (fd == output.get()) {
      from = &output;
      into = &out;
    } else if (fd == error.get()) {
      from = &error;
      into = &err;
    }
    if (!readSome(fd, *into)) {
      from->reset();
    }
  }

  void readEvent() {
    Event event{};
    if (read(events.get(), &event, sizeof event) != sizeof event) {
      events.reset();
      jobEnded = true;
      return;
    }
    if (event.kind == Event::kStopped) {
      stopSignal = event.value;
    } else if (event.kind == Event::kExited || event.kind == Event::kKilled) {
      jobEnded = true;
      statusKnown = true;
      ending = {};
      if (event.kind == Event::kExited) {
        ending.exited = true;
        ending.status = event.value;
      } else {
        ending.signalNumber = event.value;
      }
    }
  }

  // Reads everything until every process of the run has ended; throws, naming what still runs,
  // at the deadline.
  void pumpUntilEveryProcessHasEnded(Clock::time_point deadline) {
    while (!everyProcessEnded()) {
      if (onTerminal && stopSignal != 0) {
        return;  // the caller decides what a stopped job means
      }
      if (!onTerminal && !lifeline && !error && !output) {
        // Only the program's own end is left to see, and it holds no descriptor any more.
        if (Clock::now() >= deadline) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (!pumpPipes(deadline)) {
        break;
      }
    }
    if (everyProcessEnded() || (onTerminal && stopSignal != 0)) {
      return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(launch.patience).count();
    throw std::runtime_error(
        programEnded() ? launch.program + " ended, but a process it started still runs after " +
                             std::to_string(seconds) + " s"
                       : launch.program + " did not end within " + std::to_string(seconds) + " s");
  }

  [[nodiscard]] Clock::time_point deadline() const { return Clock::now() + launch.patience; }

  bool waitUntil(const std::function<bool(const std::string&)>& seen) {
    const auto until = deadline();
    while (!seen(out)) {
      const bool outputGone = !output || (onTerminal && jobEnded && !lifeline);
      if (outputGone || !pumpPipes(until)) {
        return seen(out);
      }
    }
    return true;
  }

  bool waitUntilStopped() {
    const auto until = deadline();
    while (stopSignal == 0) {
      if (!events || jobEnded || !pumpPipes(until)) {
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
    writeAll(control.get(), &kContinue, 1);
  }

  // A TerminalOutcome for a run on a terminal, an Outcome for one on pipes.
  template <typename Result>
  Result finish() {
    Result outcome;
    input.reset();
    pumpUntilEveryProcessHasEnded(deadline());
    if constexpr (std::is_same_v<Result, TerminalOutcome>) {
      outcome.stopSignal = stopSignal;
      if (stopSignal == 0) {
        if (!statusKnown) {
          throw std::runtime_error("the job-control shell ended before it told how " +
                                   launch.program + " ended");
        }
        checkTerminal(outcome);
      }
      release();
    } else {
      int waitStatus = 0;
      while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
      }
      reaped = true;
      ending = endingOf(waitStatus);
    }
    outcome.out = out;
    outcome.err = err;
    const bool ended = stopSignal == 0;
    outcome.exited = ended && ending.exited;
    outcome.status = outcome.exited ? ending.status : -1;
    outcome.signalNumber = ended ? ending.signalNumber : 0;
    return outcome;
  }

  // Lets the job-control shell go: it ends whatever is left of the job, and then itself.
  void release() {
    control.reset();
    const auto until = deadline();
    while (events && pumpPipes(until)) {
    }
    if (events) {
      static_cast<void>(kill(-job, SIGKILL));
      static_cast<void>(kill(pid, SIGKILL));
    }
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  }

  // The terminal outlives the run, because this process holds its own side. Once every process
  // of the run has ended, while the shell still leads the session, its mode is compared with the
  // one from before, and what is still in flight either way is read.
  void checkTerminal(TerminalOutcome& outcome) {
    const termios modeAfter = terminalMode();
    outcome.terminalModeKept =
        sameMode(lineEditing ? lineEditorMode(modeBefore) : modeBefore, modeAfter);
    readTerminalRest(modeAfter, outcome);
  }

  // Both directions of a terminal pass through kernel queues, so a sentinel sent each way marks
  // where the bytes still in flight end: typed bytes before it were never read, and shown bytes
  // before it are the rest of the output.
  void readTerminalRest(termios mode, TerminalOutcome& outcome) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(terminal.get(), TCSANOW, &mode) != 0) {
      fail("tcsetattr");
    }
    const auto until = deadline();
    writeAll(output.get(), kSentinel);
    outcome.unreadInput = readUntilSentinel(terminal.get(), until);
    writeAll(terminal.get(), kSentinel);
    out += readUntilSentinel(output.get(), until);
  }

  static std::string readUntilSentinel(int from, Clock::time_point deadline) {
    std::string text;
    const auto seen = [](const std::string& so) { return so.find(kSentinel) != std::string::npos; };
    if (!readUntil(from, text, seen, deadline)) {
      throw std::runtime_error("the terminal lost what went through it");
    }
    return text.substr(0, text.find(kSentinel));
  }

  // On a terminal, what the shell has said and not yet been read, taken without waiting.
  void takeEventsThatWait() {
    while (events) {
      std::vector<pollfd> ready{{events.get(), POLLIN, 0}};
      if (poll(ready.data(), 1, 0) <= 0) {
        return;
      }
      readEvent();
    }
  }

  void resetTerminalMode() {
    if (tcsetattr(terminal.get(), TCSANOW, &modeBefore) != 0) {
      fail("tcsetattr");
    }
  }

  [[nodiscard]] termios terminalMode() const {
    termios mode{};
    if (tcgetattr(terminal.get(), &mode) != 0) {
      fail("tcgetattr");
    }
    return mode;
  }

  // A call that only a job still held can answer.
  void requireJob() const {
    if (reaped) {
      throw std::logic_error("the job has been let go");
    }
  }

  bool waitUntilTerminalModeChanges() {
    const auto until = deadline();
    for (;;) {
      if (!sameMode(modeBefore, terminalMode())) {
        return true;
      }
      if (Clock::now() >= until) {
        return false;
      }
      // A mode change sends nothing to read, so this only keeps the output flowing meanwhile.
      static_cast<void>(pumpPipes(std::min(until, Clock::now() + std::chrono::milliseconds(2))));
    }
  }
};

Child::Child(const Launch& launch) : impl_(std::make_unique<Impl>(launch, false, false)) {}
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
  writeAll(impl_->input.get(), bytes);
}

Outcome Child::finish() { return impl_->finish<Outcome>(); }

Outcome run(const Launch& launch) { return Child(launch).finish(); }

namespace {

// What the run starts, without pipes: on a terminal the harness has no input or output of its own.
Launch withoutPipes(const TerminalLaunch& launch) {
  Launch asLaunch;
  static_cast<Command&>(asLaunch) = static_cast<const Command&>(launch);
  return asLaunch;
}

}  // namespace

TerminalJob::TerminalJob(const TerminalLaunch& launch)
    : impl_(std::make_unique<Child::Impl>(withoutPipes(launch), true, launch.lineEditing)) {}
TerminalJob::~TerminalJob() = default;

bool TerminalJob::waitUntil(const std::function<bool(const std::string&)>& seen) {
  return impl_->waitUntil(seen);
}
std::string TerminalJob::output() const { return impl_->out; }

bool TerminalJob::running() const {
  impl_->takeEventsThatWait();
  return !impl_->programEnded();
}

void TerminalJob::type(const std::string& bytes) { writeAll(impl_->output.get(), bytes); }

// The job's leader is never reaped before the harness lets go, so its group is the run's.
void TerminalJob::signalJob(int signalNumber) {
  impl_->requireJob();
  if (kill(-impl_->job, signalNumber) != 0) {
    fail("kill");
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
  if (kill(processId, signalNumber) != 0) {
    fail("kill");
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

TerminalOutcome TerminalJob::finish() { return impl_->finish<TerminalOutcome>(); }

TerminalOutcome runOnTerminal(const TerminalLaunch& launch) { return TerminalJob(launch).finish(); }

bool underWine() { return false; }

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

// The inode of a pipe, by which /proc names it.
std::string pipeName(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    fail("fstat");
  }
  return "pipe:[" + std::to_string(info.st_ino) + "]";
}

// Every process that holds the lifeline where every process of a run keeps it.
std::vector<pid_t> holdersOf(const std::string& lifeline) {
  std::vector<pid_t> holders;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::error_code unreadable;
    const auto held = std::filesystem::read_symlink(
        entry.path() / "fd" / std::to_string(kLifelineFd), unreadable);
    if (!unreadable && held == lifeline) {
      holders.push_back(std::stoi(name));
    }
  }
  return holders;
}

}  // namespace

struct TerminalSession::Impl {
  SessionLaunch launch;
  pid_t shell = -1;
  bool reaped = false;
  UniqueFd master;
  UniqueFd lifeline;
  std::string lifelineName;
  std::string out;

  explicit Impl(SessionLaunch what) : launch(std::move(what)) {
    static_cast<void>(signal(SIGPIPE, SIG_IGN));
    if (launch.shell.empty()) {
      throw std::logic_error("no shell to start");
    }
    Launch onTestRunnersPath;
    onTestRunnersPath.program = launch.shell.front();
    const std::string program = resolve(onTestRunnersPath);
    UniqueFd executable = openFile(program.c_str(), O_RDONLY);
    std::vector<std::string> argvTexts = launch.shell;
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<std::string> envTexts = sessionEnvironment(launch);
    std::vector<char*> envp = pointersTo(envTexts);
    std::string binShTarget;
    if (!launch.binSh.empty()) {
      const std::unique_ptr<char, decltype(&std::free)> target(realpath("/bin/sh", nullptr),
                                                               &std::free);
      if (!target) {
        fail("realpath /bin/sh");
      }
      binShTarget = target.get();
    }

    master = owned(posix_openpt(O_RDWR | O_NOCTTY), "posix_openpt");
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
      fail("grantpt");
    }
    const char* name = ptsname(master.get());
    if (name == nullptr) {
      fail("ptsname");
    }
    // Held until the shell has its own, so that the terminal is never without a side.
    UniqueFd terminal = openFile(name, O_RDWR | O_NOCTTY);
    const winsize size{24, 80, 0, 0};
    if (ioctl(master.get(), TIOCSWINSZ, &size) != 0) {
      fail("TIOCSWINSZ");
    }
    Pipe life = makePipe();
    lifelineName = pipeName(life.read.get());
    Pipe report = makePipe();

    ChildPlan plan;
    plan.terminal = terminal.get();
    plan.lifeline = life.write.get();
    plan.report = report.write.get();
    plan.executable = executable.get();
    plan.binSh = launch.binSh.empty() ? nullptr : launch.binSh.c_str();
    plan.binShTarget = binShTarget.c_str();
    plan.workingDir = launch.home.empty() ? nullptr : launch.home.c_str();
    const long openMax = sysconf(_SC_OPEN_MAX);
    plan.descriptorLimit = static_cast<int>(openMax > 0 ? std::min(openMax, 65'536L) : 1'024L);
    plan.program = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();

    shell = fork();
    if (shell < 0) {
      fail("fork");
    }
    if (shell == 0) {
      becomeSessionShell(plan);
    }
    life.write.reset();
    report.write.reset();
    lifeline = std::move(life.read);
    try {
      checkStarted(report.read.get(), program);
    } catch (...) {
      endEverything();
      throw;
    }
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;

  ~Impl() { endEverything(); }

  [[nodiscard]] Clock::time_point deadline() const { return Clock::now() + launch.patience; }

  // Reads what the terminal shows and whether the lifeline has ended, waiting until one comes.
  // False at the deadline.
  bool pump(Clock::time_point until) {
    std::vector<pollfd> fds;
    for (const UniqueFd* fd : {&master, &lifeline}) {
      if (*fd) {
        fds.push_back({fd->get(), POLLIN, 0});
      }
    }
    if (fds.empty() || !awaitAny(fds, until)) {
      return false;
    }
    for (const pollfd& ready : fds) {
      if (ready.revents == 0) {
        continue;
      }
      std::string ignored;
      UniqueFd& from = ready.fd == master.get() ? master : lifeline;
      if (!readSome(from.get(), &from == &master ? out : ignored)) {
        from.reset();
      }
    }
    return true;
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
    const std::vector<pid_t> holders = holdersOf(lifelineName);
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
        for (const pid_t holder : holdersOf(lifelineName)) {
          static_cast<void>(kill(holder, SIGKILL));
        }
        static_cast<void>(
            waitUntilEveryProcessHasEnded(Clock::now() + std::chrono::milliseconds(50)));
      }
    } catch (...) {
      static_cast<void>(kill(shell, SIGKILL));
    }
    master.reset();
    while (waitpid(shell, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  }
};

TerminalSession::TerminalSession(const SessionLaunch& launch)
    : impl_(std::make_unique<Impl>(launch)) {}
TerminalSession::~TerminalSession() = default;

bool TerminalSession::canReplaceBinSh() {
  static const bool can = [] {
#ifndef __linux__
    return false;
#endif
    const pid_t probe = fork();
    if (probe == 0) {
      _exit(unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    }
    int status = 0;
    while (probe > 0 && waitpid(probe, &status, 0) < 0 && errno == EINTR) {
    }
    return probe > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return can;
}

void TerminalSession::type(const std::string& bytes) {
  if (!impl_->master) {
    throw std::logic_error("the terminal has been hung up");
  }
  writeAll(impl_->master.get(), bytes);
}

bool TerminalSession::waitUntil(const std::function<bool(const std::string&)>& seen) {
  return impl_->waitUntil(seen);
}

const std::string& TerminalSession::output() const { return impl_->out; }

// Linux gives the mode and foreground group of a terminal through its other side as well.
termios TerminalSession::mode() const {
  termios mode{};
  if (!impl_->master || tcgetattr(impl_->master.get(), &mode) != 0) {
    fail("tcgetattr");
  }
  return mode;
}

pid_t TerminalSession::foregroundGroup() const {
  pid_t group = 0;
  if (!impl_->master || ioctl(impl_->master.get(), TIOCGPGRP, &group) != 0) {
    fail("TIOCGPGRP");
  }
  return group;
}

pid_t TerminalSession::shellProcess() const { return impl_->shell; }

std::vector<pid_t> TerminalSession::otherProcesses() const {
  std::vector<pid_t> others = holdersOf(impl_->lifelineName);
  others.erase(std::remove(others.begin(), others.end(), impl_->shell), others.end());
  return others;
}

void TerminalSession::signalProcess(pid_t process, int signalNumber) {
  if (!impl_->ofTheRun(process)) {
    throw std::runtime_error("process " + std::to_string(process) + " is not of the run");
  }
  if (kill(process, signalNumber) != 0) {
    fail("kill");
  }
}

void TerminalSession::signalGroup(pid_t group, int signalNumber) {
  const std::vector<pid_t> holders = holdersOf(impl_->lifelineName);
  if (std::none_of(holders.begin(), holders.end(),
                   [group](pid_t holder) { return getpgid(holder) == group; })) {
    throw std::runtime_error("group " + std::to_string(group) + " is not of the run");
  }
  if (kill(-group, signalNumber) != 0) {
    fail("kill");
  }
}

void TerminalSession::hangUp() { impl_->master.reset(); }

bool TerminalSession::waitUntilEveryProcessHasEnded() {
  return impl_->waitUntilEveryProcessHasEnded(impl_->deadline());
}

}  // namespace demo_test
