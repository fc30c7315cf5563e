#ifndef TESTS_EXERCISES_EXERCISECHECKS_H_
#define TESTS_EXERCISES_EXERCISECHECKS_H_

#include <ostream>
#include <string>
#include <vector>

namespace demo_test {

// One check the build made: an exercise's check.cpp built on one variant of the learner's files
// (the starting ones, the reference solution, or a fixture) in one standard.
struct ExerciseCheck {
  std::string name;    // exercise, variant and standard
  std::string path;    // the built check
  std::string golden;  // the committed copy of what it writes
  bool passes = false;
};

inline void PrintTo(const ExerciseCheck& check, std::ostream* os) { *os << check.name; }

// Every check the build made, from the build's own list.
const std::vector<ExerciseCheck>& exerciseChecks();

}  // namespace demo_test

#endif  // TESTS_EXERCISES_EXERCISECHECKS_H_
