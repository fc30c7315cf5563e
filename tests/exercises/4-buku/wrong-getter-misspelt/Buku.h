#ifndef BUKU_BUKU_H_
#define BUKU_BUKU_H_

#include <cstddef>
#include <iostream>

#include "../../common/TextBuffer.h"

// Buku: one book, with its code (kode), title (judul), author (pengarang) and price (harga). The
// constructor and the destructor announce themselves on standard output, so a run shows each
// lifetime.
class Buku {
 public:
  static constexpr std::size_t kJudulCapacity = 40;
  static constexpr std::size_t kPengarangCapacity = 30;

  // Stores every argument through its setter, so no field is ever left unset.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the record's fixed interface
  Buku(int kode, const char* teksJudul, const char* teksPengarang, float nilaiHarga) {
    setKodeBuku(kode);
    setJudul(teksJudul);
    setPengarang(teksPengarang);
    setHarga(nilaiHarga);
    std::cout << "Objek dari class buku sudah dibuat!" << std::endl;
  }

  ~Buku() { std::cout << "Objek dari class buku sudah dihancurkan!" << std::endl; }

  // A copy would be born without its announcement; the record is handled only by address.
  Buku(const Buku&) = delete;
  Buku& operator=(const Buku&) = delete;
  Buku(Buku&&) = delete;
  Buku& operator=(Buku&&) = delete;

  int getKodeBuku() const { return kodeBuku; }
  void setKodeBuku(int kode) { kodeBuku = kode; }

  // Text getters hand out the record's own buffer, valid while the record lives.
  const char* getjudul() const { return judul.data(); }
  // A title longer than kJudulCapacity - 1 characters is cut to fit.
  void setJudul(const char* teks) { judul.assign(teks); }

  const char* getPengarang() const { return pengarang.data(); }
  // An author longer than kPengarangCapacity - 1 characters is cut to fit.
  void setPengarang(const char* teks) { pengarang.assign(teks); }

  float getHarga() const { return harga; }
  void setHarga(float nilai) { harga = nilai; }

 private:
  int kodeBuku = 0;                                // book code
  demo::TextBuffer<kJudulCapacity> judul;          // title
  demo::TextBuffer<kPengarangCapacity> pengarang;  // author
  float harga = 0.0F;                              // price
};

#endif  // BUKU_BUKU_H_
