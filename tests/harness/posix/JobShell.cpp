#include "harness/posix/JobShell.h"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "harness/TerminalJob.h"

namespace demo_test::posix {
namespace {

void sendEvent(int events, Event::Kind kind, int value) {
  const Event event{kind, value};
  static_cast<void>(write(events, &event, sizeof event));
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

// Starts the program as the job, in a process group of its own in the foreground.
pid_t startJob(const JobShellPlan& plan) {
  const pid_t job = fork();
  if (job < 0) {
    failInChild(plan.exec.report, Step::kFork);
  }
  if (job == 0) {
    // The job takes its group and the foreground itself too, so that neither waits for the other.
    if (setpgid(0, 0) != 0) {
      failInChild(plan.exec.report, Step::kProcessGroup);
    }
    if (tcsetpgrp(STDIN_FILENO, getpid()) != 0) {
      failInChild(plan.exec.report, Step::kForeground);
    }
    execProgram(plan.exec, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
  }
  static_cast<void>(setpgid(job, job));
  static_cast<void>(tcsetpgrp(STDIN_FILENO, job));
  // Only the job's processes hold these now: the harness sees exec and their end through them.
  static_cast<void>(close(plan.exec.lifeline));
  static_cast<void>(close(plan.exec.report));
  sendEvent(plan.events, Event::kStarted, job);
  return job;
}

// Reports a stop, and continues the job in the foreground once told. False when the harness
// lets go instead.
bool reportStop(const JobShellPlan& plan, const siginfo_t& stop) {
  const auto job = static_cast<id_t>(stop.si_pid);
  // Taken once, so that the next wait sees the job's next change.
  siginfo_t taken{};
  static_cast<void>(waitid(P_PID, job, &taken, WSTOPPED));
  sendEvent(plan.events, Event::kStopped, stop.si_status);
  char command = 0;
  if (read(plan.control, &command, 1) != 1 || command != kContinue) {
    return false;
  }
  static_cast<void>(tcsetpgrp(STDIN_FILENO, stop.si_pid));
  static_cast<void>(signalGroup(stop.si_pid, SIGCONT));
  return true;
}

// Takes the terminal back at each stop and at the end, and tells the harness; continues a stopped
// job when told. The ended job is left unreaped.
void reportJobUntilItEnds(const JobShellPlan& plan, pid_t job, const termios& shellMode) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(job), &info, WEXITED | WSTOPPED | WNOWAIT) != 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    static_cast<void>(tcsetpgrp(STDIN_FILENO, getpgrp()));
    if (info.si_code == CLD_STOPPED) {
      if (!reportStop(plan, info)) {
        return;
      }
      continue;
    }
    const bool exited = info.si_code == CLD_EXITED;
    if (plan.lineEditing) {
      takeTerminalForLineEditing(shellMode, exited);
    }
    sendEvent(plan.events, exited ? Event::kExited : Event::kKilled, info.si_status);
    return;
  }
}

// Once the harness has read what it needs, ends what is left of the job, and then itself. Until
// the job is reaped its group cannot be reused, so this reaches only what is left of the job.
[[noreturn]] void letGoOfJob(const JobShellPlan& plan, pid_t job) {
  char ignored = 0;
  while (read(plan.control, &ignored, 1) > 0) {
  }
  static_cast<void>(signalGroup(job, SIGKILL));
  static_cast<void>(reapQuietly(job));
  _exit(0);
}

}  // namespace

termios lineEditorMode(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

void becomeJobShell(const JobShellPlan& plan) {
  leadTerminalSession(
      plan.leader, plan.exec.report,
      {plan.leader.terminal, plan.events, plan.control, plan.exec.lifeline, plan.exec.report});
  if (!setDisposition({SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU}, SIG_IGN) ||
      !setDisposition({SIGCHLD}, SIG_DFL)) {
    failInChild(plan.exec.report, Step::kSignals);
  }
  if (!redirect(plan.leader.terminal, STDIN_FILENO) ||
      !redirect(plan.leader.terminal, STDOUT_FILENO) ||
      !redirect(plan.leader.terminal, STDERR_FILENO)) {
    failInChild(plan.exec.report, Step::kInput);
  }
  termios shellMode{};
  static_cast<void>(tcgetattr(STDIN_FILENO, &shellMode));
  const pid_t job = startJob(plan);
  reportJobUntilItEnds(plan, job, shellMode);
  letGoOfJob(plan, job);
}

}  // namespace demo_test::posix
