#include "harness/windows/Job.h"

#include <winternl.h>

namespace demo_test::windows_run {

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

}  // namespace demo_test::windows_run
