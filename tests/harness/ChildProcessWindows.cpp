#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"

namespace demo_test {
namespace {

using Clock = std::chrono::steady_clock;

// Starts of one child in all, when Wine loses it again and again. Wine loses about one start in
// a few thousand, so losing three in a row is no longer Wine's chance.
constexpr int kMostStarts = 3;

// The exit status of a process that the harness ended, unlike any a lost start shows.
constexpr UINT kEndedByHarness = ERROR_PROCESS_ABORTED;

[[noreturn]] void fail(const std::string& what, DWORD error = GetLastError()) {
  throw std::runtime_error(what + " failed, error " + std::to_string(error));
}

DWORD millisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::max<decltype(left)>(left, 0));
}

// Closes a handle when it goes out of scope, unless it was released first.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset();
    handle_ = std::exchange(other.handle_, nullptr);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void reset() {
    if (valid()) {
      CloseHandle(handle_);
    }
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// A pipe whose child end is inherited and whose parent end is not.
struct Pipe {
  Handle read;
  Handle write;
};

Pipe makePipe(bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) {
    fail("CreatePipe");
  }
  Pipe pipe{Handle(readEnd), Handle(writeEnd)};
  if (SetHandleInformation(childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0) == 0) {
    fail("SetHandleInformation");
  }
  return pipe;
}

// Quotes one argument the way the C runtime splits a command line back into argv.
std::string quoted(const std::string& argument) {
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

std::string commandLineOf(const Launch& launch) {
  std::string commandLine = quoted(launch.program);
  for (const std::string& argument : launch.args) {
    commandLine += ' ' + quoted(argument);
  }
  return commandLine;
}

// The parent's environment block, with PATH replaced unless path is empty and the extra entries
// added.
std::vector<char> environmentFor(const Launch& launch) {
  std::vector<char> block;
  const auto add = [&block](const std::string& entry) {
    block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  };
  char* const strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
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
  block.push_back('\0');
  return block;
}

std::string currentTestName() {
  const ::testing::TestInfo* const test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test == nullptr ? "(no test)" : std::string(test->test_suite_name()) + "." + test->name();
}

// Appends one line to the log of the whole test run, when the test runner names one.
void appendToRetryLog(const std::string& line) {
  const DWORD size = GetEnvironmentVariableA(kWineRetryLogVariable, nullptr, 0);
  if (size == 0) {
    return;
  }
  std::string path(size, '\0');
  path.resize(GetEnvironmentVariableA(kWineRetryLogVariable, path.data(), size));
  // Appends from every test process at once land whole, each at the end.
  const Handle log(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!log.valid() ||
      WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) == 0) {
    fail("appending to the retry log " + path);
  }
}

// Says in the test's output, and in the log of the whole run, that a lost start is retried: a
// retry that nobody counts could hide a fault.
void logRetry(const std::string& program, const std::string& loss) {
  static_cast<void>(std::fprintf(stderr, "warning: Wine lost %s: %s; starting it again\n",
                                 program.c_str(), loss.c_str()));
  appendToRetryLog(currentTestName() + ": " + program + ": " + loss + "\n");
}

// Under Wine, a process whose start was lost before it ran any code of its own has no process
// environment block: the new process makes its own as it starts, and the lost starts fail just
// before (Wine says "failed to map the shared user data"). Measured under Wine 8, every start so
// lost had no block, and every process that ran had one; Windows gives every process a block.
// A process that could not be opened in time cannot be judged, so it counts as one that ran.
bool neverRan(HANDLE process) {
  if (process == nullptr) {
    return false;
  }
  PROCESS_BASIC_INFORMATION basic{};
  ULONG size = 0;
  const NTSTATUS asked =
      NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &size);
  return asked == 0 && basic.PebBaseAddress == nullptr;
}

