#ifndef TESTS_HARNESS_POSIX_JOBSHELL_H_
#define TESTS_HARNESS_POSIX_JOBSHELL_H_

// On a terminal: a job-control shell, reduced to what matters here. Like an interactive shell it
// leads the terminal's session, ignores the signals meant for its jobs, and runs the program as a
// job in a process group of its own in the foreground; when the job stops or ends, it takes the
// terminal back. It tells the harness each of those events, continues a stopped job when told,
// and leaves an ended job unreaped until the harness lets go of it, when it ends whatever is left
// of the job's group.
#include <termios.h>

#include "harness/posix/Spawn.h"

namespace demo_test::posix {

// What the shell tells the harness through the plan's events pipe.
struct Event {
  enum Kind : int { kStarted, kStopped, kExited, kKilled } kind;
  int value;  // the job's process id, the stopping signal, the exit status, or the ending signal
};
// What the harness tells it through the control pipe: continue the stopped job. Closing the pipe
// lets go of the job.
constexpr char kContinue = 'c';

// The mode in which the line editor of bash or zsh reads: key by key, without echo.
termios lineEditorMode(termios mode);

// In the forked child: becomes that shell, and exits when the harness lets go.
[[noreturn]] void becomeJobShell(const JobShellPlan& plan);

}  // namespace demo_test::posix

#endif  // TESTS_HARNESS_POSIX_JOBSHELL_H_
