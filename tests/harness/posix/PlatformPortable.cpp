// Every other POSIX system (macOS, the BSDs): nothing portable tells what another process is or
// does, so each answer is unknown; and a child has no mount namespace, nor an exec from a
// descriptor.
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "harness/posix/Platform.h"
#include "harness/posix/Spawn.h"

namespace demo_test::platform {

std::string processesUnseen() { return "the processes of a run are seen only in Linux's /proc"; }

std::optional<std::vector<pid_t>> everyProcess() { return std::nullopt; }

std::optional<std::vector<std::string>> commandLine(pid_t /*process*/) { return std::nullopt; }

std::optional<char> state(pid_t /*process*/) { return std::nullopt; }

std::optional<bool> waitsForInput(pid_t /*process*/, bool /*standardInput*/) {
  return std::nullopt;
}

std::optional<std::string> blockedIn(pid_t /*process*/) { return std::nullopt; }

std::optional<bool> ignores(pid_t /*process*/, int /*signalNumber*/) { return std::nullopt; }

std::optional<std::vector<pid_t>> holdersOfPipe(ino_t /*pipe*/, int /*fd*/) { return std::nullopt; }

std::optional<posix::Step> bindOwnBinSh(const char* /*binSh*/, const char* /*target*/) {
  errno = ENOSYS;
  return posix::Step::kMountNamespace;
}

void execFromDescriptor(int /*executable*/, char** /*argv*/, char** /*envp*/) { errno = ENOSYS; }

}  // namespace demo_test::platform