// Collects everything the child writes to one pipe, on a thread of its own, so that a full pipe
// never stalls the child while the parent waits.
class Collector {
 public:
  explicit Collector(Handle from)
      : from_(std::move(from)), thread_([this] {
          std::vector<char> chunk(4096);
          DWORD got = 0;
          // A pipe ends only with a failed read: a read of no bytes is a writer's empty write.
          while (ReadFile(from_.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got,
                          nullptr) != 0) {
            const std::lock_guard<std::mutex> lock(mutex_);
            text_.append(chunk.data(), got);
            changed_.notify_all();
          }
          const std::lock_guard<std::mutex> lock(mutex_);
          ended_ = true;
          changed_.notify_all();
        }) {}
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;
  Collector(Collector&&) = delete;
  Collector& operator=(Collector&&) = delete;
  // The pipe ends once every process holding its other end has gone; the owner makes sure of
  // that before it lets a collector go.
  ~Collector() { thread_.join(); }

  [[nodiscard]] std::string text() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  // Waits until the pipe ends; false if the deadline passes first.
  bool awaitEnd(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return ended_; });
  }
  // Waits until `seen` holds for the text, the pipe ends, or the deadline passes.
  bool waitUntil(const std::function<bool(const std::string&)>& seen, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return seen(text_) || ended_; }) &&
           seen(text_);
  }

 private:
  Handle from_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  bool ended_ = false;
  std::thread thread_;
};

// A job object that holds the program and every process it starts. Ending the job ends them all,
// and so does closing it, so nothing that a child started outlives the harness's hold on it, nor
// keeps a pipe open. Its completion port tells of every process that joins the job, even one that
// is lost before it runs, and of the last one ending.
class Job {
 public:
  Job() {
    if (!job_.valid() || !port_.valid()) {
      fail("CreateJobObject or CreateIoCompletionPort");
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{nullptr, port_.get()};
    if (SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                sizeof limits) == 0 ||
        SetInformationJobObject(job_.get(), JobObjectAssociateCompletionPortInformation,
                                &association, sizeof association) == 0) {
      fail("SetInformationJobObject");
    }
    watcher_ = std::thread([this] { watchThePort(); });
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  Job(Job&&) = delete;
  Job& operator=(Job&&) = delete;
  ~Job() {
    endEveryProcess();
    PostQueuedCompletionStatus(port_.get(), 0, kStopKey, nullptr);
    watcher_.join();
  }

  [[nodiscard]] bool adopt(HANDLE process) const {
    return AssignProcessToJobObject(job_.get(), process) != 0;
  }
  void endEveryProcess() const { TerminateJobObject(job_.get(), kEndedByHarness); }
  // False if the deadline passes before the job's last process has ended.
  bool awaitEveryProcessEnded(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return empty_; });
  }
  // Every process that joined the job except `pid`, each held open since it joined (null where
  // it had gone before it could be opened). Complete once every process has ended.
  [[nodiscard]] std::vector<HANDLE> startedBesides(DWORD pid) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HANDLE> others;
    for (const auto& [joined, process] : joined_) {
      if (joined != pid) {
        others.push_back(process.get());
      }
    }
    return others;
  }

 private:
  static constexpr ULONG_PTR kStopKey = 1;  // the job's own messages come with key 0

  void watchThePort() {
    for (;;) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED detail = nullptr;
      if (GetQueuedCompletionStatus(port_.get(), &message, &key, &detail, INFINITE) == 0 ||
          key == kStopKey) {
        return;
      }
      // A job message carries the process id where an I/O would carry its OVERLAPPED.
      const DWORD pid = PtrToUlong(detail);
      if (message == JOB_OBJECT_MSG_NEW_PROCESS) {
        // At once: a process that Wine lost is gone again within moments.
        Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        const std::lock_guard<std::mutex> lock(mutex_);
        joined_.emplace_back(pid, std::move(process));
      } else if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
        const std::lock_guard<std::mutex> lock(mutex_);
        empty_ = true;
        changed_.notify_all();
      }
    }
  }

  Handle job_{CreateJobObjectA(nullptr, nullptr)};
  Handle port_{CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<DWORD, Handle>> joined_;
  bool empty_ = false;
  std::thread watcher_;
};

