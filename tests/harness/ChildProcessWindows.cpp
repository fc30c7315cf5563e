// The pipe backend: the program on pipes, in a job object of its own.
#include <stdexcept>
#include <string>
#include <utility>

#include "ChildProcess.h"
#include "harness/windows/RetryingRun.h"

namespace demo_test {

using windows_run::RetryingRun;

struct Child::Impl {
  RetryingRun run;

  // The launch passes through checked() while the argument for `run` is evaluated, so
  // Output::kFull throws before a RetryingRun exists.
  explicit Impl(const Launch& launch) : run(checked(launch), launch.program) {}

  // Static, since it is called before any member of Impl is initialized.
  static Launch checked(const Launch& launch) {
    if (launch.output == Output::kFull) {
      throw std::logic_error("Windows has no device that is always full");
    }
    return launch;
  }
};

Child::Child(const Launch& launch) : impl_(std::make_unique<Impl>(launch)) {}
Child::~Child() = default;

bool Child::waitUntil(const std::function<bool(const std::string&)>& seen) {
  return impl_->run.waitUntil(seen);
}
std::string Child::output() const { return impl_->run.current().out().text(); }
bool Child::running() const { return !impl_->run.current().programEnded(); }

void Child::send(const std::string& bytes) { impl_->run.send(bytes); }

Outcome Child::finish() { return impl_->run.finish(); }

// The temporary Child lives until the outcome has been returned, and is destroyed also when
// finish() throws.
Outcome run(const Launch& launch) { return Child(launch).finish(); }

// Wine's ntdll exports wine_get_version and Windows' own does not, so finding the name is enough
// and it is never called. GetModuleHandleA takes no reference, so there is nothing to free.
bool underWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace demo_test
