// Every float salary, both factors: hitungTunjangan against an independent reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "CoutCapture.h"
#include "FloatBits.h"
#include "pegawai/Pegawai.h"

namespace {

// The exact product is p + e: p the double product and e its error, which fma yields exactly
// (for float salaries it never underflows). p rounds to the right float unless it sits exactly
// halfway between two floats; then the sign of e says which side the exact product is on.
float referenceProduct(float gaji, double faktor) {
  const double p = static_cast<double>(gaji) * faktor;
  if (!std::isfinite(p)) {
    return static_cast<float>(p);
  }
  const double e = std::fma(static_cast<double>(gaji), faktor, -p);
  const auto nearest = static_cast<float>(p);
  if (e == 0.0 || static_cast<double>(nearest) == p) {
    return nearest;
  }
  const float other = std::nextafter(nearest, p > static_cast<double>(nearest)
                                                  ? std::numeric_limits<float>::infinity()
                                                  : -std::numeric_limits<float>::infinity());
  // Both differences are exact: each pair of operands lies within one float step.
  const double toNearest = std::fabs(p - static_cast<double>(nearest));
  const double toOther = std::fabs(static_cast<double>(other) - p);
  if (toNearest != toOther) {
    return nearest;
  }
  const float low = std::min(nearest, other);
  const float high = std::max(nearest, other);
  return e > 0.0 ? high : low;
}

bool sameResult(float got, float want) {
  return std::isnan(got) ? std::isnan(want) : demo_test::bitsOf(got) == demo_test::bitsOf(want);
}

struct Mismatch {
  std::uint64_t count = 0;
  std::uint32_t firstBits = 0;
};

TEST(AllowanceExhaustive, EverySalaryIsRoundedOnceFromTheExactProduct) {
  const struct {
    const char* golongan;
    double faktor;
  } grades[] = {{"I", 0.5}, {"II", 0.7}};

  const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
  constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;

  for (const auto& grade : grades) {
    SCOPED_TRACE(grade.golongan);
    // Records are made and destroyed here, where their announcements are captured; the workers
    // only set salaries and compute.
    std::vector<std::unique_ptr<Pegawai>> records;
    std::vector<Mismatch> mismatches(workers);
    {
      const demo_test::CoutCapture out;
      for (unsigned i = 0; i < workers; ++i) {
        records.push_back(std::make_unique<Pegawai>(0, "", grade.golongan, 0.0F));
      }
      std::vector<std::thread> threads;
      for (unsigned i = 0; i < workers; ++i) {
        threads.emplace_back([&, i] {
          Pegawai& pegawai = *records[i];
          Mismatch& mismatch = mismatches[i];
          for (std::uint64_t pattern = i; pattern < kPatterns; pattern += workers) {
            const auto bits = static_cast<std::uint32_t>(pattern);
            float gaji = 0.0F;
            std::memcpy(&gaji, &bits, sizeof gaji);
            pegawai.setGaji(gaji);
            if (!sameResult(pegawai.hitungTunjangan(), referenceProduct(gaji, grade.faktor))) {
              if (mismatch.count++ == 0) {
                mismatch.firstBits = bits;
              }
            }
          }
        });
      }
      for (std::thread& thread : threads) {
        thread.join();
      }
      records.clear();
    }
    for (const Mismatch& mismatch : mismatches) {
      EXPECT_EQ(mismatch.count, 0U)
          << "first wrong salary has bits 0x" << std::hex << mismatch.firstBits;
    }
  }
}

// The reference itself must see the fault that the allowance avoids.
TEST(AllowanceExhaustive, ReferenceRejectsTheDoubleProduct) {
  EXPECT_EQ(referenceProduct(11983745.0F, 0.7), 8388621.0F);
  EXPECT_NE(static_cast<float>(11983745.0 * 0.7), 8388621.0F);
  EXPECT_EQ(referenceProduct(0x1p-149F, 0.5), 0.0F);
}

}  // namespace
