#ifndef TESTS_FLOATBITS_H_
#define TESTS_FLOATBITS_H_

#include <cstdint>
#include <cstring>

namespace demo_test {

// A float's bit pattern: equal patterns tell apart what == does not, such as -0 and +0.
inline std::uint32_t bitsOf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The float with the given bit pattern.
inline float fromBits(std::uint32_t bits) {
  float value = 0.0F;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace demo_test

#endif  // TESTS_FLOATBITS_H_
