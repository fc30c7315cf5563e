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

  [[nodiscard]] int getNIP() const { return nip; }
  void setNIP(int nomor) { nip = nomor; }

  // Text getters hand out the record's own buffer, valid while the record lives.
  [[nodiscard]] char* getNama() { return nama.data(); }
  [[nodiscard]] const char* getNama() const { return nama.data(); }
  // Lower-case n, beside getNama, is the record's established name. A name longer than 29
  // characters is cut to fit.
  void setnama(const char* teks) { nama.assign(teks); }

  [[nodiscard]] char* getGolongan() { return golongan.data(); }
  [[nodiscard]] const char* getGolongan() const { return golongan.data(); }
  // A grade longer than the buffer is cut to fit.
  void setGolongan(const char* teks) { golongan.assign(teks); }

  [[nodiscard]] float getGaji() const { return gaji; }
  void setGaji(float nilai) { gaji = nilai; }

  // Half the salary for grade I, seven tenths for every other grade: the exact product of the
  // salary and the factor, rounded once to single precision, to nearest with ties to even.
  [[nodiscard]] float hitungTunjangan() const {
    const double pengali = isGolonganI() ? kFaktorGolonganI : kPengaliLain;
    return static_cast<float>(static_cast<double>(gaji) * pengali);
  }

 private:
  // Half a float is exact as a double, so the conversion to float is the one rounding.
  static constexpr double kFaktorGolonganI = 0.5;

  // The factor for every other grade is the double nearest 0.7. Rounding the product by it to
  // double and then to float is one float too high for about one salary in 35, where the double
  // product lands exactly halfway between two floats. The multiplier used instead lies 2^-41
  // below the factor and gives, in one multiplication, the float nearest the exact product.
  //
  // Why that is exact. Ten times the factor's significand is 7 * 2^53 - 4, so the factor is
  // 0.7 - 0.4 * 2^-53, and for a salary g > 0 (a negative one mirrors everything) the exact
  // product is x = 0.7g - e, with e = 0.4 * 2^-53 * g. Write g = G * 2^k with an integer G below
  // 2^24, and k = -149 for a subnormal salary or G >= 2^23 for a normal one. Every midpoint
  // between two floats near 0.7g is then a multiple of 2^(k-2), so ten times it, minus 7g, is
  // too: such a midpoint is either 0.7g itself, e above x, or at least 2^k / 40 away from 0.7g.
  // The product by the multiplier is 2^-41 * g below x, and rounding it to double moves it by
  // less than 2^-53 * g, so it stays below x, by less than 2^(k-16): far inside that gap. No
  // midpoint lies between it and x, and x is none, so both round to the same float. The margin
  // holds for any precision at least a double's, so the compiler's intermediate precision does
  // not matter, and there is no sum that an FMA could fuse.
  static constexpr double kFaktorLain = 0.7;
  static constexpr double kPengaliLain = kFaktorLain - 0x1p-41;
  static_assert(kFaktorLain == 0x16666666666666 * 0x1p-53);
  static_assert(0x16666666666666 * 10 == 7 * 0x20000000000000 - 4);

  // Exactly "I" or "i": one character, folded by hand so that no locale takes part.
  [[nodiscard]] bool isGolonganI() const {
    const char* teks = golongan.data();
    const char pertama = *teks;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): the buffer holds two bytes
    const char kedua = teks[1];
    static_assert(kGolonganCapacity >= 2);
    return (pertama == 'I' || pertama == 'i') && kedua == '\0';
  }

  int nip = 0;                                   // employee number
  demo::TextBuffer<kNamaCapacity> nama;          // name
  demo::TextBuffer<kGolonganCapacity> golongan;  // grade
  float gaji = 0.0F;                             // salary
};

#endif  // PEGAWAI_PEGAWAI_H_
