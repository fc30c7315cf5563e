#ifndef TESTS_HARNESS_WINDOWS_HANDLES_H_
#define TESTS_HARNESS_WINDOWS_HANDLES_H_

// Handles, pipes and deadlines, for every part of the Windows backends. Only the harness's own
// Windows sources include these headers.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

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

}  // namespace demo_test::windows_run

#endif  // TESTS_HARNESS_WINDOWS_HANDLES_H_
