#ifndef BUKU_BUKU_H_
#define BUKU_BUKU_H_

#include <cstddef>
#include <iostream>

#include "../../common/TextBuffer.h"

// Buku: one book, with its code (kode), title (judul), author (pengarang) and price (harga). The
// constructor and the destructor announce themselves on standard output, so a run shows each
// lifetime. The task (README.md) gives the whole interface.
class Buku {
 public:
  Buku(int /*kode*/, const char* /*judul*/, const char* /*pengarang*/, float /*harga*/) {
    // Store every argument through its setter, then announce the new object.
  }

  ~Buku() {
    // Announce that the object is destroyed.
  }

  // A copy would be born without its announcement; the record is handled only by address.
  Buku(const Buku&) = delete;
  Buku& operator=(const Buku&) = delete;
  Buku(Buku&&) = delete;
  Buku& operator=(Buku&&) = delete;

  // The getters and setters of the task come here.

 private:
  // The fields come here.
};

#endif  // BUKU_BUKU_H_
