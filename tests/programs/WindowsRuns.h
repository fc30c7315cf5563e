#ifndef TESTS_PROGRAMS_WINDOWSRUNS_H_
#define TESTS_PROGRAMS_WINDOWSRUNS_H_

#include <gtest/gtest.h>

#include <cstdio>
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

// When Wine loses the interpreter that a program starts for its pause, the run just ends after
// its whole transcript, with no prompt. Only that is run once more, and said; a program that
// never pauses still fails, because it does so twice.
inline bool lostThePause(const std::string& out, const Program& program) {
  if (!underWine() || out != withCrLf(program.transcript)) {
    return false;
  }
  static_cast<void>(std::fprintf(
      stderr, "warning: %s showed no prompt under Wine; running it once more\n", program.name));
  return true;
}

inline Outcome runToThePause(const Launch& launch, const Program& program) {
  Outcome outcome = run(launch);
  if (outcome.exited && outcome.status == 0 && lostThePause(outcome.out, program)) {
    outcome = run(launch);
  }
  return outcome;
}

inline Launch launchOf(const std::string& program, Input input = Input::kEmpty) {
  Launch launch;
  launch.program = program;
  launch.input = input;
  return launch;
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_WINDOWSRUNS_H_