// One start of the program: its process, in a job of its own, and the collectors of its output.
class Run {
 public:
  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  Run(Run&&) = delete;
  Run& operator=(Run&&) = delete;
  // Ends every process of the run first, so that the collectors see their pipes end.
  ~Run() {
    input_.reset();
    job_.endEveryProcess();
    out_.reset();
    err_.reset();
  }

  // Starts the program suspended, puts it in the job and only then lets it go, so that every
  // process it starts is in the job from the first. Gives CreateProcess's error, or 0.
  DWORD start(const Launch& launch) {
    std::string commandLine = commandLineOf(launch);
    std::vector<char> environment = environmentFor(launch);
    Pipe outPipe = makePipe(false);
    Pipe errPipe = makePipe(false);
    Pipe inPipe = makePipe(true);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const Handle empty(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));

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
        startup.hStdInput = inPipe.read.get();
        break;
    }
    startup.hStdOutput = launch.output == Output::kClosed ? nullptr : outPipe.write.get();
    startup.hStdError = errPipe.write.get();
    PROCESS_INFORMATION created{};
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                       environment.data(),
                       launch.workingDir.empty() ? nullptr : launch.workingDir.c_str(), &startup,
                       &created) == 0) {
      return GetLastError();
    }
    process_ = Handle(created.hProcess);
    const Handle thread(created.hThread);
    pid_ = created.dwProcessId;
    if (!job_.adopt(process_.get())) {
      const DWORD error = GetLastError();
      TerminateProcess(process_.get(), kEndedByHarness);
      fail("AssignProcessToJobObject", error);
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
      fail("ResumeThread");
    }
    // Only the child holds its ends now, so end of input and end of output are the child's.
    if (launch.input == Input::kPipe) {
      input_ = std::move(inPipe.write);
    }
    outPipe.write.reset();
    errPipe.write.reset();
    out_ = std::make_unique<Collector>(std::move(outPipe.read));
    err_ = std::make_unique<Collector>(std::move(errPipe.read));
    return 0;
  }

  [[nodiscard]] Collector& out() const { return *out_; }
  [[nodiscard]] bool programEnded() const {
    return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
  }

  void write(const std::string& bytes) const {
    if (!input_.valid()) {
      throw std::logic_error("the child's input is not a pipe");
    }
    DWORD written = 0;
    if (WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                  nullptr) == 0) {
      fail("WriteFile");
    }
  }
  void closeInput() { input_.reset(); }

  // Waits until the program, every process it started and both pipes have ended. Says what did
  // not end by the deadline, or nothing.
  std::string awaitEnd(const std::string& program, Clock::time_point deadline) {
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

  // How Wine lost this run, which has ended, if it provably did: the program ended before its
  // main (status 1, no output at all, nothing started), or a process it started, such as the
  // interpreter of its pause, never ran. Empty for a run that is the program's own doing, a pause
  // it skipped included: then the job saw no interpreter start at all.
  std::string lossUnderWine() {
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
  // Whether a process that the program started had gone before the job's watcher could hold it,
  // so that whether it ran cannot be told.
  [[nodiscard]] bool startedOneUnseen() {
    const std::vector<HANDLE> others = job_.startedBesides(pid_);
    return std::find(others.begin(), others.end(), nullptr) != others.end();
  }

  [[nodiscard]] Outcome outcome() const {
    Outcome outcome;
    outcome.out = out_->text();
    outcome.err = err_->text();
    outcome.exited = true;
    outcome.status = static_cast<int>(status());
    return outcome;
  }

 private:
  [[nodiscard]] DWORD status() const {
    DWORD status = 0;
    if (GetExitCodeProcess(process_.get(), &status) == 0) {
      fail("GetExitCodeProcess");
    }
    return status;
  }

  Job job_;
  Handle process_;
  DWORD pid_ = 0;
  Handle input_;  // the parent's end of the child's standard input
  std::unique_ptr<Collector> out_;
  std::unique_ptr<Collector> err_;
};

}  // namespace

