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

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"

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

// Every descriptor the harness makes is close-on-exec and above the standard three, so that the
// child's redirections can never overwrite one another, even when this process was started with
// 0, 1 or 2 closed.
UniqueFd aboveStdio(UniqueFd fd, const std::string& what) {
  const int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) {
    fail(what);
  }
  return UniqueFd(moved);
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
  const char* parentPath = std::getenv("PATH");
  const std::string path = launch.path.empty() && parentPath != nullptr ? parentPath : launch.path;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string dir = end > start ? path.substr(start, end - start) : ".";
    std::string candidate = dir + "/" + launch.program;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == path.size()) {
      throw std::runtime_error(launch.program + " is not on PATH " + path);
    }
    start = end + 1;
  }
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

void writeAll(int to, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(to, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno != EINTR) {
      fail("write to the child");
    }
    done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
  }
}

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

// What the child reports through its set-up pipe when a step before exec fails: the step and
// errno. Exec closes the pipe, so an empty pipe means the program is running.
enum class Step : int {
  kSignals = 1,
  kNoCore,
  kProcessGroup,
  kTerminal,
  kInput,
  kOutput,
  kError,
  kLifeline,
  kWorkingDir,
  kExec
};

const char* nameOf(Step step) {
  switch (step) {
    case Step::kSignals:
      return "resetting signals";
    case Step::kNoCore:
      return "turning core files off";
    case Step::kProcessGroup:
      return "starting a process group";
    case Step::kTerminal:
      return "taking the terminal";
    case Step::kInput:
      return "redirecting standard input";
    case Step::kOutput:
      return "redirecting standard output";
    case Step::kError:
      return "redirecting standard error";
    case Step::kLifeline:
      return "keeping the lifeline";
    case Step::kWorkingDir:
      return "changing the working folder";
    case Step::kExec:
      return "exec";
  }
  return "setting up";
}

// What the child does between fork and exec: only async-signal-safe calls, each one checked.
struct ChildPlan {
  int input = -1;     // descriptor for 0, or -1 to close it
  int output = -1;    // for 1
  int error = -1;     // for 2
  int lifeline = -1;  // on a terminal: kept open across exec by every process of the run
  int report = -1;
  bool terminal = false;
  const char* workingDir = nullptr;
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

[[noreturn]] void becomeChild(const ChildPlan& plan) {
  // Dispositions and the mask survive exec: the program must not inherit what this test runner
  // ignores or blocks, such as SIGPIPE.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGALRM,
                                 SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2}) {
    if (sigaction(signalNumber, &byDefault, nullptr) != 0) {
      failInChild(plan.report, Step::kSignals);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
    failInChild(plan.report, Step::kSignals);
  }
  // A program that aborts on purpose must not leave a core file behind.
  const rlimit noCore{0, 0};
  if (setrlimit(RLIMIT_CORE, &noCore) != 0) {
    failInChild(plan.report, Step::kNoCore);
  }
  // A group of its own, so that a signal to the group reaches every process the child starts;
  // on a terminal, a session of its own with the terminal as its controlling one.
  if (plan.terminal) {
    if (setsid() < 0) {
      failInChild(plan.report, Step::kProcessGroup);
    }
    if (ioctl(plan.input, TIOCSCTTY, 0) != 0) {
      failInChild(plan.report, Step::kTerminal);
    }
  } else if (setpgid(0, 0) != 0) {
    failInChild(plan.report, Step::kProcessGroup);
  }
  if (!redirect(plan.input, STDIN_FILENO)) {
    failInChild(plan.report, Step::kInput);
  }
  if (!redirect(plan.output, STDOUT_FILENO)) {
    failInChild(plan.report, Step::kOutput);
  }
  if (!redirect(plan.error, STDERR_FILENO)) {
    failInChild(plan.report, Step::kError);
  }
  if (plan.lifeline >= 0 && fcntl(plan.lifeline, F_SETFD, 0) != 0) {
    failInChild(plan.report, Step::kLifeline);
  }
  if (plan.workingDir != nullptr && chdir(plan.workingDir) != 0) {
    failInChild(plan.report, Step::kWorkingDir);
  }
  execve(plan.program, plan.argv, plan.envp);
  failInChild(plan.report, Step::kExec);
}

// Marks the end of what has gone through one side of the terminal; see Impl::finishTerminal.
constexpr const char* kSentinel = "--end-of-terminal-data-7f3a--";

}  // namespace

struct Child::Impl {
  Launch launch;
  pid_t pid = -1;
  bool reaped = false;
  int waitStatus = 0;
  UniqueFd input;     // the parent's end of the child's standard input
  UniqueFd output;    // standard output, or the terminal's master side
  UniqueFd error;     // standard error
  UniqueFd lifeline;  // on a terminal: ends when the child and everything it started have ended
  UniqueFd terminal;  // the terminal's own side, held so that its state outlives the child
  termios modeBefore{};
  std::string out;
  std::string err;

