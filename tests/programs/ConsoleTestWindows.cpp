// Each built program on a Windows console, as a user sees it in a console window: the screen
// that the console shows, the interpreter's PAUSE waiting on the console's keyboard, and the key
// that ends it.
//
// Ctrl-C is left out: Wine's pseudo console shuts itself down when it reads \x03, where a
// Windows console hands it to the program as a key or a console control event, so under Wine
// it would test Wine's console, not the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "harness/ConsoleRun.h"
#include "harness/Screen.h"
#include "programs/Programs.h"

namespace {

using demo_test::ConsoleLaunch;
using demo_test::ConsoleOutcome;
using demo_test::ConsoleRun;
using demo_test::Program;
using demo_test::Screen;

// The beginning of the interpreter's prompt. Its end differs: Windows says " . . . ", Wine
// "...".
constexpr const char* kPrompt = "Press any key to continue";

ConsoleLaunch launchOf(const Program& program) {
  ConsoleLaunch launch;
  launch.program = program.path;
  return launch;
}

std::string fileNameOf(const Program& program) {
  return std::string(program.name) + EXECUTABLE_SUFFIX;
}

// Counted with every blank and line break left out, since a prompt that continues a long line
// wraps, at a blank or inside a word.
std::size_t promptsOn(const Screen& screen) {
  const auto squeezed = [](std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }),
        text.end());
    return text;
  };
  const std::string text = squeezed(screen.text());
  const std::string prompt = squeezed(kPrompt);
  std::size_t prompts = 0;
  for (std::size_t at = text.find(prompt); at != std::string::npos;
       at = text.find(prompt, at + 1)) {
    ++prompts;
  }
  return prompts;
}

bool showsThePrompt(const Screen& screen) { return promptsOn(screen) > 0; }
bool showsASecondPrompt(const Screen& screen) { return promptsOn(screen) > 1; }

// The screen shows the whole transcript, then the prompt, once, with the cursor after it on its
// line and nothing below: on the transcript's last line when that is still open.
void expectTranscriptThenPrompt(const Screen& screen, const Program& program) {
  const std::string transcript = program.transcript;
  const std::string text = screen.text();
  EXPECT_EQ(text.substr(0, transcript.size()), transcript) << text;
  const std::string prompt = text.size() > transcript.size() ? text.substr(transcript.size()) : "";
  EXPECT_EQ(prompt.rfind(kPrompt, 0), 0U) << "after the transcript: " << prompt;
  EXPECT_EQ(prompt.find('\n'), std::string::npos) << "after the transcript: " << prompt;
  EXPECT_EQ(promptsOn(screen), 1U) << text;
  const std::string openLine = transcript.substr(transcript.rfind('\n') + 1);
  EXPECT_EQ(screen.cursorLine().rfind(openLine + kPrompt, 0), 0U) << screen.cursorLine();
  EXPECT_EQ(screen.cursorLine(), text.substr(text.rfind('\n') + 1));
}

// Once the pause has its key, the program ends with status 0 and no second prompt shows. It and
// its interpreter are all that ran, each once.
void expectTheKeyEndsTheRun(ConsoleRun& run, const Program& program) {
  ASSERT_FALSE(run.waitUntil(showsASecondPrompt)) << run.screen().text();
  // The console has ended, so every process of the run has.
  ASSERT_EQ(run.running(), std::vector<std::string>{}) << "the key did not end the pause";
  const ConsoleOutcome outcome = run.finish();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  expectTranscriptThenPrompt(outcome.screen, program);
  EXPECT_EQ(outcome.started, (std::vector<std::string>{fileNameOf(program), "cmd.exe"}));
}

class ConsoleTest : public ::testing::TestWithParam<Program> {};

TEST_P(ConsoleTest, ShowsTheTranscriptThenThePromptAndWaitsForAKey) {
  ConsoleRun run(launchOf(GetParam()));
  ASSERT_TRUE(run.waitUntil(showsThePrompt)) << run.screen().text();
  const std::string shown = run.screen().text();

  std::this_thread::sleep_for(demo_test::kStillWaitingAfter);
  ASSERT_EQ(run.running(), (std::vector<std::string>{fileNameOf(GetParam()), "cmd.exe"}))
      << "the pause no longer waits";
  const Screen screen = run.screen();
  EXPECT_EQ(screen.text(), shown) << "the screen changed while the pause waited";
  expectTranscriptThenPrompt(screen, GetParam());

  run.type("x");
  expectTheKeyEndsTheRun(run, GetParam());
}

// The console holds a key typed early until something reads it: here, the pause.
TEST_P(ConsoleTest, AKeyTypedBeforeThePromptIsTakenByThePause) {
  ConsoleRun run(launchOf(GetParam()));
  run.type("x");
  const std::string shownWhenTyped = run.screen().text();
  ASSERT_FALSE(showsThePrompt(run.screen()))
      << "the prompt came before the key: " << shownWhenTyped;
  expectTheKeyEndsTheRun(run, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Programs, ConsoleTest, ::testing::ValuesIn(demo_test::kPrograms),
                         demo_test::nameOfProgram);

}  // namespace
