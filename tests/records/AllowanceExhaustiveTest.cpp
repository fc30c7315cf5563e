// Every float salary, both factors: hitungTunjangan against the reference made of integer
// arithmetic alone (AllowanceReference.h). On 32-bit Windows, where the x87 computes, it runs both
// at the precision a program starts with and at the 53-bit precision other runtimes and bare
// threads set.
#include <gtest/gtest.h>

#if defined(_WIN32) && defined(__i386__)
#include <cfloat>  // _controlfp
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): a platform switch for the preprocessor
#define DEMO_X87_PRECISION_CONTROL 1
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AllowanceReference.h"
#include "CoutCapture.h"
#include "FloatBits.h"
#include "pegawai/Pegawai.h"

namespace {

using demo_test::exactProductBits;
using demo_test::Factor;
using demo_test::factorOf;
using demo_test::kExponentMask;
using demo_test::kMantissaBits;
using demo_test::kMantissaMask;
using demo_test::kSignBit;

bool sameResult(float got, float want) {
  return std::isnan(got) ? std::isnan(want) : demo_test::bitsOf(got) == demo_test::bitsOf(want);
}

// The floating-point modes the test runs in.
enum class Precision {
  kAsStarted,  // as every thread of the program starts
  k53Bits,     // the x87 set to round every result to a double's 53 bits
};

const char* nameOf(Precision precision) {
  return precision == Precision::kAsStarted ? "AsStarted" : "X87At53Bits";
}
void PrintTo(Precision precision, std::ostream* os) { *os << nameOf(precision); }

#ifdef DEMO_X87_PRECISION_CONTROL
// The x87 precision control each mode asks for. A MinGW program starts with the x87's own
// default, the full 64-bit significand.
unsigned wantedControl(Precision precision) {
  return precision == Precision::k53Bits ? _PC_53 : _PC_64;
}

// Sets the calling thread's precision control as the mode asks, and gives what is now in force.
unsigned enterPrecision(Precision precision) {
  if (precision == Precision::k53Bits) {
    _controlfp(_PC_53, _MCW_PC);
  }
  return _controlfp(0, 0) & _MCW_PC;
}
#else
// Without an x87 there is no precision control: every thread computes as it starts.
unsigned wantedControl(Precision /*precision*/) { return 0; }
unsigned enterPrecision(Precision /*precision*/) { return 0; }
#endif

struct Mismatch {
  std::uint64_t count = 0;
  std::uint32_t firstBits = 0;
};

class AllowanceExhaustive : public ::testing::TestWithParam<Precision> {};

// The exact product scales with the salary's power of two, and so does its rounding while the
// result stays normal: one reference per significand serves every exponent whose result lies
// at least one binade above the subnormals. The rest get the reference of their own.
TEST_P(AllowanceExhaustive, EverySalaryIsRoundedOnceFromTheExactProduct) {
  const struct {
    const char* golongan;
    double faktor;
  } grades[] = {{"I", 0.5}, {"II", 0.7}};
  const unsigned workers = std::max(1U, std::thread::hardware_concurrency());

  for (const auto& grade : grades) {
    SCOPED_TRACE(grade.golongan);
    const Factor factor = factorOf(grade.faktor);
    // Records are made and destroyed here, where their announcements are captured; the workers
    // only set salaries and compute.
    std::vector<std::unique_ptr<Pegawai>> records;
    std::vector<Mismatch> mismatches(workers);
    std::vector<unsigned> controls(workers);
    {
      const demo_test::CoutCapture out;
      for (unsigned i = 0; i < workers; ++i) {
        records.push_back(std::make_unique<Pegawai>(0, "", grade.golongan, 0.0F));
      }
      std::vector<std::thread> threads;
      for (unsigned i = 0; i < workers; ++i) {
        threads.emplace_back([&, i] {
          controls[i] = enterPrecision(GetParam());
          Pegawai& pegawai = *records[i];
          Mismatch& mismatch = mismatches[i];
          const auto check = [&](std::uint32_t bits, std::uint32_t expected) {
            const float gaji = demo_test::fromBits(bits);
            pegawai.setGaji(gaji);
            if (!sameResult(pegawai.hitungTunjangan(), demo_test::fromBits(expected)) &&
                mismatch.count++ == 0) {
              mismatch.firstBits = bits;
            }
          };
          for (std::uint32_t m = i; m <= kMantissaMask; m += workers) {
            for (const std::uint32_t sign : {0U, kSignBit}) {
              const std::uint32_t one = sign | (127U << kMantissaBits) | m;
              const std::uint32_t atOne = exactProductBits(one, factor);
              const auto fieldAtOne = static_cast<int>((atOne >> kMantissaBits) & kExponentMask);
              for (int field = 0; field < 255; ++field) {
                const std::uint32_t bits =
                    sign | (static_cast<std::uint32_t>(field) << kMantissaBits) | m;
                const int shift = field - 127;
                const bool scales = field != 0 && fieldAtOne + shift >= 2;
                // Scaling adds the shift to the exponent field (modulo 2^32 when it is negative).
                check(bits, scales
                                ? atOne + static_cast<std::uint32_t>(shift * (1 << kMantissaBits))
                                : exactProductBits(bits, factor));
              }
              // Infinities and NaNs are left as the multiplication gives them.
              const std::uint32_t nonFinite = sign | (kExponentMask << kMantissaBits) | m;
              const auto product = static_cast<float>(
                  static_cast<double>(demo_test::fromBits(nonFinite)) * grade.faktor);
              check(nonFinite, demo_test::bitsOf(product));
            }
          }
        });
      }
      for (std::thread& thread : threads) {
        thread.join();
      }
      records.clear();
    }
    // The precision really was the one asked for, so the run measured the mode it names.
    std::printf("%s, grade %s: precision control 0x%05x in the first worker, 0x%05x wanted\n",
                nameOf(GetParam()), grade.golongan, controls.front(), wantedControl(GetParam()));
    for (unsigned i = 0; i < workers; ++i) {
      ASSERT_EQ(controls[i], wantedControl(GetParam())) << "worker " << i;
      EXPECT_EQ(mismatches[i].count, 0U)
          << "first wrong salary has bits 0x" << std::hex << mismatches[i].firstBits;
    }
  }
}

std::vector<Precision> precisions() {
#ifdef DEMO_X87_PRECISION_CONTROL
  return {Precision::kAsStarted, Precision::k53Bits};
#else
  return {Precision::kAsStarted};
#endif
}

INSTANTIATE_TEST_SUITE_P(Precisions, AllowanceExhaustive, ::testing::ValuesIn(precisions()),
                         [](const auto& testCase) { return std::string(nameOf(testCase.param)); });

// The reference itself: it must see the fault that the allowance avoids, round ties to even in
// the subnormals, and carry into the exponent.
TEST(AllowanceReference, RoundsTheExactProductOnce) {
  const Factor seventenths = factorOf(0.7);
  const Factor half = factorOf(0.5);
  const struct {
    float gaji;
    const Factor& factor;
    float expected;
  } cases[] = {
      {11983745.0F, seventenths, 8388621.0F},
      {-11983745.0F, seventenths, -8388621.0F},
      {10000.0F, seventenths, 7000.0F},
      {3.0F, seventenths, 2.1F},
      {0x1p-149F, half, 0.0F},
      {0x3p-149F, half, 0x2p-149F},
      {0x5p-149F, seventenths, 0x3p-149F},
      {0x1.fffffep-126F, half, 0x1p-126F},
      {-0.0F, seventenths, -0.0F},
      {std::numeric_limits<float>::max(), seventenths, 0x1.666664p+127F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gaji);
    EXPECT_EQ(exactProductBits(demo_test::bitsOf(c.gaji), c.factor), demo_test::bitsOf(c.expected));
  }
  const double rounded = 11983745.0 * 0.7;
  EXPECT_NE(static_cast<float>(rounded), 8388621.0F);
}

}  // namespace
