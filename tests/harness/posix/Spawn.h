#ifndef TESTS_HARNESS_POSIX_SPAWN_H_
#define TESTS_HARNESS_POSIX_SPAWN_H_

// What every child of the harness does between fork and exec, and how the harness learns that a
// child started, or which step failed.
#include <sys/types.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "harness/ChildProcess.h"

namespace demo_test::posix {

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
  kPrivateMounts,
  kBinSh,
  kExec,
};

// What every child of the harness does between fork and exec, whatever it then becomes: only
// async-signal-safe calls, each one checked. Each kind of child has a plan of its own around it.
struct ExecPlan {
  int lifeline = -1;  // kept open across exec by every process of the run
  int report = -1;
  const char* workingDir = nullptr;
  int executable = -1;  // when set, the program is started from this descriptor
  const char* program = nullptr;
  char** argv = nullptr;
  char** envp = nullptr;
};

// A shell that leads a terminal's session.
struct SessionLeader {
  int terminal = -1;  // its controlling terminal
  // How far up a shell that does not exec closes what it inherited: the test runner's
  // descriptors, and the harness's own ends of its pipes (while it held the writing end of its
  // control pipe, it would never see that pipe end).
  int descriptorLimit = 0;
};

// A program on pipes, in a process group of its own.
struct PipePlan {
  ExecPlan exec;
  int input = -1;   // descriptor for 0, or -1 to close it
  int output = -1;  // for 1
  int error = -1;   // for 2
};

// The job-control shell on a terminal, which runs the program as its job on the same terminal.
struct JobShellPlan {
  ExecPlan exec;
  SessionLeader leader;
  int events = -1;  // the shell's ends of its two pipes to the harness
  int control = -1;
  bool lineEditing = false;
};

// A real interactive shell leading a terminal's session.
struct SessionPlan {
  ExecPlan exec;
  SessionLeader leader;
  const char* binSh = nullptr;  // a session's own /bin/sh, and the file it is bound over
  const char* binShTarget = nullptr;
};

// A program, its arguments and its environment, in the form exec takes them.
class ExecArgs {
 public:
  ExecArgs(std::string program, std::vector<std::string> args,
           std::vector<std::string> environment);
  // The command's program, found on its PATH, with its arguments, in its environment.
  explicit ExecArgs(const Command& command);
  ExecArgs(const ExecArgs&) = delete;
  ExecArgs& operator=(const ExecArgs&) = delete;
  ExecArgs(ExecArgs&&) = delete;
  ExecArgs& operator=(ExecArgs&&) = delete;
  ~ExecArgs() = default;

  // Sets the plan's program, argv and envp to these.
  void into(ExecPlan& plan);
  [[nodiscard]] const std::string& program() const { return program_; }

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::vector<std::string> environment_;
  std::vector<char*> argPointers_;
  std::vector<char*> environmentPointers_;
};

// The parent's environment, with PATH replaced unless the command's is empty and its extra
// entries added, so that sanitizer settings still reach the child.
std::vector<std::string> environmentFor(const Command& command);
// A bare name is looked up in `path`, or the test runner's PATH when it is empty, as a shell
// would.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a name and a PATH, as `which` reads them
std::string resolve(const std::string& program, const std::string& path);

// Forks a child, or throws.
pid_t forkChild();
// Forks a child that becomes what `become` makes of the plan; `become` never returns.
template <typename Plan>
pid_t spawn(const Plan& plan, void (*become)(const Plan&)) {
  const pid_t pid = forkChild();
  if (pid == 0) {
    become(plan);
    _exit(127);
  }
  return pid;
}

// In the child: reports the step that failed, with errno, and exits.
[[noreturn]] void failInChild(int report, Step step);
// Puts `fd` on `target`, or closes `target` when `fd` is -1.
bool redirect(int fd, int target);
bool setDisposition(std::initializer_list<int> signalNumbers, void (*handler)(int));
// The last steps of every program's start: its standard streams, the lifeline, its folder, exec.
[[noreturn]] void execProgram(const ExecPlan& plan, int input, int output, int error);
// A shell closes what it inherited but `kept`, then leads a session with the leader's terminal as
// its controlling one; a failed step is told through `report`.
void leadTerminalSession(const SessionLeader& leader, int report, std::initializer_list<int> kept);

// In the parent, once the child's end of `report` is closed: what the child reported, as "the
// step: errno's text", or empty when it reached exec.
std::string failedStep(int report);
// Throws if the child failed before it could exec the program.
void checkStarted(int report, const std::string& program);
// The same, once `endEverything` has ended whatever the child started.
template <typename EndEverything>
void checkStarted(int report, const std::string& program, const EndEverything& endEverything) {
  try {
    checkStarted(report, program);
  } catch (...) {
    endEverything();
    throw;
  }
}

// Throws what a run that did not end in time leaves: the program itself, or a process it started.
[[noreturn]] void failStillRunning(const Command& command, bool programEnded);

// How a program ended, as a wait status tells it or as the job-control shell reports it.
struct Ending {
  bool exited = false;
  int status = -1;       // when it exited
  int signalNumber = 0;  // when a signal ended it
};
Ending endingOf(int waitStatus);

// Waits for our child `pid` to end, and gives its wait status. Throws if the wait fails (no child
// of ours has that id, or it was reaped before): such a wait has no status, and one taken as 0
// would read as a clean exit.
int reap(pid_t pid);
// The same where a failure has no one to tell (a destructor, the forked job-control shell): only
// waits, and says whether the wait found the child.
bool reapQuietly(pid_t pid) noexcept;

// kill() for one process, or every process of one group, of the run: an id that is not positive
// is refused, with EINVAL, before any signal. kill() would take 0 for the caller's own group and
// -1 for every process it may signal, and a group -1 (a job never reported) would become
// kill(1, ...): as root, init. False if refused or if kill() fails, with errno set.
bool signalProcess(pid_t process, int signalNumber) noexcept;
bool signalGroup(pid_t group, int signalNumber) noexcept;

}  // namespace demo_test::posix

#endif  // TESTS_HARNESS_POSIX_SPAWN_H_
