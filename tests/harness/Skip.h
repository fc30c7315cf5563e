#ifndef TESTS_HARNESS_SKIP_H_
#define TESTS_HARNESS_SKIP_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness/Scratch.h"
#include "harness/TerminalSession.h"
#include "harness/posix/Platform.h"

namespace demo_test {

// What a test lacks here: a tool or a privilege that CI gives (a shell, root for a mount
// namespace, the renderer), or what this platform cannot do at all (see the processes of a run
// without Linux's /proc).
enum class Lack { kTool, kPlatform };

// A need of a test's: empty `why` when it is met here.
struct Need {
  Lack lack;
  std::string why;
};

// The one rule for a test that cannot run here, at its first unmet need: it skips, naming why.
// Only a missing tool fails it instead under CI, which installs every one; what the platform
// cannot do skips there too. A skip returns only from this helper: the test returns when
// IsSkipped() or HasFatalFailure() says so.
inline void skipUnlessMet(const std::vector<Need>& needs) {
  for (const Need& need : needs) {
    if (need.why.empty()) {
      continue;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): tests run on one thread
    if (need.lack == Lack::kTool && std::getenv("CI") != nullptr) {
      FAIL() << need.why;
    }
    GTEST_SKIP() << need.why;
  }
}

// A test that needs one tool, which `missing` names when it is not here.
inline void skipIfMissing(const std::string& missing) { skipUnlessMet({{Lack::kTool, missing}}); }

// The need of a tool started by its bare name: on PATH.
inline Need installed(const std::string& binary) {
  return {Lack::kTool, findOnPath(binary).empty() ? binary + " is not installed" : ""};
}

// What a real shell's session needs: a platform where the processes of its run can be seen, and,
// for a /bin/sh of its own, root and a mount namespace whose / can be made private.
inline std::vector<Need> sessionNeeds(bool ownBinSh) {
  return {{Lack::kPlatform, platform::processesUnseen()},
          {Lack::kTool, TerminalSession::unavailable(ownBinSh)}};
}

}  // namespace demo_test

#endif  // TESTS_HARNESS_SKIP_H_
