#include "PauseConsole.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

void pauseConsole() {
  // Both layers: std::cout may hold text of its own, and stdio may hold what it was handed. The
  // interpreter writes to the same console, so our text has to be out before it starts.
  std::cout.flush();
  static_cast<void>(std::fflush(stdout));
  // The command line is a fixed literal and nothing outside the program can change it. Its
  // status is ignored: a missing interpreter or an unknown command must not change the run.
  // NOLINTNEXTLINE(cert-env33-c): handing PAUSE to the interpreter is the whole point
  static_cast<void>(std::system("PAUSE"));
}
