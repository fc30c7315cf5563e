#ifndef FILM_FILM_H_
#define FILM_FILM_H_

#include <cstddef>
#include <iostream>

#include "../../common/TextBuffer.h"

// Film: one film, with its code (kode), title (judul), genre and price (harga). The constructor
// and the destructor announce themselves on standard output, so a run shows each lifetime.
class Film {
 public:
  // Stores every argument through its setter, so no field is ever left unset.
  Film(int kode, const char* judul, const char* teksGenre, float nilaiHarga) {
    setKodeFilm(kode);
    setJudulFilm(judul);
    setGenre(teksGenre);
    setHarga(nilaiHarga);
    std::cout << "Objek dari class film sudah dibuat!" << std::endl;
  }

  ~Film() { std::cout << "Objek dari class film sudah dihancurkan!" << std::endl; }

  int getKodeFilm() const { return kodeFilm; }
  void setKodeFilm(int kode) { kodeFilm = kode; }

  // Text getters hand out the record's own buffer, valid while the record lives.
  char* getJudulFilm() { return judulFilm.data(); }
  const char* getJudulFilm() const { return judulFilm.data(); }
  // A title longer than kJudulCapacity - 1 characters (below) is cut to fit.
  void setJudulFilm(const char* judul) { judulFilm.assign(judul); }

  char* getGenre() { return genre.data(); }
  const char* getGenre() const { return genre.data(); }
  // A genre longer than kGenreCapacity - 1 characters (below) is cut to fit.
  void setGenre(const char* teks) { genre.assign(teks); }

  float getHarga() const { return harga; }
  void setHarga(float nilai) { harga = nilai; }

  // How many chars each text buffer holds, counting the terminating '\0'.
  static constexpr std::size_t kJudulCapacity = 30;
  static constexpr std::size_t kGenreCapacity = 16;

  // A copy would be born without its announcement; the record is handled only by address.
  Film(const Film&) = delete;
  Film& operator=(const Film&) = delete;
  Film(Film&&) = delete;
  Film& operator=(Film&&) = delete;

 private:
  int kodeFilm = 0;                            // film code
  demo::TextBuffer<kJudulCapacity> judulFilm;  // title
  demo::TextBuffer<kGenreCapacity> genre;
  float harga = 0.0F;  // price
};

#endif  // FILM_FILM_H_