  explicit Impl(Launch what) : launch(std::move(what)) {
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
    if (launch.terminal) {
      openTerminal();
      plan.terminal = true;
      plan.input = plan.output = plan.error = terminal.get();
      // Output on a terminal never ends while this process holds its side, so a pipe that every
      // process the child starts inherits shows when they are all gone.
      Pipe life = makePipe();
      plan.lifeline = keep(std::move(life.write));
      lifeline = std::move(life.read);
    } else {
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
    Pipe report = makePipe();
    plan.report = report.write.get();
    plan.workingDir = launch.workingDir.empty() ? nullptr : launch.workingDir.c_str();
    plan.program = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();

    pid = fork();
    if (pid < 0) {
      fail("fork");
    }
    if (pid == 0) {
      becomeChild(plan);
    }
    childEnds.clear();
    report.write.reset();
    checkStarted(report.read.get());
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;

  // A child still running when the test gives up is killed, with everything it started.
  ~Impl() {
    if (!reaped && pid > 0) {
      static_cast<void>(kill(-pid, SIGKILL));
      static_cast<void>(kill(pid, SIGKILL));
      while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
      }
    }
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

  // Throws if the child failed before it could exec the program.
  void checkStarted(int report) {
    std::array<int, 2> message{};
    ssize_t got = 0;
    do {
      got = read(report, message.data(), sizeof message);
    } while (got < 0 && errno == EINTR);
    if (got == 0) {
      return;
    }
    static_cast<void>(reap(0));
    errno = message[1];
    fail(std::string("starting ") + launch.program + ": " + nameOf(static_cast<Step>(message[0])));
  }

  bool reap(int options) {
    if (reaped) {
      return true;
    }
    for (;;) {
      const pid_t got = waitpid(pid, &waitStatus, options);
      if (got == pid) {
        reaped = true;
        return true;
      }
      if (got == 0) {
        return false;
      }
      if (errno != EINTR) {
        fail("waitpid");
      }
    }
  }

  // Reads what is there from output and error. False once all of them have ended.
  bool pump(Clock::time_point deadline, int extra = -1) {
    std::vector<pollfd> fds;
    for (const int fd : {output.get(), error.get(), extra}) {
      if (fd >= 0) {
        fds.push_back({fd, POLLIN, 0});
      }
    }
    if (fds.empty()) {
      return false;
    }
    if (!awaitAny(fds, deadline)) {
      throw std::runtime_error(launch.program + " did not end within the deadline");
    }
    for (const pollfd& fd : fds) {
      if (fd.revents == 0) {
        continue;
      }
      if (fd.fd == extra) {
        std::string ignored;
        if (!readSome(fd.fd, ignored)) {
          return false;
        }
      } else if (!readSome(fd.fd, fd.fd == error.get() ? err : out)) {
        (fd.fd == error.get() ? error : output).reset();
      }
    }
    return output || error;
  }

  bool waitUntil(const std::function<bool(const std::string&)>& seen) {
    return output && readUntil(output.get(), out, seen, Clock::now() + launch.patience);
  }

  Outcome finish() {
    const auto deadline = Clock::now() + launch.patience;
    Outcome outcome;
    input.reset();
    if (launch.terminal) {
      finishTerminal(deadline, outcome);
    } else {
      while (pump(deadline)) {
      }
    }
    static_cast<void>(reap(0));
    outcome.out = out;
    outcome.err = err;
    outcome.exited = WIFEXITED(waitStatus);
    outcome.status = outcome.exited ? WEXITSTATUS(waitStatus) : -1;
    outcome.signalNumber = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    return outcome;
  }

  // The terminal outlives the child, because this process holds its own side. Once the lifeline
  // shows that every process on it has ended, the mode is compared with the one from before.
  // Both directions of a terminal pass through kernel queues, so a sentinel sent each way marks
  // where the bytes still in flight end: typed bytes before it were never read, and shown bytes
  // before it are the rest of the output.
  void finishTerminal(Clock::time_point deadline, Outcome& outcome) {
    while (pump(deadline, lifeline.get())) {
    }
    termios modeAfter{};
    if (tcgetattr(terminal.get(), &modeAfter) != 0) {
      fail("tcgetattr");
    }
    outcome.terminalModeKept = sameMode(modeBefore, modeAfter);

    termios raw = modeAfter;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(terminal.get(), TCSANOW, &raw) != 0) {
      fail("tcsetattr");
    }
    writeAll(output.get(), kSentinel);
    outcome.unreadInput = readUntilSentinel(terminal.get(), deadline);
    writeAll(terminal.get(), kSentinel);
    out += readUntilSentinel(output.get(), deadline);
  }

  static std::string readUntilSentinel(int from, Clock::time_point deadline) {
    std::string text;
    const auto seen = [](const std::string& so) { return so.find(kSentinel) != std::string::npos; };
    if (!readUntil(from, text, seen, deadline)) {
      throw std::runtime_error("the terminal lost what went through it");
    }
    return text.substr(0, text.find(kSentinel));
  }
};

Child::Child(const Launch& launch) : impl_(std::make_unique<Impl>(launch)) {}
Child::~Child() = default;

bool Child::waitUntil(const std::function<bool(const std::string&)>& seen) {
  return impl_->waitUntil(seen);
}
std::string Child::output() const { return impl_->out; }
bool Child::running() const { return !impl_->reap(WNOHANG); }

void Child::send(const std::string& bytes) {
  const int to = impl_->launch.terminal ? impl_->output.get() : impl_->input.get();
  if (to < 0) {
    throw std::logic_error("the child's input is not a pipe or a terminal");
  }
  writeAll(to, bytes);
}

bool Child::waitUntilStopped() { throw std::logic_error("not yet"); }
void Child::continueInForeground() { throw std::logic_error("not yet"); }

void Child::signalJob(int signalNumber) {
  if (kill(-impl_->pid, signalNumber) != 0) {
    fail("kill");
  }
}

Outcome Child::finish() { return impl_->finish(); }

Outcome run(const Launch& launch) { return Child(launch).finish(); }

bool underWine() { return false; }

}  // namespace demo_test
