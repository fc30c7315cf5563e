#ifndef TESTS_TEXTFIELDS_H_
#define TESTS_TEXTFIELDS_H_

// A record's text buffer as the tests describe it: the capacity that the record allows, and one
// buffer reached through its setter and getter.
#include <gtest/gtest.h>

#include <cstddef>

namespace demo_test {

// A buffer's capacity, terminator included: the range that the record allows, and the value
// chosen within it. The chosen value is written here again on purpose, so that moving it within
// the range is a deliberate change of the test too.
struct Capacity {
  std::size_t lowest;
  std::size_t highest;
  std::size_t chosen;
};

// The record's own constant against the range and the chosen value.
inline void expectDeclared(const char* name, std::size_t declared, const Capacity& capacity) {
  EXPECT_GE(declared, capacity.lowest) << name << ": below what the record allows";
  EXPECT_LE(declared, capacity.highest) << name << ": above what the record allows";
  EXPECT_EQ(declared, capacity.chosen) << name << ": not the chosen capacity";
}

// One text buffer of a record, as a caller reaches it: through the char* getter, which a caller
// may also write through.
template <typename Record>
struct TextField {
  const char* name;
  // The record's constant for the buffer's capacity, which the checks size their texts with.
  std::size_t declared;
  Capacity capacity;
  void (*set)(Record&, const char*);
  char* (*get)(Record&);
};

}  // namespace demo_test

#endif  // TESTS_TEXTFIELDS_H_
