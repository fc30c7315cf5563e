#ifndef TESTS_PROGRAMS_LIMITS_H_
#define TESTS_PROGRAMS_LIMITS_H_

// What a terminal row expects of the pause, and every accepted difference from the promises: one
// table, for both terminal tables, which docs/pause.md's table of limits lists row for row.
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "programs/PauseOnTerminal.h"

namespace demo_test {

// In an expectation: what differs from run to run, and is not checked.
inline constexpr std::nullopt_t kVaries = std::nullopt;

// What a row expects: what the promises give, or, where a shell's own behaviour makes one
// impossible, what it does instead. The job-control table checks the line end alone.
struct Expected {
  int status = 0;
  std::optional<bool> signalKeys = true;
  std::optional<bool> lineEnded = true;  // the shell's prompt starts a line of its own
  // More than its line end follows the pause's last prompt: the shell's messages.
  std::optional<bool> moreAfterPrompt = false;
  int prompts = 1;
  bool signalIgnored = false;
  bool pauseOutlives = false;
  std::optional<bool> blankLine = false;
  std::optional<bool> promptEnded = false;
  bool shellEnds = false;  // the shell itself ends, and with it the run
};

// The harness's own job-control shell, in front of each interpreter of the job-control table,
// without line editing and with it.
inline constexpr const char* kJobShell = "jobShell";
inline constexpr const char* kJobShellWithLineEditing = "jobShellWithLineEditing";

// A row's shells, /bin/sh or signals that it leaves open.
inline const std::vector<std::string> kAnyShell;
inline const std::vector<int> kAnySignal;

// An accepted difference, measured on Debian 12: for these shells in front (an interactive shell,
// or the harness's job shell), in front of these /bin/sh (for the job shell, the interpreter of
// the pause), for the endings of these ways and signals, what a row sees instead, and why.
struct Limit {
  const char* cause;
  std::vector<std::string> shells;
  std::vector<std::string> binShs;
  std::vector<Way> ways;
  std::vector<int> signals;
  void (*instead)(Expected&, const Ending&);
};

inline const std::vector<Limit>& limits() {
  static const std::vector<Limit> table = {
      // The interactive shells' handling of the terminal's mode.
      {"At every later command it puts back the mode that it found when the job ended (zsh its "
       "own, with only icanon and echo turned on again): when the program dies first, whether "
       "the pause has restored the mode before the shell takes it is a race, which the shell "
       "mostly wins, and later commands then run without signal keys or flow control",
       {"busyboxAsh", "busyboxSh", "zsh", "yashLineEditing"},
       {"dash"},
       {Way::kSignalToJob, Way::kSignalToProgram},
       {SIGHUP, SIGKILL, SIGTERM},
       [](Expected& expected, const Ending&) { expected.signalKeys = kVaries; }},
      {"When a job that was stopped ends, yash puts back the mode that it saved at the stop: the "
       "pause's, with no signal keys",
       {"yash", "yashLineEditing"},
       {"dash"},
       {Way::kStopAndContinue, Way::kStopWhileDraining},
       kAnySignal,
       [](Expected& expected, const Ending&) { expected.signalKeys = false; }},
      {"dash reads its commands in whatever mode the terminal has: after a stop while the pause "
       "drains, its read finds the end of its input, and dash exits",
       {"dash"},
       {"dash"},
       {Way::kStopWhileDraining},
       kAnySignal,
       [](Expected& expected, const Ending&) { expected.shellEnds = true; }},
      // What the shells report.
      {"yash reports a job that a signal ended as 384 plus the signal's number",
       {"yash", "yashLineEditing"},
       {"dash"},
       {Way::kSignalToJob, Way::kSignalToProgram},
       {SIGHUP, SIGKILL, SIGTERM},
       [](Expected& expected, const Ending& ending) {
         expected.status = 384 + ending.signalNumber;
       }},
      // SIGQUIT to the job, which /bin/sh does not ignore.
      {"With dash as /bin/sh, SIGQUIT to the job ends dash first: the program exits with status 0 "
       "before the pause, and whether the pause restores the mode and ends its line before the "
       "shell reads and shows its prompt is a race (zsh and yash then mark the open line)",
       {"bash", "bashPosix", "zsh", "mksh", "dash", "busyboxAsh", "busyboxSh", "yashLineEditing",
        "yash"},
       {"dash"},
       {Way::kSignalToJob},
       {SIGQUIT},
       [](Expected& expected, const Ending&) {
         expected.signalKeys = kVaries;
         expected.lineEnded = kVaries;
         expected.moreAfterPrompt = kVaries;
         expected.promptEnded = kVaries;
       }},
      {"busybox as /bin/sh starts PAUSE with SIGQUIT ignored: SIGQUIT does nothing, and the pause "
       "goes on waiting",
       {"bash"},
       {"busybox"},
       {Way::kSignalToJob, Way::kSignalToPause},
       {SIGQUIT},
       [](Expected& expected, const Ending&) { expected.signalIgnored = true; }},
      // posh has no job control: the program runs in posh's own process group.
      {"posh has no job control: a signal to the job reaches posh too, and it reports the program "
       "as ended by the signal",
       {"posh"},
       {"dash"},
       {Way::kSignalToJob},
       {SIGINT, SIGQUIT},
       [](Expected& expected, const Ending& ending) {
         expected.status = 128 + ending.signalNumber;
       }},
      {"posh, interrupted too, ends the pause's line itself: the pause's line end leaves a blank "
       "line",
       {"posh"},
       {"dash"},
       {Way::kSignalToJob},
       {SIGINT},
       [](Expected& expected, const Ending&) {
         expected.moreAfterPrompt = true;
         expected.blankLine = true;
       }},
      {"posh, sent SIGQUIT too, writes its message as the pause ends: whether the pause's line end "
       "comes first is a race",
       {"posh"},
       {"dash"},
       {Way::kSignalToJob},
       {SIGQUIT},
       [](Expected& expected, const Ending&) {
         expected.lineEnded = kVaries;
         expected.moreAfterPrompt = kVaries;
         expected.blankLine = kVaries;
         expected.promptEnded = kVaries;
       }},
      {"posh has no job control: its commands run in its own group, which nothing orphans, so the "
       "program killed alone leaves the pause waiting, and it would take what is typed next",
       {"posh"},
       {"dash"},
       {Way::kSignalToProgram},
       kAnySignal,
       [](Expected& expected, const Ending&) { expected.pauseOutlives = true; }},
      {"posh has no job control: SIGHUP to the job reaches posh too, and ends it",
       {"posh"},
       {"dash"},
       {Way::kSignalToJob},
       {SIGHUP},
       [](Expected& expected, const Ending&) { expected.shellEnds = true; }},
      {"posh has no job control, and says nothing at a stop: stopped after the key, the pause "
       "leaves its line open, and posh's prompt continues it",
       {"posh"},
       {"dash"},
       {Way::kStopWhileDraining},
       kAnySignal,
       [](Expected& expected, const Ending&) {
         expected.lineEnded = false;
         expected.moreAfterPrompt = false;
       }},
      {"posh, without job control, starts a job with `&` reading from /dev/null: no pause waits",
       {"posh"},
       {"dash"},
       {Way::kBackgroundThenFg},
       kAnySignal,
       [](Expected& expected, const Ending&) { expected.prompts = 0; }},
      // The harness's own shell, in front of each interpreter.
      {"A pause that ends before it learns that the program has gone ends its line, and the "
       "shell shows its report and its prompt as soon as the program has died: whether that line "
       "end comes before them, or after them as a blank line, is a race",
       kAnyShell,
       kAnyShell,
       {Way::kSignalToJob, Way::kSignalToProgram},
       {SIGHUP, SIGKILL, SIGTERM},
       [](Expected& expected, const Ending&) { expected.blankLine = kVaries; }},
      {"The tests' job shell reports no death: for a signal to the whole job, whether the pause "
       "learns before it ends that the program has gone varies, and with it whether it ends its "
       "line. SIGHUP or SIGTERM ends the program with the pause, and now and then reaches the "
       "pause first (about one run in seven on two busy cores, most under bash as /bin/sh); "
       "SIGQUIT ends dash, as /bin/sh, first, and the program then exits. The rows in front of "
       "the real shells judge where the line end falls for a user",
       {kJobShell},
       kAnyShell,
       {Way::kSignalToJob},
       {SIGHUP, SIGQUIT, SIGTERM},
       [](Expected& expected, const Ending&) { expected.lineEnded = kVaries; }},
  };
  return table;
}

// Whether a limit holds for this row: in front of `shell` and `binSh`, for `ending`.
inline bool holdsFor(const Limit& limit, const std::string& shell, const std::string& binSh,
                     const Ending& ending) {
  const auto lists = [](const std::vector<std::string>& names, const std::string& name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
  };
  const bool way = std::find(limit.ways.begin(), limit.ways.end(), ending.way) != limit.ways.end();
  const bool signal = limit.signals.empty() ||
                      std::find(limit.signals.begin(), limit.signals.end(), ending.signalNumber) !=
                          limit.signals.end();
  return lists(limit.shells, shell) && lists(limit.binShs, binSh) && way && signal;
}

// What the promises give, with every limit that holds for the row applied. Where two hold, both
// do.
inline Expected expectedFor(Expected promised, const std::string& shell, const std::string& binSh,
                            const Ending& ending) {
  for (const Limit& limit : limits()) {
    if (holdsFor(limit, shell, binSh, ending)) {
      limit.instead(promised, ending);
    }
  }
  return promised;
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_LIMITS_H_
