/*
 * Checks a film record through its public interface: what it prints, what it stores and how it
 * cuts long text. Compile-time assertions first pin the getters' return types and rule out copies
 * and moves. The lifetime tests build their own records, while the others start from the fixture's
 * film, made afresh for each test with zero numbers and empty texts.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>
#include <utility>

#include "CoutCapture.h"
#include "FloatBits.h"
#include "HandledOnlyByAddress.h"
#include "film/Film.h"

namespace {

// Code written against char* getters must keep compiling; a const record hands out const text.
static_assert(std::is_same_v<decltype(std::declval<Film&>().getJudulFilm()), char*>);
static_assert(std::is_same_v<decltype(std::declval<const Film&>().getGenre()), const char*>);
static_assert(demo_test::HandledOnlyByAddress<Film>::value);

constexpr const char* kCreated = "Objek dari class film sudah dibuat!\n";
constexpr const char* kDestroyed = "Objek dari class film sudah dihancurkan!\n";

class FilmTest : public ::testing::Test {
 protected:
  // Must stay declared before the film: members are built in order and destroyed in reverse, so
  // the capture catches both of the film's announcements.
  demo_test::CoutCapture out;
  Film film{0, "", "", 0.0F};
};

TEST(FilmLifetime, AnnouncesCreationThenDestruction) {
  demo_test::CoutCapture out;
  // On the heap, so that the test picks the moment of destruction and can read the output on
  // either side of it.
  auto* film = new Film(0, "", "", 0.0F);
  EXPECT_EQ(out.take(), kCreated);
  delete film;
  EXPECT_EQ(out.take(), kDestroyed);
}

TEST(FilmLifetime, ConstructorStoresItsArguments) {
  demo_test::CoutCapture out;
  const Film film(7, "Laskar Pelangi", "Keluarga", 42.5F);
  EXPECT_EQ(film.getKodeFilm(), 7);
  EXPECT_STREQ(film.getJudulFilm(), "Laskar Pelangi");
  EXPECT_STREQ(film.getGenre(), "Keluarga");
  EXPECT_EQ(film.getHarga(), 42.5F);
}

// The constructor stores a price as it is, sign included, as its setter does.
TEST(FilmLifetime, ConstructorKeepsANegativePrice) {
  demo_test::CoutCapture out;
  for (const float harga : {-42.5F, -0.0F}) {
    SCOPED_TRACE(harga);
    const Film film(7, "", "", harga);
    // Compared as bits because == would accept +0 for -0.0F; their patterns are 0x00000000 and
    // 0x80000000.
    EXPECT_EQ(demo_test::bitsOf(film.getHarga()), demo_test::bitsOf(harga));
  }
}

TEST_F(FilmTest, GettersAndSettersAreSilent) {
  // Discards the announcement from the fixture's constructor, which would otherwise fail the final
  // comparison.
  out.take();
  film.setKodeFilm(3);
  film.setJudulFilm("x");
  film.setGenre("y");
  film.setHarga(1.0F);
  static_cast<void>(film.getKodeFilm());
  static_cast<void>(film.getJudulFilm());
  static_cast<void>(film.getGenre());
  static_cast<void>(film.getHarga());
  EXPECT_EQ(out.take(), "");
}

TEST_F(FilmTest, CodeRoundTrips) {
  for (const int kode : {1, 0, -1, -250, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(kode);
    film.setKodeFilm(kode);
    EXPECT_EQ(film.getKodeFilm(), kode);
  }
}

TEST_F(FilmTest, PriceRoundTripsExactly) {
  for (const float harga : {5000.0F, 0.0F, -0.0F, 0.1F, 12.75F, -3.5F, -1e-30F, 3.4e38F}) {
    SCOPED_TRACE(harga);
    film.setHarga(harga);
    // The same bits, -0 included: the price is stored, never recomputed.
    EXPECT_EQ(demo_test::bitsOf(film.getHarga()), demo_test::bitsOf(harga));
  }
}

TEST_F(FilmTest, EmptyTextsRoundTrip) {
  // Filled first because the fixture's texts are already empty: a setter that ignored "" would
  // pass otherwise.
  film.setJudulFilm("Sang Pemimpi");
  film.setGenre("Drama");
  film.setJudulFilm("");
  film.setGenre("");
  EXPECT_STREQ(film.getJudulFilm(), "");
  EXPECT_STREQ(film.getGenre(), "");
}

// Overlong texts are cut to the buffer and must not spill into the fields beside them.
TEST_F(FilmTest, OverlongTextsStayInsideTheirBuffers) {
  // Every field gets a recognisable value first, so that a spill from either text would show.
  film.setKodeFilm(-17);
  film.setJudulFilm("Judul");
  film.setGenre("Genre");
  film.setHarga(12.5F);

  const std::string longJudul(Film::kJudulCapacity * 3, 'T');
  film.setJudulFilm(longJudul.c_str());
  // One byte of the capacity goes to the terminator, hence the - 1. The std::string operand makes
  // this compare contents, not addresses.
  EXPECT_EQ(film.getJudulFilm(), longJudul.substr(0, Film::kJudulCapacity - 1));
  EXPECT_STREQ(film.getGenre(), "Genre");

  const std::string longGenre(Film::kGenreCapacity * 3, 'g');
  film.setGenre(longGenre.c_str());
  EXPECT_EQ(film.getGenre(), longGenre.substr(0, Film::kGenreCapacity - 1));
  // The title is read again because the long genre was written after the first check.
  EXPECT_EQ(film.getJudulFilm(), longJudul.substr(0, Film::kJudulCapacity - 1));

  EXPECT_EQ(film.getKodeFilm(), -17);
  EXPECT_EQ(film.getHarga(), 12.5F);
}

}  // namespace
