#ifndef TESTS_HARNESS_WINDOWS_JOB_H_
#define TESTS_HARNESS_WINDOWS_JOB_H_

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "harness/windows/Handles.h"

namespace demo_test::windows_run {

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

// Whether a process that joined a job never ran any code of its own, as when Wine lost its start.
bool neverRan(HANDLE process);

}  // namespace demo_test::windows_run

#endif  // TESTS_HARNESS_WINDOWS_JOB_H_
