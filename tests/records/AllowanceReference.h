#ifndef TESTS_ALLOWANCEREFERENCE_H_
#define TESTS_ALLOWANCEREFERENCE_H_

// The allowance as it should be, from integer arithmetic alone, so that no floating-point mode of
// the machine can touch the expected values: the float nearest to salary * factor, exactly.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace demo_test {

inline constexpr std::uint32_t kSignBit = 0x80000000U;
inline constexpr int kMantissaBits = 23;
inline constexpr std::uint32_t kMantissaMask = (1U << kMantissaBits) - 1;
inline constexpr std::uint32_t kExponentMask = 0xffU;

// A double factor as an integer: factor = significand * 2^exponent, with bit 52 of the
// significand set.
struct Factor {
  std::uint64_t significand;
  int exponent;
};

inline Factor factorOf(double value) {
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
inline Wide multiply(std::uint32_t m, std::uint64_t f) {
  const std::uint64_t byLow = m * (f & 0xffffffffU);  // below 2^56
  const std::uint64_t byHigh = m * (f >> 32);         // below 2^45
  const std::uint64_t low = byLow + (byHigh << 32);
  return {(byHigh >> 32) + (low < byLow ? 1U : 0U), low};
}

// The float nearest to salary * factor, exactly, ties to even, as a bit pattern. The salary is
// finite.
inline std::uint32_t exactProductBits(std::uint32_t salaryBits, const Factor& factor) {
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

}  // namespace demo_test

#endif  // TESTS_ALLOWANCEREFERENCE_H_
