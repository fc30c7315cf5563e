#ifndef TESTS_PROGRAMS_SKIPIFMISSING_H_
#define TESTS_PROGRAMS_SKIPIFMISSING_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace demo_test {

// Skips a test whose tool is not installed here, or fails it under CI, which installs every one.
// A skip returns only from this helper: the test returns when IsSkipped() says so.
inline void skipIfMissing(const std::string& missing) {
  if (missing.empty()) {
    return;
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe): tests run on one thread
  if (std::getenv("CI") != nullptr) {
    FAIL() << missing;
  }
  GTEST_SKIP() << missing;
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_SKIPIFMISSING_H_
