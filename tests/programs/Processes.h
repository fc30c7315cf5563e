#ifndef TESTS_PROGRAMS_PROCESSES_H_
#define TESTS_PROGRAMS_PROCESSES_H_

// What the terminal tests learn about the processes of a run, from what the platform can tell.
#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "harness/posix/Platform.h"

namespace demo_test {

// The arguments a process was started with; none where the system cannot tell.
inline std::vector<std::string> commandLine(pid_t process) {
  return platform::commandLine(process).value_or(std::vector<std::string>{});
}

// Whether a process is blocked waiting for input (see platform::waitsForInput); false where the
// system cannot tell.
inline bool waitsForInput(pid_t process, bool standardInput = false) {
  return platform::waitsForInput(process, standardInput).value_or(false);
}

// Whether a process of the group is blocked in a read of its standard input, as the pause's
// reader is while it waits; empty where the system cannot tell.
inline std::optional<bool> readerWaits(pid_t group) {
  const std::optional<std::vector<pid_t>> processes = platform::everyProcess();
  if (!processes) {
    return std::nullopt;
  }
  for (const pid_t process : *processes) {
    if (group > 0 && getpgid(process) == group &&
        platform::waitsForInput(process, true).value_or(false)) {
      return true;
    }
  }
  return false;
}

// The states of the processes of a group, one letter each (see platform::state); empty where
// the system cannot tell.
inline std::optional<std::string> statesOfGroup(pid_t group) {
  const std::optional<std::vector<pid_t>> processes = platform::everyProcess();
  if (!processes) {
    return std::nullopt;
  }
  std::string states;
  for (const pid_t process : *processes) {
    if (getpgid(process) == group) {
      if (const std::optional<char> letter = platform::state(process)) {
        states += *letter;
      }
    }
  }
  return states;
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_PROCESSES_H_
