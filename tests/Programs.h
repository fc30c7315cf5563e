#ifndef TESTS_PROGRAMS_H_
#define TESTS_PROGRAMS_H_

#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "ChildProcess.h"

namespace demo_test {

// The three built programs and what each writes before its pause, with Unix line ends.
struct Program {
  const char* name;
  const char* path;
  const char* transcript;  // everything written before the pause
};

// Lets the parameterised tests name their cases after the program.
inline void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

inline constexpr std::array kPrograms = {
    Program{"filmdemo", FILMDEMO_PATH,
            "Objek dari class film sudah dibuat!\n"
            "1\n"
            "Sang Pemimpi\n"
            "Drama\n"
            "5000\n"
            "\n"
            "Objek dari class film sudah dihancurkan!\n"
            "Objek dari class film sudah dibuat!\n"
            "Objek dari class film sudah dihancurkan!\n"
            "\n"},
    // The last line stays open: the pause continues it.
    Program{"motordemo", MOTORDEMO_PATH,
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
            "Destruktor motor sudah dijalankan!"},
    Program{"pegawaidemo", PEGAWAIDEMO_PATH,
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
            "\n"},
};

// Every run ends by returning 0, whatever its input, output or pause did.
inline void expectCleanExit(const Outcome& outcome) {
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
}

}  // namespace demo_test

#endif  // TESTS_PROGRAMS_H_
