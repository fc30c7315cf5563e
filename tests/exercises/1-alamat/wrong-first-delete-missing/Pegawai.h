#ifndef PEGAWAI_PEGAWAI_H_
#define PEGAWAI_PEGAWAI_H_

#include <cstddef>
#include <cstring>
#include <iostream>

#include "../../common/TextBuffer.h"

// Pegawai: one employee, with an employee number (NIP), name (nama), address (alamat), grade
// (golongan) and salary (gaji), from which the record computes an allowance (tunjangan). The
// constructor and the destructor announce themselves on standard output, so a run shows each
// lifetime.
class Pegawai {
 public:
  // Stores every argument through its setter, so no field is ever left unset.
  Pegawai(int nomor, const char* teksNama, const char* teksGolongan, float nilaiGaji) {
    setNIP(nomor);
    setnama(teksNama);
    setGolongan(teksGolongan);
    setGaji(nilaiGaji);
    std::cout << "Objek dari class pegawai sudah dibuat!" << std::endl;
  }

  ~Pegawai() { std::cout << "Objek dari class pegawai sudah dihancurkan!" << std::endl; }

  int getNIP() const { return nip; }
  void setNIP(int nomor) { nip = nomor; }

  // Text getters hand out the record's own buffer, valid while the record lives.
  char* getNama() { return nama.data(); }
  const char* getNama() const { return nama.data(); }
  // Lower-case n, beside getNama, is the record's established name. A name longer than
  // kNamaCapacity - 1 characters (below) is cut to fit.
  void setnama(const char* teks) { nama.assign(teks); }

  char* getAlamat() { return alamat.data(); }
  const char* getAlamat() const { return alamat.data(); }
  // An address longer than kAlamatCapacity - 1 characters (below) is cut to fit.
  void setAlamat(const char* teks) { alamat.assign(teks); }

  char* getGolongan() { return golongan.data(); }
  const char* getGolongan() const { return golongan.data(); }
  // A grade longer than kGolonganCapacity - 1 characters (below) is cut to fit.
  void setGolongan(const char* teks) { golongan.assign(teks); }

  float getGaji() const { return gaji; }
  void setGaji(float nilai) { gaji = nilai; }

  // Half the salary for grade I; for every other grade, the salary times the double nearest 0.7.
  // The exact product is rounded once to single precision, to nearest with ties to even.
  float hitungTunjangan() const {
    double pengali = kPengaliLain;
    if (isGolonganI()) {
      pengali = kFaktorGolonganI;
    }
    return static_cast<float>(static_cast<double>(gaji) * pengali);
  }

  // How many chars each text buffer holds, counting the terminating '\0'.
  static constexpr std::size_t kNamaCapacity = 30;
  static constexpr std::size_t kAlamatCapacity = 40;
  // Room for the longest civil-service grade, such as "III/a", and its terminator.
  static constexpr std::size_t kGolonganCapacity = 6;

  // A copy would be born without its announcement; the record is handled only by address.
  Pegawai(const Pegawai&) = delete;
  Pegawai& operator=(const Pegawai&) = delete;
  Pegawai(Pegawai&&) = delete;
  Pegawai& operator=(Pegawai&&) = delete;

  // The allowance's fine print, proved in docs/allowance.md; public so that a build in each C++
  // standard can check the multiplier's bits. kFaktorLain is the factor for every grade but I,
  // the double nearest 0.7. Its product, rounded to double and then to float, is one float too
  // high for about one salary in 35, where it lands exactly halfway between two floats. So
  // kPengaliLain, 2^-41 below it, is used in its place: its product, rounded to double or to any
  // wider format, rounds to the same float as the exact product, so the compiler's intermediate
  // precision does not matter. C++11 has no hexadecimal floating literal such as 0x1p-41, so the
  // power of two is written as a shift, which is exact. hitungTunjangan reads each constant by
  // value, as the right side of an assignment: bound to a reference, or chosen by ?: as an lvalue,
  // it would need a definition outside the class before C++17.
  static constexpr double kFaktorLain = 0.7;
  static constexpr double kPengaliLain = kFaktorLain - 1.0 / static_cast<double>(1ULL << 41);

  // The proof starts from two facts about the factor, whose significand is 0x16666666666666 (0.7
  // is 0.1011001100110... in binary).
  static_assert(kFaktorLain * static_cast<double>(1ULL << 53) == 0x16666666666666,
                "the double nearest 0.7 is 0x16666666666666 / 2^53");
  static_assert(0x16666666666666 * 10 == 7 * (1LL << 53) - 4,
                "ten times the significand of 0.7 is 7 * 2^53 - 4");

 private:
  // Exactly "I" or "i": strcmp compares bytes, so no locale takes part.
  bool isGolonganI() const {
    static_assert(kGolonganCapacity >= 2, "the grade buffer holds a letter and its terminator");
    return std::strcmp(golongan.data(), "I") == 0 || std::strcmp(golongan.data(), "i") == 0;
  }

  // Half a float is exact as a double, so the conversion to float is the one rounding.
  static constexpr double kFaktorGolonganI = 0.5;

  int nip = 0;                                   // employee number
  demo::TextBuffer<kNamaCapacity> nama;          // name
  demo::TextBuffer<kAlamatCapacity> alamat;      // address
  demo::TextBuffer<kGolonganCapacity> golongan;  // grade
  float gaji = 0.0F;                             // salary
};

#endif  // PEGAWAI_PEGAWAI_H_
