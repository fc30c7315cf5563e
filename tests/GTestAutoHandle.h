#ifndef TESTS_GTESTAUTOHANDLE_H_
#define TESTS_GTESTAUTOHANDLE_H_

// Read before googletest's own sources in a Windows build without its thread support: its
// Windows death tests still hold their handles in this class, which only the thread support
// declares. Plain C++11, as googletest's own sources are.

#include <windows.h>

// NOLINTNEXTLINE(modernize-concat-nested-namespaces): C++11
namespace testing {
namespace internal {

// Owns a handle and closes it when replaced or destroyed; null and INVALID_HANDLE_VALUE own none.
class AutoHandle {
 public:
  AutoHandle() = default;
  explicit AutoHandle(HANDLE handle) : handle_(handle) {}
  AutoHandle(const AutoHandle&) = delete;
  AutoHandle& operator=(const AutoHandle&) = delete;
  AutoHandle(AutoHandle&&) = delete;
  AutoHandle& operator=(AutoHandle&&) = delete;
  ~AutoHandle() { Reset(); }

  // NOLINTNEXTLINE(modernize-use-nodiscard): C++11
  HANDLE Get() const { return handle_; }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle_ != handle && handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace internal
}  // namespace testing

#endif  // TESTS_GTESTAUTOHANDLE_H_
