// Runs a program in a console of its own, as a console window does:
//   console_launcher COLUMNS ROWS COMMAND-LINE
// makes a pseudo console of that size, whose keyboard is this launcher's standard input and which
// renders what it shows to its standard output, and starts itself on it. That second launcher
// opens the console's CONIN$ and CONOUT$ and starts the command line with them as its standard
// handles, as a console window's shell does: a process started on a pseudo console gets none of
// its own. Each launcher ends with the program's status once the program has ended, or with
// kLauncherFailed, saying why on its standard error, or on the console for the second one.
//
// The console's host is started here, not by the harness, so that it is in the run's job with the
// program: when the harness ends the job, the host ends too, and what it renders ends with it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kLauncherFailed = 125;

// Set only in the environment of the launcher that runs on the console, which takes it out.
constexpr const char* kOnConsoleVariable = "DEMO_CONSOLE_LAUNCHER_ON_CONSOLE";

int failed(const char* what) {
  static_cast<void>(
      std::fprintf(stderr, "console_launcher: %s failed, error %lu\n", what, GetLastError()));
  return kLauncherFailed;
}

// Waits for the process to end and gives its status.
int statusOf(const PROCESS_INFORMATION& created) {
  CloseHandle(created.hThread);
  DWORD status = kLauncherFailed;
  if (WaitForSingleObject(created.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      GetExitCodeProcess(created.hProcess, &status) == 0) {
    return failed("waiting for the program");
  }
  CloseHandle(created.hProcess);
  return static_cast<int>(status);
}

// On the console: the command line, with the console's own handles as its standard ones.
int runOnTheConsole(const std::string& commandLine) {
  SetEnvironmentVariableA(kOnConsoleVariable, nullptr);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open = [&inherit](const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
  };
  HANDLE keyboard = open("CONIN$");
  HANDLE screen = open("CONOUT$");
  if (keyboard == INVALID_HANDLE_VALUE || screen == INVALID_HANDLE_VALUE) {
    return kLauncherFailed;  // no console to say it on, and no standard error of its own
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keyboard;
  startup.hStdOutput = screen;
  startup.hStdError = screen;
  std::string line = commandLine;  // CreateProcessA may write to it
  PROCESS_INFORMATION created{};
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &created) == 0) {
    const std::string said =
        "console_launcher: CreateProcess failed, error " + std::to_string(GetLastError()) + "\n";
    DWORD written = 0;
    WriteFile(screen, said.data(), static_cast<DWORD>(said.size()), &written, nullptr);
    return kLauncherFailed;
  }
  return statusOf(created);
}

// Makes the console and starts this launcher again on it, with the same command line.
int hostTheConsole(short columns, short rows) {
  HPCON console = nullptr;
  if (FAILED(CreatePseudoConsole(COORD{columns, rows}, GetStdHandle(STD_INPUT_HANDLE),
                                 GetStdHandle(STD_OUTPUT_HANDLE), 0, &console))) {
    return failed("CreatePseudoConsole");
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the list is opaque storage
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) == 0 ||
      UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                console, sizeof console, nullptr, nullptr) == 0) {
    return failed("setting the pseudo console attribute");
  }
  SetEnvironmentVariableA(kOnConsoleVariable, "1");
  std::string self = GetCommandLineA();
  PROCESS_INFORMATION created{};
  // Nothing inherited: the launcher's pipes are the console's, not the program's.
  if (CreateProcessA(nullptr, self.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                     nullptr, nullptr, &startup.StartupInfo, &created) == 0) {
    return failed("CreateProcess of the launcher on the console");
  }
  const int status = statusOf(created);
  DeleteProcThreadAttributeList(startup.lpAttributeList);
  // The host renders what is left, and ends; its output pipe ends with it.
  ClosePseudoConsole(console);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): argv holds argc entries
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() != 4) {
    static_cast<void>(std::fputs("usage: console_launcher COLUMNS ROWS COMMAND-LINE\n", stderr));
    return kLauncherFailed;
  }
  if (GetEnvironmentVariableA(kOnConsoleVariable, nullptr, 0) != 0) {
    return runOnTheConsole(args[3]);
  }
  return hostTheConsole(static_cast<short>(std::stoi(args[1])),
                        static_cast<short>(std::stoi(args[2])));
}
