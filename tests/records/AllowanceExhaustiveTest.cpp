// Every float salary, both factors: hitungTunjangan against a reference made of integer arithmetic
// alone, so that no floating-point mode of the machine can touch the expected values. On 32-bit
// Windows, where the x87 computes, it runs both at the precision a program starts with and at
// the 53-bit precision other runtimes and bare threads set.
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

#include "CoutCapture.h"
#include "FloatBits.h"
#include "pegawai/Pegawai.h"

namespace {

constexpr std::uint32_t kSignBit = 0x80000000U;
constexpr int kMantissaBits = 23;
constexpr std::uint32_t kMantissaMask = (1U << kMantissaBits) - 1;
constexpr std::uint32_t kExponentMask = 0xffU;

// A double factor as an integer: factor = significand * 2^exponent, with bit 52 of the
// significand set.
struct Factor {
  std::uint64_t significand;
  int exponent;
};

Factor factorOf(double value) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);  // exact: in [0.5, 1)
  return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// A number of up to 128 bits: high * 2^64 + low.
struct Wide {
  std::uint64_t high;
  std::uint64_t low;

  [[nodiscard]] bool bit(int i) const { return ((i < 64 ? low >> i : high >> (i - 64)) & 1U) != 0; }
  [[nodiscard]] bool anyBelow(int i) const {
    if (i <= 64) {
      return i > 0 && (low << (64 - i)) != 0;
    }
    return low != 0 || (high << (128 - i)) != 0;
  }
  // For 52 <= s < 128: the bits from s up, which here always fit in 32.
  [[nodiscard]] std::uint64_t shiftedRight(int s) const {
    return s >= 64 ? high >> (s - 64) : (low >> s) | (high << (64 - s));
  }
};

// A 24-bit significand times a 53-bit one, from 32-bit halves so that no 128-bit type is needed.
Wide multiply(std::uint32_t m, std::uint64_t f) {
  const std::uint64_t byLow = m * (f & 0xffffffffU);  // below 2^56
  const std::uint64_t byHigh = m * (f >> 32);         // below 2^45
  const std::uint64_t low = byLow + (byHigh << 32);
  return {(byHigh >> 32) + (low < byLow ? 1U : 0U), low};
}

// The float nearest to salary * factor, exactly, ties to even, as a bit pattern. The salary is
// finite.
std::uint32_t exactProductBits(std::uint32_t salaryBits, const Factor& factor) {
  const std::uint32_t sign = salaryBits & kSignBit;
  const std::uint32_t field = (salaryBits >> kMantissaBits) & kExponentMask;
  std::uint32_t m = salaryBits & kMantissaMask;
  if (field == 0 && m == 0) {
    return sign;
  }
  // salary = m * 2^e, with m made a full 24-bit significand.
  int e = (field == 0 ? 1 : static_cast<int>(field)) - 150;
  if (field != 0) {
    m |= 1U << kMantissaBits;
  }
  while (m < (1U << kMantissaBits)) {
    m <<= 1;
    --e;
  }
  // product = p * 2^scale, and p has 76 or 77 bits.
  const Wide p = multiply(m, factor.significand);
  const int scale = e + factor.exponent;
  const int topBit = p.bit(76) ? 76 : 75;
  // The result's unit in the last place is 2^unit: 24 significant bits, or the subnormals' 2^-149.
  const int unit = std::max(topBit + scale - kMantissaBits, -149);
  const int drop = unit - scale;
  std::uint64_t q = p.shiftedRight(drop);
  if (p.bit(drop - 1) && (p.anyBelow(drop - 1) || (q & 1U) != 0)) {
    ++q;
  }
  // q * 2^unit as a float: a carry out of q moves into the exponent field by itself, from a
  // subnormal to the smallest normal as well.
  return sign |
         static_cast<std::uint32_t>((static_cast<std::uint64_t>(unit + 149) << kMantissaBits) + q);
}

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
