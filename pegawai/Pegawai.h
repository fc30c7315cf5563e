#ifndef PEGAWAI_PEGAWAI_H_
#define PEGAWAI_PEGAWAI_H_

#include <cstddef>
#include <iostream>

#include "../common/TextBuffer.h"

// Pegawai: one employee, with an employee number (NIP), name (nama), grade (golongan) and salary
// (gaji), from which the record computes an allowance (tunjangan). The constructor and the
// destructor announce themselves on standard output, so a run shows each lifetime.
class Pegawai {
 public:
  static constexpr std::size_t kNamaCapacity = 30;
  // Room for the longest civil-service grade, such as "III/a", and its terminator.
  static constexpr std::size_t kGolonganCapacity = 6;

  // The allowance's factor for every grade but I, the double nearest 0.7, and the multiplier used
  // in its place, 2^-41 below it: the private part says why. C++11 has no hexadecimal floating
  // literal such as 0x1p-41, so the power of two is written as a shift, which is exact. Public so
  // that a build in each C++ standard can check the multiplier's bits.
  static constexpr double kFaktorLain = 0.7;
  static constexpr double kPengaliLain = kFaktorLain - 1.0 / static_cast<double>(1ULL << 41);

  // Stores every argument through its setter, so no field is ever left unset.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the record's fixed interface
  Pegawai(int nomor, const char* teksNama, const char* teksGolongan, float nilaiGaji) {
    setNIP(nomor);
    setnama(teksNama);
    setGolongan(teksGolongan);
    setGaji(nilaiGaji);
    std::cout << "Objek dari class pegawai sudah dibuat!" << std::endl;
  }

  ~Pegawai() { std::cout << "Objek dari class pegawai sudah dihancurkan!" << std::endl; }

  // A copy would be born without its announcement; the record is handled only by address.
  Pegawai(const Pegawai&) = delete;
  Pegawai& operator=(const Pegawai&) = delete;
  Pegawai(Pegawai&&) = delete;
  Pegawai& operator=(Pegawai&&) = delete;

  int getNIP() const { return nip; }
  void setNIP(int nomor) { nip = nomor; }

  // Text getters hand out the record's own buffer, valid while the record lives.
  char* getNama() { return nama.data(); }
  const char* getNama() const { return nama.data(); }
  // Lower-case n, beside getNama, is the record's established name. A name longer than
  // kNamaCapacity - 1 characters is cut to fit.
  void setnama(const char* teks) { nama.assign(teks); }

  char* getGolongan() { return golongan.data(); }
  const char* getGolongan() const { return golongan.data(); }
  // A grade longer than kGolonganCapacity - 1 characters is cut to fit.
  void setGolongan(const char* teks) { golongan.assign(teks); }

  float getGaji() const { return gaji; }
  void setGaji(float nilai) { gaji = nilai; }

  // Half the salary for grade I; for every other grade, the salary times the double nearest 0.7.
  // The exact product is rounded once to single precision, to nearest with ties to even.
  // Each constant is read by value, as the right side of an assignment: bound to a reference, or
  // chosen by ?: as an lvalue, it would need a definition outside the class before C++17.
  float hitungTunjangan() const {
    double pengali = kPengaliLain;
    if (isGolonganI()) {
      pengali = kFaktorGolonganI;
    }
    return static_cast<float>(static_cast<double>(gaji) * pengali);
  }

 private:
  // Half a float is exact as a double, so the conversion to float is the one rounding.
  static constexpr double kFaktorGolonganI = 0.5;

  // The factor for every other grade is the double nearest 0.7, which lies 0.4 * 2^-53 below
  // seven tenths, and the allowance is that double's product, not seven tenths of the salary. It
  // shows: 0.7 * 11983745 is 8388621.5 exactly, a tie that would round up to 8388622, while the
  // double's product lies just below it and rounds to 8388621.
  //
  // Rounding the double's product to double and then to float is one float too high for about
  // one salary in 35, where the double product lands exactly halfway between two floats. The
  // multiplier used instead lies 2^-41 below the factor; its product, rounded to double or to any
  // wider format, rounds to the same float as the exact product.
  //
  // Why. The proof assumes rounding to nearest and gradual underflow (no flush-to-zero and no
  // denormals-are-zero), the defaults of every platform here. Take a salary g > 0: a negative one
  // mirrors everything, and zero gives zero. Ten times the factor's significand is 7 * 2^53 - 4,
  // so the factor is 0.7 - 0.4 * 2^-53, and the exact product is x = 0.7g - e, with
  // 0 < e = 0.4 * 2^-53 * g.
  // - Midpoints. Write g = G * 2^k with an integer G below 2^24, and k = -149 for a subnormal
  //   salary or G >= 2^23 for a normal one. The floats near 0.7g lie 2^(k-1) or 2^k apart, so
  //   every midpoint between two of them is a multiple of 2^(k-2), and so is ten times it minus
  //   7g. Such a midpoint is therefore either 0.7g itself, which lies e above x, or at least
  //   2^(k-2) / 10 = 2^k / 40 away from 0.7g.
  // - The computed product. The multiplier's exact product is x - 2^-41 * g. Rounding it to
  //   p >= 53 bits moves it by at most 2^-p of its size, less than 2^-53 * g. So the computed
  //   value y lies below x, by less than (2^-41 + 2^-53) * g < 2^-40 * g < 2^(k-16), because
  //   g < 2^(24+k).
  // - So x and y both lie below 0.7g and within e + 2^(k-16) < 2^(k-15) of it, while every other
  //   midpoint is at least 2^k / 40 > 2^(k-6) away. No midpoint lies between y and x, and x is
  //   none, so both round to the same float.
  // The margin holds for any precision of at least a double's, so the compiler's intermediate
  // precision does not matter, and there is no sum that an FMA could fuse.
  // The factor's significand is 0x16666666666666, as 0.7 is 0.1011001100110... in binary.
  static_assert(kFaktorLain * static_cast<double>(1ULL << 53) == 0x16666666666666,
                "the double nearest 0.7 is 0x16666666666666 / 2^53");
  static_assert(0x16666666666666 * 10 == 7 * (1LL << 53) - 4,
                "ten times the significand of 0.7 is 7 * 2^53 - 4");

  // Exactly "I" or "i": one character, folded by hand so that no locale takes part.
  bool isGolonganI() const {
    const char* teks = golongan.data();
    const char pertama = *teks;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): the buffer holds two bytes
    const char kedua = teks[1];
    static_assert(kGolonganCapacity >= 2, "the grade buffer holds a letter and its terminator");
    return (pertama == 'I' || pertama == 'i') && kedua == '\0';
  }

  int nip = 0;                                   // employee number
  demo::TextBuffer<kNamaCapacity> nama;          // name
  demo::TextBuffer<kGolonganCapacity> golongan;  // grade
  float gaji = 0.0F;                             // salary
};

#endif  // PEGAWAI_PEGAWAI_H_
