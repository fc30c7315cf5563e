#ifndef TESTS_TEXTFIELDS_H_
#define TESTS_TEXTFIELDS_H_

// The checks that every text buffer of a record gets, through its setter and getter alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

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
  std::size_t declared;  // the record's constant for the buffer's capacity
  Capacity capacity;
  void (*set)(Record&, const char*);
  char* (*get)(Record&);
};

// Distinct characters, so that a text cut in the wrong place, or shifted, does not read right.
inline std::string textOfLength(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += static_cast<char>('a' + i % 26);
  }
  return text;
}

// The capacity as the setter shows it: the longest text stored whole, and one byte more cut.
template <typename Record>
void expectCapacity(Record& record, const TextField<Record>& field) {
  SCOPED_TRACE(field.name);
  expectDeclared(field.name, field.declared, field.capacity);

  field.set(record, textOfLength(field.capacity.highest * 2).c_str());
  const std::size_t kept = std::strlen(field.get(record));
  EXPECT_GE(kept + 1, field.capacity.lowest) << "stores less than the record allows";
  EXPECT_LE(kept + 1, field.capacity.highest) << "stores more than the record allows";

  const std::size_t longest = field.capacity.chosen - 1;
  field.set(record, textOfLength(longest).c_str());
  EXPECT_EQ(field.get(record), textOfLength(longest))
      << "the longest text that fits is not kept whole";
  field.set(record, textOfLength(longest + 1).c_str());
  EXPECT_EQ(field.get(record), textOfLength(longest))
      << "a text one byte longer is not cut back to the longest";
}

// An address kept from the getter shows the next text set, read before the getter is called
// again: a getter that handed out a copy, refreshed only when it is called, would show the old.
template <typename Record>
void expectKeptAddressShowsTheNewText(Record& record, const TextField<Record>& field) {
  SCOPED_TRACE(field.name);
  field.set(record, textOfLength(field.capacity.chosen - 1).c_str());
  const char* kept = field.get(record);
  // Shorter than the first, so that a missing terminator would show.
  field.set(record, "Z");
  EXPECT_STREQ(kept, "Z");
  EXPECT_EQ(field.get(record), kept);
}

// A text set from the field's own buffer, a few characters on, comes out shifted: source and
// destination overlap, which a copy that runs backwards garbles and a memcpy may (AddressSanitizer
// reports the overlap even where the library's memcpy happens to get it right).
template <typename Record>
void expectTextFromItsOwnBufferShifts(Record& record, const TextField<Record>& field) {
  SCOPED_TRACE(field.name);
  const std::string full = textOfLength(field.capacity.chosen - 1);
  for (const std::size_t shift : {1U, 3U}) {
    SCOPED_TRACE(testing::Message() << "shifted by " << shift);
    field.set(record, full.c_str());
    field.set(record, field.get(record) + shift);
    EXPECT_EQ(field.get(record), full.substr(shift));
  }
}

// A caller overwrote the buffer's last byte, the terminator's place at full length, through the
// char* getter; the next set still terminates inside the buffer, however the text ends. A copy
// that leaves the last byte to the buffer's first zeroing (strncpy of capacity - 1) does not.
template <typename Record>
void expectTerminatedAfterItsLastByteIsOverwritten(Record& record, const TextField<Record>& field) {
  SCOPED_TRACE(field.name);
  const std::size_t capacity = field.declared;
  const std::size_t longest = capacity - 1;
  struct Set {
    const char* ending;
    std::size_t length;
    std::size_t kept;
  };
  const std::array<Set, 3> sets{{
      {"short", 1, 1},
      {"fits exactly", longest, longest},
      {"cut to fit", longest + 1, longest},
  }};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.ending);
    field.get(record)[longest] = 'X';
    field.set(record, textOfLength(set.length).c_str());
    // Read no further than the buffer, so that a missing terminator fails here, not elsewhere.
    const char* buffer = field.get(record);
    const char* terminator = std::find(buffer, buffer + capacity, '\0');
    ASSERT_NE(terminator, buffer + capacity) << "no terminator inside the buffer";
    EXPECT_EQ(std::string(buffer, terminator), textOfLength(set.kept));
  }
}

}  // namespace demo_test

#endif  // TESTS_TEXTFIELDS_H_
