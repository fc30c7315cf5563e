// The children that the Windows harness tests start, each doing one thing the harness must
// handle:
//   hold-output          starts a grandchild that holds standard output, writes its process id
//                        and ends, leaving the grandchild behind
//   sleep                waits five minutes, longer than any test may take
//   exit N               ends with status N, writing nothing
//   say-and-exit N       writes a line, then ends with status N
//   start-and-exit N     starts a child that ends at once, waits for it, then ends with status N
// Each start appends a byte to the file that HELPER_STARTS names, when it is set, so that a test
// can count the starts that ran; the children it starts do not.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Starts this program again with `mode`, inheriting its standard handles. Gives the process, or
// null.
HANDLE startSelf(const char* mode) {
  std::string self(MAX_PATH, '\0');
  self.resize(GetModuleFileNameA(nullptr, self.data(), MAX_PATH));
  if (self.empty()) {
    return nullptr;
  }
  std::string commandLine = "\"" + self + "\" " + mode;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &created) == 0) {
    return nullptr;
  }
  CloseHandle(created.hThread);
  return created.hProcess;
}

}  // namespace

int main(int argc, char** argv) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): argv holds argc entries
  const std::vector<std::string> args(argv, argv + argc);
  const std::string mode = args.size() > 1 ? args[1] : "";
  const int status = args.size() > 2 ? std::stoi(args[2]) : 0;
  const DWORD size = GetEnvironmentVariableA("HELPER_STARTS", nullptr, 0);
  if (size != 0) {
    std::string starts(size, '\0');
    starts.resize(GetEnvironmentVariableA("HELPER_STARTS", starts.data(), size));
    std::ofstream(starts, std::ios::app) << '.';
    SetEnvironmentVariableA("HELPER_STARTS", nullptr);
  }
  if (mode == "hold-output") {
    HANDLE grandchild = startSelf("sleep");
    if (grandchild == nullptr) {
      return 2;
    }
    std::printf("%lu\n", GetProcessId(grandchild));
    return 0;
  }
  if (mode == "sleep") {
    Sleep(5 * 60 * 1000);
    return 0;
  }
  if (mode == "exit") {
    return status;
  }
  if (mode == "say-and-exit") {
    std::puts("said");
    return status;
  }
  if (mode == "start-and-exit") {
    HANDLE child = startSelf("exit 0");
    if (child == nullptr || WaitForSingleObject(child, INFINITE) != WAIT_OBJECT_0) {
      return 2;
    }
    CloseHandle(child);
    return status;
  }
  return 2;
}
