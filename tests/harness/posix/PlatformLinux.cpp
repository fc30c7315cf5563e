// Linux: what a process is and does, read from /proc; a /bin/sh of a child's own in a mount
// namespace; exec from a descriptor.
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness/posix/Platform.h"
#include "harness/posix/Spawn.h"

namespace demo_test::platform {
namespace {

std::string procOf(pid_t process) { return "/proc/" + std::to_string(process); }

// A Linux may run with /proc hidden, as a chroot or a container may: then nothing can be told.
bool procMounted() {
  // With an error code, exists does not throw; a failed lookup counts as not mounted.
  std::error_code error;
  return std::filesystem::exists("/proc/self/stat", error);
}

}  // namespace

std::string processesUnseen() { return procMounted() ? "" : "/proc is not mounted here"; }

std::optional<std::vector<pid_t>> everyProcess() {
  if (!procMounted()) {
    return std::nullopt;
  }
  std::vector<pid_t> processes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    // /proc also lists entries such as `self` and `meminfo`; only names made of digits, such as
    // `4121`, are processes.
    if (name.find_first_not_of("0123456789") == std::string::npos) {
      processes.push_back(std::stoi(name));
    }
  }
  // Without this, a /proc that could not be opened would look like a system with no processes.
  if (error) {
    return std::nullopt;
  }
  return processes;
}

std::optional<std::vector<std::string>> commandLine(pid_t process) {
  if (!procMounted()) {
    return std::nullopt;
  }
  std::ifstream file(procOf(process) + "/cmdline");
  std::vector<std::string> args;
  // Each argument in cmdline ends in a NUL, so `sh\0-c\0ls\0` gives three, and an empty argument
  // is kept as an empty string. A process that has gone gives an empty list, not an unknown
  // answer.
  for (std::string arg; std::getline(file, arg, '\0');) {
    args.push_back(arg);
  }
  return args;
}

std::optional<char> state(pid_t process) {
  if (!procMounted()) {
    return std::nullopt;
  }
  std::ifstream stat(procOf(process) + "/stat");
  std::string pid;
  std::string name;
  std::string letter;
  stat >> pid >> name >> letter;
  // When the file cannot be opened, nothing is extracted and the letter stays empty.
  if (letter.empty()) {
    return std::nullopt;  // gone
  }
  return letter.front();
}

std::optional<bool> waitsForInput(pid_t process, bool standardInput) {
  if (!procMounted()) {
    return std::nullopt;
  }
  long call = -1;
  std::string descriptor;
  std::ifstream(procOf(process) + "/syscall") >> call >> descriptor;
  if (standardInput) {
    // The file shows the call's number, then its arguments in hex. On x86-64, where read is call
    // 0, a line starting `0 0x0` is a read of descriptor 0.
    return call == SYS_read && descriptor == "0x0";
  }
  // These match whatever descriptor is waited on. Newer architectures such as arm64 have no select
  // or poll call, only pselect6 and ppoll, hence the condition around the other two.
  const std::vector<long> waits = {SYS_read, SYS_pselect6, SYS_ppoll
#ifdef SYS_select
                                   ,
                                   SYS_select, SYS_poll
#endif
  };
  return std::find(waits.begin(), waits.end(), call) != waits.end();
}

std::optional<std::string> blockedIn(pid_t process) {
  if (!procMounted()) {
    return std::nullopt;
  }
  std::string call;
  // Empty, rather than unknown, when the process has gone or its file may not be read.
  std::getline(std::ifstream(procOf(process) + "/syscall"), call);
  return call;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a process and a signal, as kill() takes
std::optional<bool> ignores(pid_t process, int signalNumber) {
  if (!procMounted()) {
    return std::nullopt;
  }
  std::ifstream status(procOf(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) {
      // The mask follows the 7 characters of `SigIgn:`, in hex, with signal n at bit n - 1. A mask
      // of 6 has bits 1 and 2 set: signals 2 and 3, SIGINT and SIGQUIT.
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return ((mask >> (signalNumber - 1)) & 1U) != 0;
    }
  }
  return false;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a pipe, and where it is held
std::optional<std::vector<pid_t>> holdersOfPipe(ino_t pipe, int fd) {
  if (!procMounted()) {
    return std::nullopt;
  }
  // The text that /proc shows as the link target of a pipe's descriptor, such as `pipe:[12345]`.
  const std::string name = "pipe:[" + std::to_string(pipe) + "]";
  std::vector<pid_t> holders;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string process = entry.path().filename();
    if (process.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // A process that has gone, lacks this descriptor or belongs to another user fails only its own
    // lookup, and is passed over. The list therefore holds just the holders this process may
    // inspect.
    std::error_code unreadable;
    const auto held =
        std::filesystem::read_symlink(entry.path() / "fd" / std::to_string(fd), unreadable);
    if (!unreadable && held == name) {
      holders.push_back(std::stoi(process));
    }
  }
  return holders;
}

std::optional<posix::Step> bindOwnBinSh(const char* binSh, const char* target) {
  // This needs the privilege to administer mounts; without it the call fails with EPERM and
  // nothing has changed yet.
  if (unshare(CLONE_NEWNS) != 0) {
    return posix::Step::kMountNamespace;
  }
  // This must come before the bind. Where `/` is a shared mount, the new namespace still passes
  // its mounts on, and the bind would replace `target` for the rest of the system too.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return posix::Step::kPrivateMounts;
  }
  // Both paths must already exist. The bind lasts as long as the namespace, so there is nothing to
  // undo once its last process ends.
  if (mount(binSh, target, nullptr, MS_BIND, nullptr) != 0) {
    return posix::Step::kBinSh;
  }
  return std::nullopt;
}

void execFromDescriptor(int executable, char** argv, char** envp) {
  // For a script with a `#!` line the descriptor must not be close-on-exec: the interpreter opens
  // the script through it after exec, and would find it closed.
  fexecve(executable, argv, envp);
}

}  // namespace demo_test::platform
