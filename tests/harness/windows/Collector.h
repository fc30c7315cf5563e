#ifndef TESTS_HARNESS_WINDOWS_COLLECTOR_H_
#define TESTS_HARNESS_WINDOWS_COLLECTOR_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness/windows/Handles.h"

namespace demo_test::windows_run {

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

}  // namespace demo_test::windows_run

#endif  // TESTS_HARNESS_WINDOWS_COLLECTOR_H_
