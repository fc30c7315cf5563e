/*
 * Starts one Windows program with its standard handles redirected, feeds its input, and gathers
 * its output and exit status. start() builds the command line and environment, creates the process
 * suspended, puts it in the job, resumes it, and only then moves the harness's pipe ends into
 * input_, out_ and err_. The collectors exist only after start() has returned 0, and awaitEnd(),
 * lossUnderWine() and outcome() use them unchecked. outcome() and lossUnderWine() are meant for
 * after awaitEnd() has returned an empty string, when the exit status and both texts are final.
 */
#include "harness/windows/Run.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace demo_test::windows_run {
namespace {

// Quotes one argument the way the C runtime splits a command line back into argv.
std::string quoted(const std::string& argument) {
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote become three
    // backslashes and a quote, while the one in a\b stays single.
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

}  // namespace

std::string commandLineOf(const Launch& launch) {
  std::string commandLine = quoted(launch.program);
  for (const std::string& argument : launch.args) {
    commandLine += ' ' + quoted(argument);
  }
  return commandLine;
}

std::vector<char> environmentFor(const Launch& launch) {
  std::vector<char> block;
  const auto add = [&block](const std::string& entry) {
    // The extra byte copies the null that ends c_str(), which separates the entries of the block.
    block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  };
  char* const strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
    // Variable names ignore case on Windows, so Path= is dropped too; comparing the = as well
    // keeps PATHEXT.
    if (launch.path.empty() || _strnicmp(entry, "PATH=", 5) != 0) {
      add(entry);
    }
  }
  FreeEnvironmentStringsA(strings);
  if (!launch.path.empty()) {
    add("PATH=" + launch.path);
  }
  for (const std::string& entry : launch.environment) {
    add(entry);
  }
  // An empty string, a second null in a row, marks the end of the block.
  block.push_back('\0');
  return block;
}

Run::~Run() {
  // Left to the members' own destruction, in reverse order of declaration, the collectors would go
  // before the job had ended the processes that hold the pipes.
  input_.reset();
  job_.endEveryProcess();
  out_.reset();
  err_.reset();
}

DWORD Run::start(const Launch& launch) {
  Pipes pipes;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Reading from NUL gives end of input at once. The handle is inheritable, and this copy closes
  // when start() returns, which leaves the child its own.
  const Handle empty(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  switch (launch.input) {
    case Input::kEmpty:
      startup.hStdInput = empty.get();
      break;
    case Input::kClosed:
      startup.hStdInput = nullptr;
      break;
    case Input::kPipe:
      startup.hStdInput = pipes.in.read.get();
      break;
  }
  // Even for kClosed the pipe is made, so out_ exists for awaitEnd() and outcome() whichever
  // output was asked for.
  startup.hStdOutput = launch.output == Output::kClosed ? nullptr : pipes.out.write.get();
  startup.hStdError = pipes.err.write.get();
  Handle thread;
  if (const DWORD error = createSuspended(launch, startup, thread); error != 0) {
    return error;
  }
  adoptAndResume(thread);
  keepTheParentsEnds(launch, pipes);
  return 0;
}

DWORD Run::createSuspended(const Launch& launch, STARTUPINFOA& startup, Handle& thread) {
  std::string commandLine = commandLineOf(launch);
  std::vector<char> environment = environmentFor(launch);
  PROCESS_INFORMATION created{};
  // With no application name, Windows takes the program from the first quoted part of the command
  // line. Handles must be inherited for the standard ones in startup to mean anything in the
  // child.
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                     environment.data(),
                     launch.workingDir.empty() ? nullptr : launch.workingDir.c_str(), &startup,
                     &created) == 0) {
    return GetLastError();
  }
  process_ = Handle(created.hProcess);
  thread = Handle(created.hThread);
  pid_ = created.dwProcessId;
  return 0;
}

void Run::adoptAndResume(const Handle& thread) {
  if (!job_.adopt(process_.get())) {
    // The error is read before TerminateProcess can overwrite it. The process is not in the job,
    // so the destructor's endEveryProcess() would not reach it and it would stay suspended.
    const DWORD error = GetLastError();
    TerminateProcess(process_.get(), kEndedByHarness);
    fail("AssignProcessToJobObject", error);
  }
  // ResumeThread returns the previous suspend count, 1 here, and -1 only on failure.
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    fail("ResumeThread");
  }
}

// Only the child holds its ends now, so end of input and end of output are the child's.
void Run::keepTheParentsEnds(const Launch& launch, Pipes& pipes) {
  if (launch.input == Input::kPipe) {
    input_ = std::move(pipes.in.write);
  }
  pipes.out.write.reset();
  pipes.err.write.reset();
  out_ = std::make_unique<Collector>(std::move(pipes.out.read));
  err_ = std::make_unique<Collector>(std::move(pipes.err.read));
}

bool Run::programEnded() const { return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

void Run::write(const std::string& bytes) const {
  // Valid only between a start() with Input::kPipe and closeInput().
  if (!input_.valid()) {
    throw std::logic_error("the child's input is not a pipe");
  }
  DWORD written = 0;
  if (WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ==
      0) {
    fail("WriteFile");
  }
}

std::string Run::awaitEnd(const std::string& program, Clock::time_point deadline) {
  // Each wait measures against the same deadline, so a later one gets only the time that the
  // earlier ones left.
  if (WaitForSingleObject(process_.get(), millisecondsUntil(deadline)) != WAIT_OBJECT_0) {
    return program + " did not end within the deadline";
  }
  if (!job_.awaitEveryProcessEnded(deadline)) {
    return program + " ended, but a process it started still runs at the deadline";
  }
  if (!out_->awaitEnd(deadline) || !err_->awaitEnd(deadline)) {
    return "the output of " + program + " did not end";  // held by a process outside the job
  }
  return {};
}

std::string Run::lossUnderWine() {
  if (!underWine()) {
    return {};
  }
  const std::vector<HANDLE> others = job_.startedBesides(pid_);
  if (std::any_of(others.begin(), others.end(), neverRan)) {
    return "a process that it started never ran";
  }
  if (others.empty() && status() == 1 && out_->text().empty() && err_->text().empty()) {
    return "it ended before its main (status 1, no output)";
  }
  return {};
}

bool Run::startedOneUnseen() {
  const std::vector<HANDLE> others = job_.startedBesides(pid_);
  return std::find(others.begin(), others.end(), nullptr) != others.end();
}

Outcome Run::outcome() const {
  Outcome outcome;
  outcome.out = out_->text();
  outcome.err = err_->text();
  outcome.exited = true;
  // Windows codes above the range of int turn negative: 0xC0000005 becomes -1073741819.
  outcome.status = static_cast<int>(status());
  return outcome;
}

DWORD Run::status() const {
  DWORD status = 0;
  if (GetExitCodeProcess(process_.get(), &status) == 0) {
    fail("GetExitCodeProcess");
  }
  return status;
}

}  // namespace demo_test::windows_run
