#ifndef TESTS_HARNESS_WINDOWSRUN_H_
#define TESTS_HARNESS_WINDOWSRUN_H_

// What the Windows backends share: handles, the job object that holds every process of a run,
// the collectors of its output, one start of a program, and its retries under Wine. Only the
// harness's own Windows sources include this.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"

namespace demo_test::windows_run {

using Clock = std::chrono::steady_clock;

// The exit status of a process that the harness ended, unlike any a lost start shows.
constexpr UINT kEndedByHarness = ERROR_PROCESS_ABORTED;

[[noreturn]] void fail(const std::string& what, DWORD error = GetLastError());

inline DWORD millisecondsUntil(Clock::time_point deadline) {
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

Pipe makePipe(bool childReads);

// The command line that starts the launch's program with its arguments, each quoted as the C
// runtime splits it back.
std::string commandLineOf(const Launch& launch);
// The parent's environment block, with PATH replaced unless the launch's path is empty and the
// extra entries added.
std::vector<char> environmentFor(const Launch& launch);
// Whether a process that joined a job never ran any code of its own, as when Wine lost its start.
bool neverRan(HANDLE process);
// Says in the test's output, and in the log of the whole run, that a lost start is retried.
void logRetry(const std::string& program, const std::string& loss);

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
  // Every process that the program started, each held open since it joined the job (null where
  // it had gone before it could be opened), while the run lives. Complete once every process has
  // ended.
  [[nodiscard]] std::vector<HANDLE> started() { return job_.startedBesides(pid_); }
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

// A program's run, started again under Wine when Wine provably lost it: nothing else is ever
// retried, and every retry is logged.
class RetryingRun {
 public:
  // `name` is what messages call the program.
  RetryingRun(Launch launch, std::string name);

  [[nodiscard]] Run& current() const { return *run_; }
  // Reads until `seen` holds for the output; a run that Wine lost meanwhile is started again.
  bool waitUntil(const std::function<bool(const std::string&)>& seen);
  void send(const std::string& bytes);
  // Waits until every process of the run has ended and tells how the program ended; throws at
  // the deadline. The input is closed first, unless the program reads it through a console
  // host, which must keep it until the program has ended.
  Outcome finish(bool closeInputFirst = true);

 private:
  void startWithRetry();
  bool restartIfLost();
  [[nodiscard]] bool mayStartAgain() const;

  Launch launch_;
  std::string name_;
  std::unique_ptr<Run> run_;
  std::string sent_;  // everything sent so far, so that a run started again reads it too
  int starts_ = 0;
};

}  // namespace demo_test::windows_run

#endif  // TESTS_HARNESS_WINDOWSRUN_H_
