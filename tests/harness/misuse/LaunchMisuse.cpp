// Each kind of launch refuses to be made from, or run as, the other kind: it would silently lose
// what only that kind has. ExpectCompileError.cmake builds this once as it is, which must compile,
// and once for each misuse, which must fail on the line that names it.
#include "harness/ChildProcess.h"
#include "harness/TerminalJob.h"

namespace demo_test {

// What is allowed, beside each misuse, so that a misuse fails for its own reason alone.
void useEachKindAsItIs(const Command& command, const Launch& launch,
                       const TerminalLaunch& terminalLaunch) {
  const Launch fromCommand{command};
  const TerminalLaunch terminalFromCommand{command};
  const Launch copied{launch};
  const TerminalLaunch terminalCopied{terminalLaunch};
  static_cast<void>(fromCommand);
  static_cast<void>(terminalFromCommand);
  static_cast<void>(copied);
  static_cast<void>(terminalCopied);
#if defined(MISUSE_LaunchFromTerminalLaunch)
  static_cast<void>(Launch{terminalLaunch});  // misuse: LaunchFromTerminalLaunch
#elif defined(MISUSE_TerminalLaunchFromLaunch)
  static_cast<void>(TerminalLaunch{launch});  // misuse: TerminalLaunchFromLaunch
#elif defined(MISUSE_ChildOfTerminalLaunch)
  const Child child(terminalLaunch);  // misuse: ChildOfTerminalLaunch
#elif defined(MISUSE_TerminalJobOfLaunch)
  const TerminalJob job(launch);  // misuse: TerminalJobOfLaunch
#elif defined(MISUSE_RunTerminalLaunch)
  static_cast<void>(run(terminalLaunch));  // misuse: RunTerminalLaunch
#elif defined(MISUSE_RunLaunchOnTerminal)
  static_cast<void>(runOnTerminal(launch));  // misuse: RunLaunchOnTerminal
#endif
}

}  // namespace demo_test
