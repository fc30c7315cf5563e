#ifndef TESTS_PROGRAMS_WINDOWSRUNS_H_
#define TESTS_PROGRAMS_WINDOWSRUNS_H_

#include <gtest/gtest.h>

#include <string>

#include "harness/ChildProcess.h"
#include "programs/Programs.h"

namespace demo_test {

// Standard output in text mode ends every line with CR LF, as Windows programs do. Fails unless
// the output is the whole transcript and then the interpreter's prompt, which continues the last
// line; gives the prompt.
inline std::string promptAfterTranscript(const std::string& out, const Program& program) {
  const std::string transcript = withCrLf(program.transcript);
  EXPECT_EQ(out.substr(0, transcript.size()), transcript);
  for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) {
    EXPECT_TRUE(at > 0 && out[at - 1] == '\r') << "a bare LF at " << at;
  }
  std::string prompt = out.size() > transcript.size() ? out.substr(transcript.size()) : "";
  EXPECT_NE(prompt, "");
  EXPECT_TRUE(prompt.empty() || (prompt.front() != '\r' && prompt.front() != '\n')) << prompt;
  return prompt;
}

inline Launch launchOf(const std::string& program, Input input = Input::kEmpty) {
  Launch launch;
  launch.program = program;
  launch.input = input;
  return launch;
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_WINDOWSRUNS_H_
