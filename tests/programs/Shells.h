#ifndef TESTS_PROGRAMS_SHELLS_H_
#define TESTS_PROGRAMS_SHELLS_H_

// The interpreters that the terminal tables run the shipped PAUSE under: each as /bin/sh on some
// system, and each way it is started as an interactive shell at a user's prompt.
#include <algorithm>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo_test {

// What sets one way of starting a shell interactively apart.
enum AtPrompt : unsigned {
  kLineEditor = 1U,  // it sets a mode of its own, unlike the pause's, before it reads a line
  // Its jobs run in its own group. Without job control, a job started with `&` reads /dev/null.
  kNoJobControl = 2U,
};

// One way a shell is started interactively, with no start-up files.
struct Interactive {
  const char* name;
  std::vector<std::string> argv;
  unsigned traits = 0;  // of AtPrompt

  [[nodiscard]] bool lineEditor() const { return (traits & kLineEditor) != 0; }
  [[nodiscard]] bool jobControl() const { return (traits & kNoJobControl) == 0; }
};
inline void PrintTo(const Interactive& shell, std::ostream* os) { *os << shell.name; }

// What sets an interpreter of the script apart.
enum AsInterpreter : unsigned {
  kAsSh = 1U,      // started by the name sh, as a system's /bin/sh is
  kOwnTools = 2U,  // its own stty and dd come first on PATH, as on a busybox system
  // It needs setsid to restore the terminal from the background. The others get a setsid that
  // fails, as a system without one (macOS) has none.
  kNeedsSetsid = 4U,
  kStandsAsBinSh = 8U,  // bound over /bin/sh, for system() and the script's first line
};

// An interpreter that runs the PAUSE script, as /bin/sh does on some system, and the ways it is
// typed at as an interactive shell.
struct Shell {
  const char* name;
  const char* binary;  // found on PATH
  const char* option;  // on the script's first line, or nullptr
  unsigned traits;     // of AsInterpreter
  std::vector<Interactive> atPrompt;

  [[nodiscard]] bool asSh() const { return (traits & kAsSh) != 0; }
  [[nodiscard]] bool ownTools() const { return (traits & kOwnTools) != 0; }
  [[nodiscard]] bool needsSetsid() const { return (traits & kNeedsSetsid) != 0; }
  [[nodiscard]] bool standsAsBinSh() const { return (traits & kStandsAsBinSh) != 0; }
};
inline void PrintTo(const Shell& shell, std::ostream* os) { *os << shell.name; }

// The interpreters, each with its package in the install lines of README.md and docs/testing.md,
// and its row in the table of docs/pause.md where it defeats a promise.
inline const std::vector<Shell>& shells() {
  static const std::vector<Shell> table = {
      // Debian's and Ubuntu's.
      {"dash", "dash", nullptr, kStandsAsBinSh, {{"dash", {"dash", "-i"}}}},
      // Fedora's, Arch's, macOS's.
      {"bash",
       "bash",
       nullptr,
       kAsSh | kStandsAsBinSh,
       {{"bash", {"bash", "--norc", "--noprofile", "-i"}, kLineEditor}}},
      {"bashPosix",
       "bash",
       "--posix",
       0,
       {{"bashPosix", {"bash", "--posix", "--norc", "--noprofile", "-i"}, kLineEditor}}},
      // Alpine's. Its line editor reads in a mode like the pause's.
      {"busybox",
       "busybox",
       nullptr,
       kAsSh | kOwnTools | kStandsAsBinSh,
       {{"busyboxAsh", {"busybox", "ash", "-i"}}, {"busyboxSh", {"busybox", "sh", "-i"}}}},
      {"mksh", "mksh", nullptr, kAsSh | kStandsAsBinSh, {{"mksh", {"mksh", "-i"}, kLineEditor}}},
      {"zsh",
       "zsh",
       nullptr,
       kAsSh | kNeedsSetsid | kStandsAsBinSh,
       {{"zsh", {"zsh", "-f", "-i"}, kLineEditor}}},
      {"posh", "posh", nullptr, kAsSh | kStandsAsBinSh, {{"posh", {"posh", "-i"}, kNoJobControl}}},
      {"yash",
       "yash",
       nullptr,
       kAsSh | kStandsAsBinSh,
       {{"yashLineEditing",
         {"yash", "--norcfile", "--noprofile", "-o", "emacs", "-i"},
         kLineEditor},
        {"yash", {"yash", "--norcfile", "--noprofile", "+o", "emacs", "+o", "vi", "-i"}}}},
  };
  return table;
}

inline const Shell& shellNamed(const std::string& name) {
  const std::vector<Shell>& table = shells();
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&name](const Shell& shell) { return name == shell.name; });
  if (found == table.end()) {
    throw std::invalid_argument("no shell " + name);
  }
  return *found;
}

// Every way of starting a shell interactively, in the table's order.
inline std::vector<Interactive> interactiveShells() {
  std::vector<Interactive> all;
  for (const Shell& shell : shells()) {
    all.insert(all.end(), shell.atPrompt.begin(), shell.atPrompt.end());
  }
  return all;
}

// The shells that can stand as /bin/sh, but `but`.
inline std::vector<Shell> binShsBut(const std::string& but) {
  std::vector<Shell> all;
  std::copy_if(shells().begin(), shells().end(), std::back_inserter(all),
               [&but](const Shell& shell) { return shell.standsAsBinSh() && but != shell.name; });
  return all;
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_SHELLS_H_
