#ifndef TESTS_PROGRAMS_PROCESSES_H_
#define TESTS_PROGRAMS_PROCESSES_H_

// What the terminal tests learn about the processes of a run from Linux's /proc. Elsewhere
// nothing is learnt: no arguments, and no process seen waiting.
#include <sys/types.h>
#include <unistd.h>

#include "harness/posix/Platform.h"
#if DEMO_HARNESS_LINUX
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace demo_test {

// Whether a test can see what a process of the run is blocked in.
inline constexpr bool kSeesWhatProcessesWait = DEMO_HARNESS_LINUX != 0;

// The arguments a process was started with.
inline std::vector<std::string> commandLine(pid_t process) {
  std::ifstream file("/proc/" + std::to_string(process) + "/cmdline");
  std::vector<std::string> args;
  for (std::string arg; std::getline(file, arg, '\0');) {
    args.push_back(arg);
  }
  return args;
}

// Whether a process is blocked waiting for input: in a read, or in a wait for a descriptor
// to become readable, as a line editor may be. With `standardInput`, only a read of descriptor 0.
inline bool waitsForInput(pid_t process, bool standardInput = false) {
#if !DEMO_HARNESS_LINUX
  static_cast<void>(process);
  static_cast<void>(standardInput);
  return false;
#else
  long call = -1;
  std::string descriptor;
  std::ifstream("/proc/" + std::to_string(process) + "/syscall") >> call >> descriptor;
  if (standardInput) {
    return call == SYS_read && descriptor == "0x0";
  }
  const std::vector<long> waits = {SYS_read, SYS_pselect6, SYS_ppoll
#ifdef SYS_select
                                   ,
                                   SYS_select, SYS_poll
#endif
  };
  return std::find(waits.begin(), waits.end(), call) != waits.end();
#endif
}

// Whether a process of the group is blocked in a read of its standard input, as the pause's
// reader is while it waits.
inline bool readerWaits(pid_t group) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (group > 0 && name.find_first_not_of("0123456789") == std::string::npos &&
        getpgid(std::stoi(name)) == group && waitsForInput(std::stoi(name), true)) {
      return true;
    }
  }
  return false;
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_PROCESSES_H_
