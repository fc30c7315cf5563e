// The console backend: the program on a pseudo console, started by the harness's launcher.
#include <string.h>  // NOLINT(modernize-deprecated-headers): the C runtime declares _stricmp here

#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "harness/windows/RetryingRun.h"

namespace demo_test {
namespace {

using windows_run::RetryingRun;

std::string fileNameOf(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}

std::string fileNameOf(HANDLE process) {
  if (process == nullptr) {
    return "(a process that ended before it could be seen)";
  }
  std::string path(MAX_PATH, '\0');
  DWORD size = MAX_PATH;
  if (QueryFullProcessImageNameA(process, 0, path.data(), &size) == 0) {
    return "(a process whose file could not be told)";
  }
  path.resize(size);
  return fileNameOf(path);
}

bool sameFileName(const std::string& one, const std::string& other) {
  return _stricmp(one.c_str(), other.c_str()) == 0;
}

// The launcher runs the program, given as one command line, on a console of the launch's size,
// and is the console's keyboard and screen: its input is what is typed, its output what the
// console renders.
Launch launcherOf(const ConsoleLaunch& launch) {
  Launch program;
  program.program = launch.program;
  program.args = launch.args;
  Launch launcher;
  launcher.program = CONSOLE_LAUNCHER_PATH;
  launcher.args = {std::to_string(launch.columns), std::to_string(launch.rows),
                   windows_run::commandLineOf(program)};
  launcher.input = Input::kPipe;
  launcher.patience = launch.patience;
  return launcher;
}

}  // namespace

struct ConsoleRun::Impl {
  RetryingRun run;
  short columns;
  short rows;

  explicit Impl(const ConsoleLaunch& launch)
      : run(launcherOf(launch), launch.program + " on a console"),
        columns(launch.columns),
        rows(launch.rows) {}

  [[nodiscard]] Screen screenOf(const std::string& rendered) const {
    Screen screen(columns, rows);
    screen.feed(rendered);
    return screen;
  }

  // The processes of the run that are the program's: all but the launcher on the console, whose
  // file is the first launcher's, and the console's host.
  [[nodiscard]] std::vector<HANDLE> programsProcesses() const {
    static const std::string launcher = fileNameOf(std::string(CONSOLE_LAUNCHER_PATH));
    std::vector<HANDLE> processes;
    for (HANDLE process : run.current().started()) {
      const std::string name = fileNameOf(process);
      if (!sameFileName(name, launcher) && !sameFileName(name, "conhost.exe")) {
        processes.push_back(process);
      }
    }
    return processes;
  }
};

ConsoleRun::ConsoleRun(const ConsoleLaunch& launch) : impl_(std::make_unique<Impl>(launch)) {}
ConsoleRun::~ConsoleRun() = default;

bool ConsoleRun::waitUntil(const std::function<bool(const Screen&)>& seen) {
  return impl_->run.waitUntil(
      [this, &seen](const std::string& rendered) { return seen(impl_->screenOf(rendered)); });
}
Screen ConsoleRun::screen() const { return impl_->screenOf(rendered()); }
std::string ConsoleRun::rendered() const { return impl_->run.current().out().text(); }
void ConsoleRun::type(const std::string& keys) { impl_->run.send(keys); }

std::vector<std::string> ConsoleRun::running() const {
  std::vector<std::string> names;
  for (HANDLE process : impl_->programsProcesses()) {
    if (process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
      names.push_back(fileNameOf(process));
    }
  }
  return names;
}

ConsoleOutcome ConsoleRun::finish() {
  const Outcome ended = impl_->run.finish(false);
  ConsoleOutcome outcome;
  outcome.screen = impl_->screenOf(ended.out);
  outcome.rendered = ended.out;
  outcome.status = ended.status;
  outcome.err = ended.err;
  for (HANDLE process : impl_->programsProcesses()) {
    outcome.started.push_back(fileNameOf(process));
  }
  return outcome;
}

}  // namespace demo_test
