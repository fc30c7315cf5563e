#ifndef MOTOR_MOTOR_H_
#define MOTOR_MOTOR_H_

#include <cstddef>
#include <iostream>

#include "../../common/TextBuffer.h"

// motor: one motorcycle, with its code (kode), brand (merek), colour (warna) and type name
// (jenis). Unlike the other records, the constructor's sentence is followed by an empty line and
// the destructor's line is left open for whatever is written next.
class motor {
 public:
  // Stores every argument, so no field is ever left unset; the type name is normally filled by
  // jenisMotor().
  motor(int kode, const char* teksMerek, const char* teksWarna, const char* teksJenis) {
    setKodeMotor(kode);
    setMerek(teksMerek);
    setWarna(teksWarna);
    jenis.assign(teksJenis);
    std::cout << "Konstruktor motor dijalankan!" << std::endl << std::endl;
  }

  // No line end: the line stays open for whatever comes next.
  ~motor() { std::cout << "Destruktor motor sudah dijalankan!"; }

  int getKodeMotor() const { return kodeMotor; }
  void setKodeMotor(int kode) { kodeMotor = kode; }

  // Text getters hand out the record's own buffer, valid while the record lives.
  char* getMerek() { return merek.data(); }
  const char* getMerek() const { return merek.data(); }
  // A brand longer than kMerekCapacity - 1 characters (below) is cut to fit.
  void setMerek(const char* teks) { merek.assign(teks); }

  char* getWarna() { return warna.data(); }
  const char* getWarna() const { return warna.data(); }
  // A colour longer than kWarnaCapacity - 1 characters (below) is cut to fit.
  void setWarna(const char* teks) { warna.assign(teks); }

  // Names the type code (1 MATIC, 2 GIGI, anything else SPORT) into the record's own buffer and
  // returns it, so an address from an earlier call shows the latest name.
  char* jenisMotor(int kodeJenis) {
    if (kodeJenis == 1) {
      jenis.assign("MATIC");
    } else if (kodeJenis == 2) {
      jenis.assign("GIGI");
    } else {
      jenis.assign("SPORT");
    }
    return jenis.data();
  }

  // How many chars each text buffer holds, counting the terminating '\0'.
  static constexpr std::size_t kMerekCapacity = 15;
  static constexpr std::size_t kWarnaCapacity = 15;
  static constexpr std::size_t kJenisCapacity = 8;  // the longest name, "MATIC" or "SPORT", fits

  // A copy would be born without its announcement; the record is handled only by address.
  motor(const motor&) = delete;
  motor& operator=(const motor&) = delete;
  motor(motor&&) = delete;
  motor& operator=(motor&&) = delete;

 private:
  int kodeMotor = 0;                       // motorcycle code
  demo::TextBuffer<kMerekCapacity> merek;  // brand
  demo::TextBuffer<kWarnaCapacity> warna;  // colour
  demo::TextBuffer<kJenisCapacity> jenis;  // type name
};

#endif  // MOTOR_MOTOR_H_
