// Compares the allowance's multiplier with its known bit pattern, in whichever C++ standard this
// is compiled: the constant expression that writes it must give the same double in every one.
// Plain C++11, with no test framework, so that every standard of the build compiles it.
#include <cstdint>
#include <cstring>
#include <iostream>

#include "pegawai/Pegawai.h"

int main() {
  // The double nearest 0.7 is 0x3fe6666666666666; 2^-41 is 2^12 of its last places, 0x1000.
  const std::uint64_t expected = 0x3fe6666666665666U;
  // A copy: taking the member's own address would need a definition outside the class before
  // C++17.
  const double pengali = Pegawai::kPengaliLain;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &pengali, sizeof bits);
  std::cout << std::hex << "multiplier 0x" << bits << ", expected 0x" << expected << std::endl;
  return bits == expected ? 0 : 1;
}
