/*
 * Turns Win32 errors into exceptions and makes anonymous pipes to share with a child process.
 */
#include "harness/windows/Handles.h"

#include <stdexcept>
#include <string>

namespace demo_test::windows_run {

[[noreturn]] void fail(const std::string& what, DWORD error) {
  throw std::runtime_error(what + " failed, error " + std::to_string(error));
}

Pipe makePipe(bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) {
    fail("CreatePipe");
  }
  Pipe pipe{Handle(readEnd), Handle(writeEnd)};
  // Both ends start inheritable. With childReads, the write end loses that here: a child holding
  // it would never see its input end.
  if (SetHandleInformation(childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0) == 0) {
    fail("SetHandleInformation");
  }
  return pipe;
}

}  // namespace demo_test::windows_run
