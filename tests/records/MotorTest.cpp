#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>
#include <utility>

#include "CoutCapture.h"
#include "HandledOnlyByAddress.h"
#include "TextFields.h"
#include "motor/Motor.h"

namespace {

static_assert(std::is_same_v<decltype(std::declval<motor&>().getMerek()), char*>);
static_assert(std::is_same_v<decltype(std::declval<const motor&>().getWarna()), const char*>);
static_assert(demo_test::HandledOnlyByAddress<motor>::value);

constexpr const char* kCreated = "Konstruktor motor dijalankan!\n\n";
constexpr const char* kDestroyed = "Destruktor motor sudah dijalankan!";

// The type name's buffer may hold 7 to 10 bytes, and holds 8. Only the names reach it, so its
// capacity shows only in the constant; the other texts' capacities are checked with every
// record's texts.
constexpr demo_test::Capacity kJenisCapacity{7, 10, 8};

class MotorTest : public ::testing::Test {
 protected:
  demo_test::CoutCapture out;
  motor rec{0, "", "", ""};
};

TEST(MotorLifetime, ConstructorLeavesAnEmptyLineAndDestructorLeavesItsLineOpen) {
  demo_test::CoutCapture out;
  auto* rec = new motor(0, "", "", "");
  EXPECT_EQ(out.take(), kCreated);
  delete rec;
  EXPECT_EQ(out.take(), kDestroyed);
}

TEST(MotorLifetime, ConstructorStoresItsArguments) {
  demo_test::CoutCapture out;
  const motor rec(9, "YAMAHA", "BIRU", "");
  EXPECT_EQ(rec.getKodeMotor(), 9);
  EXPECT_STREQ(rec.getMerek(), "YAMAHA");
  EXPECT_STREQ(rec.getWarna(), "BIRU");
}

TEST_F(MotorTest, OperationsOtherThanLifetimeAreSilent) {
  out.take();
  rec.setKodeMotor(4);
  rec.setMerek("a");
  rec.setWarna("b");
  static_cast<void>(rec.jenisMotor(2));
  static_cast<void>(rec.getKodeMotor());
  static_cast<void>(rec.getMerek());
  static_cast<void>(rec.getWarna());
  EXPECT_EQ(out.take(), "");
}

// From 257 on, the codes are those that a narrower type (8 or 16 bits, signed or not) reads as 1
// or 2.
TEST_F(MotorTest, TypeCodeNames) {
  const struct {
    int kodeJenis;
    const char* name;
  } cases[] = {
      {1, "MATIC"},     {2, "GIGI"},        {3, "SPORT"},       {0, "SPORT"},
      {-1, "SPORT"},    {INT_MIN, "SPORT"}, {INT_MAX, "SPORT"}, {257, "SPORT"},
      {258, "SPORT"},   {-255, "SPORT"},    {-254, "SPORT"},    {65537, "SPORT"},
      {65538, "SPORT"}, {-65535, "SPORT"},  {-65534, "SPORT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kodeJenis);
    EXPECT_STREQ(rec.jenisMotor(c.kodeJenis), c.name);
  }
}

// The earlier address is read first, before the later call's own answer is looked at.
TEST_F(MotorTest, EarlierTypeNameAddressShowsTheLatestName) {
  const char* earlier = rec.jenisMotor(1);
  // From the longest name to a shorter one, so a missing terminator would show.
  const char* later = rec.jenisMotor(2);
  EXPECT_STREQ(earlier, "GIGI");
  EXPECT_EQ(later, earlier);
  static_cast<void>(rec.jenisMotor(7));
  EXPECT_STREQ(earlier, "SPORT");
}

TEST_F(MotorTest, CodeRoundTrips) {
  for (const int kode : {1, 0, -1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(kode);
    rec.setKodeMotor(kode);
    EXPECT_EQ(rec.getKodeMotor(), kode);
  }
}

TEST(MotorCapacity, TypeNameKeepsItsChosenCapacity) {
  demo_test::expectDeclared("jenis", motor::kJenisCapacity, kJenisCapacity);
}

TEST_F(MotorTest, BrandAndColourAreIndependent) {
  rec.setMerek("HONDA");
  rec.setWarna("MERAH HITAM");
  rec.setMerek("SUZUKI");
  EXPECT_STREQ(rec.getWarna(), "MERAH HITAM");
  rec.setWarna("");
  EXPECT_STREQ(rec.getMerek(), "SUZUKI");
}

// Overlong texts are cut to the buffer and must not spill into the fields beside them.
TEST_F(MotorTest, OverlongTextsStayInsideTheirBuffers) {
  rec.setKodeMotor(-5);
  rec.setMerek("HONDA");
  rec.setWarna("HIJAU");
  const char* jenis = rec.jenisMotor(1);

  const std::string longMerek(motor::kMerekCapacity * 3, 'B');
  rec.setMerek(longMerek.c_str());
  EXPECT_EQ(rec.getMerek(), longMerek.substr(0, motor::kMerekCapacity - 1));
  EXPECT_STREQ(rec.getWarna(), "HIJAU");

  const std::string longWarna(motor::kWarnaCapacity * 3, 'W');
  rec.setWarna(longWarna.c_str());
  EXPECT_EQ(rec.getWarna(), longWarna.substr(0, motor::kWarnaCapacity - 1));
  EXPECT_EQ(rec.getMerek(), longMerek.substr(0, motor::kMerekCapacity - 1));

  EXPECT_STREQ(jenis, "MATIC");
  EXPECT_EQ(rec.getKodeMotor(), -5);
}

}  // namespace
