// The checks that every text buffer of every record gets, through its setter and getter alone,
// written once and run for each record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "CoutCapture.h"
#include "TextFields.h"
#include "film/Film.h"
#include "motor/Motor.h"
#include "pegawai/Pegawai.h"

namespace {

using demo_test::TextField;

// Each record: how one is made, and its text fields.

struct FilmFields {
  using Record = Film;
  static Film make() { return Film{0, "", "", 0.0F}; }
  // The title holds 29 characters; the genre's buffer may hold 15 to 18 bytes, and holds 16.
  static constexpr TextField<Film> kTextFields[] = {
      {"judul",
       Film::kJudulCapacity,
       {30, 30, 30},
       [](Film& film, const char* text) { film.setJudulFilm(text); },
       [](Film& film) -> char* { return film.getJudulFilm(); }},
      {"genre",
       Film::kGenreCapacity,
       {15, 18, 16},
       [](Film& film, const char* text) { film.setGenre(text); },
       [](Film& film) -> char* { return film.getGenre(); }},
  };
};

struct MotorFields {
  using Record = motor;
  static motor make() { return motor{0, "", "", ""}; }
  // Brand and colour hold 14 characters each. The type name's buffer is reached only by the
  // names, so its capacity is checked with the record's other tests.
  static constexpr TextField<motor> kTextFields[] = {
      {"merek",
       motor::kMerekCapacity,
       {15, 15, 15},
       [](motor& rec, const char* text) { rec.setMerek(text); },
       [](motor& rec) -> char* { return rec.getMerek(); }},
      {"warna",
       motor::kWarnaCapacity,
       {15, 15, 15},
       [](motor& rec, const char* text) { rec.setWarna(text); },
       [](motor& rec) -> char* { return rec.getWarna(); }},
  };
};

struct PegawaiFields {
  using Record = Pegawai;
  static Pegawai make() { return Pegawai{0, "", "", 0.0F}; }
  // The name holds 29 characters; the grade's buffer may hold 3 to 6 bytes, and holds 6.
  static constexpr TextField<Pegawai> kTextFields[] = {
      {"nama",
       Pegawai::kNamaCapacity,
       {30, 30, 30},
       [](Pegawai& pegawai, const char* text) { pegawai.setnama(text); },
       [](Pegawai& pegawai) -> char* { return pegawai.getNama(); }},
      {"golongan",
       Pegawai::kGolonganCapacity,
       {3, 6, 6},
       [](Pegawai& pegawai, const char* text) { pegawai.setGolongan(text); },
       [](Pegawai& pegawai) -> char* { return pegawai.getGolongan(); }},
  };
};

// Distinct characters, so that a text cut in the wrong place, or shifted, does not read right.
std::string textOfLength(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += static_cast<char>('a' + i % 26);
  }
  return text;
}

// The capacity as the setter shows it: the longest text stored whole, and one byte more cut. It
// sizes with the chosen value, not the record's constant, so that it holds the setter to the
// chosen value too.
template <typename Record>
void expectCapacity(Record& record, const TextField<Record>& field) {
  SCOPED_TRACE(field.name);
  demo_test::expectDeclared(field.name, field.declared, field.capacity);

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
  field.set(record, textOfLength(field.declared - 1).c_str());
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
  const std::string full = textOfLength(field.declared - 1);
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
  const std::size_t longest = field.declared - 1;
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
    const char* terminator = std::find(buffer, buffer + field.declared, '\0');
    ASSERT_NE(terminator, buffer + field.declared) << "no terminator inside the buffer";
    EXPECT_EQ(std::string(buffer, terminator), textOfLength(set.kept));
  }
}

template <typename Fields>
class TextFieldTest : public ::testing::Test {
 protected:
  demo_test::CoutCapture out;
  typename Fields::Record record = Fields::make();
};

using Records = ::testing::Types<FilmFields, MotorFields, PegawaiFields>;
// The empty argument is the default name generator: pedantic C++17 wants one given.
TYPED_TEST_SUITE(TextFieldTest, Records, );

TYPED_TEST(TextFieldTest, EachTextKeepsItsChosenCapacity) {
  for (const auto& field : TypeParam::kTextFields) {
    expectCapacity(this->record, field);
  }
}

TYPED_TEST(TextFieldTest, EarlierTextAddressShowsTheNewText) {
  for (const auto& field : TypeParam::kTextFields) {
    expectKeptAddressShowsTheNewText(this->record, field);
  }
}

TYPED_TEST(TextFieldTest, TextFromItsOwnBufferComesOutShifted) {
  for (const auto& field : TypeParam::kTextFields) {
    expectTextFromItsOwnBufferShifts(this->record, field);
  }
}

TYPED_TEST(TextFieldTest, SetTerminatesInsideTheBufferAfterItsLastByteIsOverwritten) {
  for (const auto& field : TypeParam::kTextFields) {
    expectTerminatedAfterItsLastByteIsOverwritten(this->record, field);
  }
}

}  // namespace
