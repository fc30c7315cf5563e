#ifndef TESTS_PROGRAMS_H_
#define TESTS_PROGRAMS_H_

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "harness/ChildProcess.h"

namespace demo_test {

// How long a run that waits for a key is watched to see that it goes on waiting. A pause that does
// not wait has ended long before (under Wine 8, within 3 ms of its prompt); one that waits is never
// ended by this.
inline constexpr std::chrono::milliseconds kStillWaitingAfter{500};

// The three built programs and what each writes before its pause, with Unix line ends.
struct Program {
  const char* name;
  const char* path;
  const char* failingNewPath;  // the same program, built with an operator new that can fail
  const char* created;         // the constructor's sentence, which starts every record's life
  const char* destroyed;       // the destructor's sentence, which ends it
  const char* transcript;      // everything written before the pause
  const char* mainSource;      // its main.cpp, whose calls the picture of its run follows

  // Its file name in a folder of programs: installed, unpacked or built by hand.
  [[nodiscard]] std::string in(const std::string& folder) const {
    return folder + "/" + name + EXECUTABLE_SUFFIX;
  }
  // What the run has written when it allocates its first (1) or second (2) record.
  [[nodiscard]] std::string writtenBeforeRecord(int record) const {
    const std::string text = transcript;
    return record == 1 ? std::string() : text.substr(0, text.rfind(created));
  }
};

// Lets the parameterised tests name their cases after the program.
inline void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

inline constexpr std::array kPrograms = {
    Program{"filmdemo", FILMDEMO_PATH, FILMDEMO_FAILING_NEW_PATH,
            "Objek dari class film sudah dibuat!", "Objek dari class film sudah dihancurkan!",
            "Objek dari class film sudah dibuat!\n"
            "1\n"
            "Sang Pemimpi\n"
            "Drama\n"
            "5000\n"
            "\n"
            "Objek dari class film sudah dihancurkan!\n"
            "Objek dari class film sudah dibuat!\n"
            "Objek dari class film sudah dihancurkan!\n"
            "\n",
            FILMDEMO_MAIN},
    // The last line stays open: the pause continues it.
    Program{"motordemo", MOTORDEMO_PATH, MOTORDEMO_FAILING_NEW_PATH,
            "Konstruktor motor dijalankan!", "Destruktor motor sudah dijalankan!",
            "Konstruktor motor dijalankan!\n"
            "\n"
            "1\n"
            "HONDA\n"
            "MERAH HITAM\n"
            "MATIC\n"
            "\n"
            "Destruktor motor sudah dijalankan!\n"
            "\n"
            "Konstruktor motor dijalankan!\n"
            "\n"
            "Destruktor motor sudah dijalankan!",
            MOTORDEMO_MAIN},
    Program{"pegawaidemo", PEGAWAIDEMO_PATH, PEGAWAIDEMO_FAILING_NEW_PATH,
            "Objek dari class pegawai sudah dibuat!", "Objek dari class pegawai sudah dihancurkan!",
            "Objek dari class pegawai sudah dibuat!\n"
            "101\n"
            "Gemo\n"
            "I\n"
            "10000\n"
            "5000\n"
            "\n"
            "Objek dari class pegawai sudah dihancurkan!\n"
            "\n"
            "\n"
            "Objek dari class pegawai sudah dibuat!\n"
            "Objek dari class pegawai sudah dihancurkan!\n"
            "\n",
            PEGAWAIDEMO_MAIN},
};

// The programs as copies in another folder, each named with the suffix after its own name
// (filmdemo_cxx11 for "_cxx11").
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a folder and a suffix, as a path reads
inline std::vector<Program> copiesIn(const std::string& folder, const std::string& suffix = "") {
  // The names and paths the table points into, for as long as the test program runs.
  static std::deque<std::string> texts;
  std::vector<Program> copies;
  for (const Program& program : kPrograms) {
    Program copy = program;
    copy.name = texts.emplace_back(program.name + suffix).c_str();
    copy.path = texts.emplace_back(copy.in(folder)).c_str();
    copies.push_back(copy);
  }
  return copies;
}

// The text as a Windows text stream or a terminal shows it: every line end is CR LF.
inline std::string withCrLf(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') {
      shown += '\r';
    }
    shown += c;
  }
  return shown;
}

// Every run ends by returning 0, whatever its input, output or pause did.
inline void expectCleanExit(const Outcome& outcome) {
  EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signalNumber;
  EXPECT_EQ(outcome.status, 0);
}

// A failed allocation ends the run abnormally: never with status 0.
inline void expectAbnormalEnd(const Outcome& outcome) {
  EXPECT_FALSE(outcome.exited && outcome.status == 0)
      << "exited with 0; signal " << outcome.signalNumber;
}

// The launch of the program with its allocation of the given record failing.
inline Launch withFailingAllocation(Launch launch, const Program& program, int record) {
  launch.program = program.failingNewPath;
  launch.environment.push_back("DEMO_FAIL_NEW_AT=" + std::to_string(record));
  return launch;
}

// Names a case of a table of programs after the program, and one of a table of pairs after both.
inline std::string nameOfProgram(const ::testing::TestParamInfo<Program>& info) {
  return info.param.name;
}
template <typename First, typename Second>
std::string nameOfPair(const ::testing::TestParamInfo<std::tuple<First, Second>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_H_
