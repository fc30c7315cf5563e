#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "CoutCapture.h"
#include "FloatBits.h"
#include "HandledOnlyByAddress.h"
#include "pegawai/Pegawai.h"

namespace {

static_assert(std::is_same_v<decltype(std::declval<Pegawai&>().getNama()), char*>);
static_assert(std::is_same_v<decltype(std::declval<const Pegawai&>().getGolongan()), const char*>);
static_assert(demo_test::HandledOnlyByAddress<Pegawai>::value);

constexpr const char* kCreated = "Objek dari class pegawai sudah dibuat!\n";
constexpr const char* kDestroyed = "Objek dari class pegawai sudah dihancurkan!\n";

class PegawaiTest : public ::testing::Test {
 protected:
  demo_test::CoutCapture out;
  Pegawai pegawai{0, "", "", 0.0F};
};

TEST(PegawaiLifetime, AnnouncesCreationThenDestruction) {
  demo_test::CoutCapture out;
  auto* pegawai = new Pegawai(0, "", "", 0.0F);
  EXPECT_EQ(out.take(), kCreated);
  delete pegawai;
  EXPECT_EQ(out.take(), kDestroyed);
}

TEST(PegawaiLifetime, ConstructorStoresItsArguments) {
  demo_test::CoutCapture out;
  const Pegawai pegawai(202, "Siti", "II", 8000.0F);
  EXPECT_EQ(pegawai.getNIP(), 202);
  EXPECT_STREQ(pegawai.getNama(), "Siti");
  EXPECT_STREQ(pegawai.getGolongan(), "II");
  EXPECT_EQ(pegawai.getGaji(), 8000.0F);
  EXPECT_EQ(pegawai.hitungTunjangan(), 5600.0F);
}

TEST_F(PegawaiTest, OperationsOtherThanLifetimeAreSilent) {
  out.take();
  pegawai.setNIP(1);
  pegawai.setnama("a");
  pegawai.setGolongan("I");
  pegawai.setGaji(2.0F);
  static_cast<void>(pegawai.getNIP());
  static_cast<void>(pegawai.getNama());
  static_cast<void>(pegawai.getGolongan());
  static_cast<void>(pegawai.getGaji());
  static_cast<void>(pegawai.hitungTunjangan());
  EXPECT_EQ(out.take(), "");
}

TEST_F(PegawaiTest, NumberAndSalaryRoundTrip) {
  for (const int nip : {101, 0, -1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(nip);
    pegawai.setNIP(nip);
    EXPECT_EQ(pegawai.getNIP(), nip);
  }
  for (const float gaji : {10000.0F, -0.0F, 1234.5F, -7.25F, 1e-40F}) {
    SCOPED_TRACE(gaji);
    pegawai.setGaji(gaji);
    EXPECT_EQ(demo_test::bitsOf(pegawai.getGaji()), demo_test::bitsOf(gaji));
  }
}

// Each expected allowance is the exact product rounded once; where the double product of the
// salary and 0.7 is a midpoint between two floats, rounding that product again goes one too high.
TEST_F(PegawaiTest, AllowanceTable) {
  const struct {
    const char* golongan;
    float gaji;
    float tunjangan;
  } cases[] = {
      {"I", 10000.0F, 5000.0F},
      {"i", 10000.0F, 5000.0F},
      {"II", 10000.0F, 7000.0F},
      {"", 10000.0F, 7000.0F},
      {"I ", 10000.0F, 7000.0F},
      {" I", 10000.0F, 7000.0F},
      {"l", 10000.0F, 7000.0F},
      {"1", 10000.0F, 7000.0F},
      {"III/a", 10000.0F, 7000.0F},
      {"I", 0.0F, 0.0F},
      {"II", 0.0F, 0.0F},
      {"I", -10000.0F, -5000.0F},
      {"II", -10000.0F, -7000.0F},
      {"II", 3.0F, 2.1F},
      {"II", 11983745.0F, 8388621.0F},
      {"II", -11983745.0F, -8388621.0F},
      {"II", 11983765.0F, 8388635.0F},
      {"II", 0x1.6db702p+0F, 0x1.00001ap+0F},
      {"II", 16777215.0F, 11744050.0F},
      // Midpoints again: the significand of 11983745 from 2^24, where floats stop holding every
      // integer, to the top binade, and one whose allowance is subnormal.
      {"II", 23967490.0F, 0x1.00001ap+24F},
      {"II", -0x1.6db702p+127F, -0x1.00001ap+127F},
      {"II", 0x1.000022p-126F, 0x1.666694p-127F},
      // Subnormal salaries. Halved, an odd one is a tie in the last place, which goes to even;
      // times the factor, 5 units give just under the tie 3.5, so 3.
      {"I", 0x1p-149F, 0.0F},
      {"I", 0x3p-149F, 0x2p-149F},
      {"II", 0x5p-149F, 0x3p-149F},
      {"II", 0x1p-149F, 0x1p-149F},
      {"II", std::numeric_limits<float>::max(), 0x1.666664p+127F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.golongan << "\" " << c.gaji);
    pegawai.setGolongan(c.golongan);
    pegawai.setGaji(c.gaji);
    EXPECT_EQ(demo_test::bitsOf(pegawai.hitungTunjangan()), demo_test::bitsOf(c.tunjangan))
        << pegawai.hitungTunjangan() << " != " << c.tunjangan;
  }
}

TEST_F(PegawaiTest, AllowanceKeepsTheSignOfZero) {
  pegawai.setGaji(-0.0F);
  for (const char* golongan : {"I", "II"}) {
    pegawai.setGolongan(golongan);
    EXPECT_TRUE(std::signbit(pegawai.hitungTunjangan())) << golongan;
  }
}

TEST_F(PegawaiTest, InfinityAndNanPassThrough) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (const char* golongan : {"I", "II"}) {
    SCOPED_TRACE(golongan);
    pegawai.setGolongan(golongan);
    pegawai.setGaji(kInf);
    EXPECT_EQ(pegawai.hitungTunjangan(), kInf);
    pegawai.setGaji(-kInf);
    EXPECT_EQ(pegawai.hitungTunjangan(), -kInf);
    pegawai.setGaji(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(pegawai.hitungTunjangan()));
  }
}

TEST_F(PegawaiTest, AllowanceFollowsTheGrade) {
  pegawai.setGaji(10000.0F);
  pegawai.setGolongan("I");
  EXPECT_EQ(pegawai.hitungTunjangan(), 5000.0F);
  pegawai.setGolongan("II");
  EXPECT_EQ(pegawai.hitungTunjangan(), 7000.0F);
  pegawai.setGolongan("i");
  EXPECT_EQ(pegawai.hitungTunjangan(), 5000.0F);
  EXPECT_STREQ(pegawai.getGolongan(), "i");  // computing changed nothing
  EXPECT_EQ(pegawai.getGaji(), 10000.0F);
}

// Overlong texts are cut to the buffer and must not spill into the fields beside them. A grade
// cut down to "I" would change the allowance, so the cut one is checked too.
TEST_F(PegawaiTest, OverlongTextsStayInsideTheirBuffers) {
  pegawai.setNIP(-3);
  pegawai.setnama("Gemo");
  pegawai.setGolongan("II");
  pegawai.setGaji(10000.0F);

  const std::string longNama(Pegawai::kNamaCapacity * 3, 'n');
  pegawai.setnama(longNama.c_str());
  EXPECT_EQ(pegawai.getNama(), longNama.substr(0, Pegawai::kNamaCapacity - 1));
  EXPECT_STREQ(pegawai.getGolongan(), "II");

  const std::string longGolongan(Pegawai::kGolonganCapacity * 3, 'I');
  pegawai.setGolongan(longGolongan.c_str());
  EXPECT_EQ(pegawai.getGolongan(), longGolongan.substr(0, Pegawai::kGolonganCapacity - 1));
  EXPECT_EQ(pegawai.getNama(), longNama.substr(0, Pegawai::kNamaCapacity - 1));

  EXPECT_EQ(pegawai.getNIP(), -3);
  EXPECT_EQ(pegawai.getGaji(), 10000.0F);
  EXPECT_EQ(pegawai.hitungTunjangan(), 7000.0F);
}

}  // namespace