struct Child::Impl {
  Launch launch;
  std::unique_ptr<Run> run;
  std::string sent;  // everything sent so far, so that a run started again reads it too
  int starts = 0;

  explicit Impl(Launch what) : launch(std::move(what)) {
    if (launch.output == Output::kFull) {
      throw std::logic_error("Windows has no device that is always full");
    }
    if (launch.terminal) {
      throw std::logic_error("the harness has no terminal on Windows");
    }
    startWithRetry();
  }

  // Starts the program in a new run, and under Wine starts it again while Wine fails to create
  // it. A run started again is sent what the last one was.
  void startWithRetry() {
    for (;;) {
      ++starts;
      auto next = std::make_unique<Run>();
      const DWORD error = next->start(launch);
      if (error == 0) {
        run = std::move(next);
        break;
      }
      if (error != ERROR_INTERNAL_ERROR || !mayStartAgain()) {
        fail("CreateProcess of " + launch.program, error);
      }
      logRetry(launch.program, "it could not be created (ERROR_INTERNAL_ERROR)");
    }
    if (!sent.empty()) {
      run->write(sent);
    }
  }

  // Once the run has ended: starts the program again if Wine provably lost the run. Nothing else
  // is ever retried.
  bool restartIfLost() {
    const std::string loss = run->lossUnderWine();
    if (loss.empty() && underWine() && run->startedOneUnseen()) {
      static_cast<void>(std::fprintf(
          stderr,
          "note: a process that %s started ended before it could be examined, so the run "
          "stands as it is, even if Wine lost that process\n",
          launch.program.c_str()));
    }
    if (loss.empty() || !mayStartAgain()) {
      return false;
    }
    logRetry(launch.program, loss);
    startWithRetry();
    return true;
  }

  [[nodiscard]] bool mayStartAgain() const { return underWine() && starts < kMostStarts; }

  bool waitUntil(const std::function<bool(const std::string&)>& seen) {
    for (;;) {
      const auto deadline = Clock::now() + launch.patience;
      if (run->out().waitUntil(seen, deadline)) {
        return true;
      }
      // The output ended or the deadline passed; only a run that has ended can be judged lost.
      if (!run->awaitEnd(launch.program, deadline).empty() || !restartIfLost()) {
        return false;
      }
    }
  }

  Outcome finish() {
    do {
      run->closeInput();
      const std::string unended = run->awaitEnd(launch.program, Clock::now() + launch.patience);
      if (!unended.empty()) {
        throw std::runtime_error(unended);
      }
    } while (restartIfLost());
    return run->outcome();
  }
};

Child::Child(const Launch& launch) : impl_(std::make_unique<Impl>(launch)) {}
Child::~Child() = default;

bool Child::waitUntil(const std::function<bool(const std::string&)>& seen) {
  return impl_->waitUntil(seen);
}
std::string Child::output() const { return impl_->run->out().text(); }
bool Child::running() const { return !impl_->run->programEnded(); }

void Child::send(const std::string& bytes) {
  impl_->run->write(bytes);
  impl_->sent += bytes;
}

void Child::signalJob(int /*signalNumber*/) {
  throw std::logic_error("Windows has no signals to send to a process group");
}
void Child::signalProcessOfJob(int /*processId*/, int /*signalNumber*/) {
  throw std::logic_error("Windows has no signals to send to a process");
}
bool Child::waitUntilStopped() { throw std::logic_error("the harness has no terminal on Windows"); }
void Child::continueInForeground() {
  throw std::logic_error("the harness has no terminal on Windows");
}
void Child::resetTerminalMode() {
  throw std::logic_error("the harness has no terminal on Windows");
}
TerminalReads Child::terminalReads() const {
  throw std::logic_error("the harness has no terminal on Windows");
}
bool Child::waitUntilTerminalModeChanges() {
  throw std::logic_error("the harness has no terminal on Windows");
}

Outcome Child::finish() { return impl_->finish(); }

Outcome run(const Launch& launch) { return Child(launch).finish(); }

bool underWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace demo_test
