#ifndef TESTS_HARNESS_POSIX_PLATFORM_H_
#define TESTS_HARNESS_POSIX_PLATFORM_H_

// What only some systems can tell about the processes of a run, or do for a child, behind one
// interface: PlatformLinux.cpp reads Linux's /proc and has mount namespaces and fexecve;
// PlatformPortable.cpp, for every other POSIX system, answers "unknown" where a system cannot
// tell and fails what it cannot do. The build links exactly one of them.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace demo_test::posix {
enum class Step : int;
}  // namespace demo_test::posix

namespace demo_test::platform {

// What this system lacks for the processes of a run to be seen, named for a skip; empty where
// they can be seen.
std::string processesUnseen();

// Each answer is empty where this system cannot tell.
// Every process on the system.
std::optional<std::vector<pid_t>> everyProcess();
// The arguments a process was started with.
std::optional<std::vector<std::string>> commandLine(pid_t process);
// A process's state, one letter: T when stopped, Z when ended and not yet reaped; also empty once
// the process has gone.
std::optional<char> state(pid_t process);
// Whether a process is blocked waiting for input: in a read, or in a wait for a descriptor to
// become readable, as a line editor may be. With `standardInput`, only a read of descriptor 0.
std::optional<bool> waitsForInput(pid_t process, bool standardInput);
// The call a process is blocked in, as the system shows it, for a failure's message.
std::optional<std::string> blockedIn(pid_t process);
// Whether a process ignores the signal, as its parent may have had it start.
std::optional<bool> ignores(pid_t process, int signalNumber);
// Every process that holds, as its descriptor `fd`, the pipe with the inode `pipe`.
std::optional<std::vector<pid_t>> holdersOfPipe(ino_t pipe, int fd);

// In a child, async-signal-safe: a mount namespace of its own, private all through, where
// `binSh` is bound over `target`. The step that failed, with errno set, or none.
std::optional<posix::Step> bindOwnBinSh(const char* binSh, const char* target);
// In a child: starts the program from an open descriptor, as exec would from its path. Returns
// only when it failed, with errno set.
void execFromDescriptor(int executable, char** argv, char** envp);

}  // namespace demo_test::platform

#endif  // TESTS_HARNESS_POSIX_PLATFORM_H_
