// The three records under libFuzzer. The fuzzer's bytes are a script of operations on a Film, a
// motor and a Pegawai, and after each operation every record that lives is read, first through
// the addresses its getters handed out before, then through all its getters, and checked for what
// any caller may rely on. AddressSanitizer and the standard library's index checks stop a write
// outside a buffer; the checks here see what stays inside the object but lands in the wrong place.
//
// The script has one operation a line, "<record> <operation> <arguments>", with the arguments
// split at '|':
//   film new <kode>|<judul>|<genre>|<harga>      film kode|judul|genre|harga <value>
//   motor new <kode>|<merek>|<warna>|<jenis>     motor kode|merek|warna <value>
//   pegawai new <nip>|<nama>|<golongan>|<gaji>   pegawai nip|nama|golongan|gaji <value>
//   <record> delete                              motor jenis <type code>
// In an argument, "\xHH" is the byte HH, so that a text can hold '|', a line end or a NUL; every
// other byte is itself. Numbers are read as strtoll and strtof read them, and a code is clamped to
// int's range. A line that is none of these does nothing, so a seed can carry comments.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "film/Film.h"
#include "motor/Motor.h"
#include "pegawai/Pegawai.h"
#include "records/AllowanceReference.h"
#include "records/CoutCapture.h"
#include "records/FloatBits.h"

namespace {

// A check that does not hold; the script's driver names the operation after which it failed.
class Broken : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::string_view kHexDigits = "0123456789abcdef";

// Printable ASCII as itself and every other byte as \xHH, the script's own escape.
std::string shown(std::string_view bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '\\' && c != '"') {
      text += c;
    } else {
      text += "\\x";
      text += kHexDigits[byte >> 4U];
      text += kHexDigits[byte & 0xfU];
    }
  }
  return text + "\"";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string unescaped(std::string_view argument) {
  std::string bytes;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] == '\\' && i + 3 < argument.size() && argument[i + 1] == 'x' &&
        hexDigit(argument[i + 2]) >= 0 && hexDigit(argument[i + 3]) >= 0) {
      bytes += static_cast<char>(hexDigit(argument[i + 2]) * 16 + hexDigit(argument[i + 3]));
      i += 3;
    } else {
      bytes += argument[i];
    }
  }
  return bytes;
}

// The part of `rest` before the first `separator`, which is taken off `rest` with it.
std::string_view cut(std::string_view& rest, char separator) {
  const std::size_t at = rest.find(separator);
  const std::string_view head = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return head;
}

// An operation's arguments; one that is missing is empty, or zero.
class Arguments {
 public:
  explicit Arguments(std::string_view rest) {
    while (!rest.empty()) {
      texts_.push_back(unescaped(cut(rest, '|')));
    }
  }

  [[nodiscard]] std::string text(std::size_t i) const {
    return i < texts_.size() ? texts_[i] : std::string();
  }
  [[nodiscard]] int code(std::size_t i) const {
    const long long value = std::strtoll(text(i).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  }
  [[nodiscard]] float real(std::size_t i) const { return std::strtof(text(i).c_str(), nullptr); }

 private:
  std::vector<std::string> texts_;
};

// A text as a caller hands it over: its bytes and a terminator, in a heap block of exactly that
// size, so that a read past the terminator is caught too.
class Sent {
 public:
  explicit Sent(const std::string& bytes) : chars_(bytes.size() + 1) {
    std::copy(bytes.begin(), bytes.end(), chars_.begin());
  }
  [[nodiscard]] const char* c_str() const { return chars_.data(); }

 private:
  std::vector<char> chars_;
};

// What a record must keep of a sent text: the longest prefix that fits beside its terminator.
std::string fitted(const std::string& bytes, std::size_t capacity) {
  return bytes.substr(0, std::min(bytes.find('\0'), capacity - 1));
}

// Equal bits, except that any NaN stands for any other.
bool sameFloat(float got, float want) {
  return std::isnan(want) ? std::isnan(got) : demo_test::bitsOf(got) == demo_test::bitsOf(want);
}

std::string bitsShown(float value) {
  const std::uint32_t bits = demo_test::bitsOf(value);
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) {
    text += kHexDigits[(bits >> static_cast<unsigned>(shift)) & 0xfU];
  }
  return text;
}

// One text field of a record: what it must hold, and the address that the record first handed
// out for it, which every later read goes through.
struct TextField {
  std::string name;
  std::size_t capacity = 0;
  std::string expected;
  const char* held = nullptr;
};

// Whether the `capacity` bytes at `buffer` lie inside the record. Addresses of unrelated objects
// can only be compared as integers.
template <typename Record>
bool insideOf(const Record& record, const char* buffer, std::size_t capacity) {
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): addresses as numbers, see above
  const auto start = reinterpret_cast<std::uintptr_t>(&record);
  const auto at = reinterpret_cast<std::uintptr_t>(buffer);
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  return at >= start && capacity <= sizeof(Record) && at - start <= sizeof(Record) - capacity;
}

// The field's buffer must lie inside the record.
template <typename Record>
void checkInside(const Record& record, const TextField& field) {
  if (!insideOf(record, field.held, field.capacity)) {
    throw Broken(field.name + " is not a buffer inside the record");
  }
}

// A getter's answer, from the record and from the record seen as const: the same address every
// time, the one held from the first.
template <typename Record>
void checkAddress(const Record& record, TextField& field, const char* got, const char* gotConst) {
  if (got != gotConst) {
    throw Broken(field.name + ": the const getter hands out another address");
  }
  if (field.held == nullptr) {
    field.held = got;
  } else if (got != field.held) {
    throw Broken(field.name + ": the getter hands out another address than before");
  }
  checkInside(record, field);
}

// Reads the field through the address held from earlier: the latest text, terminated inside the
// buffer.
void checkText(const TextField& field) {
  const void* end = std::memchr(field.held, '\0', field.capacity);
  if (end == nullptr) {
    throw Broken(field.name + " has no terminator inside its buffer of " +
                 std::to_string(field.capacity));
  }
  const std::string_view text(field.held,
                              static_cast<std::size_t>(static_cast<const char*>(end) - field.held));
  if (text != field.expected) {
    throw Broken(field.name + " reads " + shown(text) + ", not " + shown(field.expected));
  }
}

// Reads the field through the address held from before the last operation, if there is one. A
// check does this first, before it calls any getter: a getter that refreshed a copy of the text
// whenever it was called would otherwise hide that the held address shows a stale one.
void checkHeld(const TextField& field) {
  if (field.held != nullptr) {
    checkText(field);
  }
}

// Two fields of one record must not share a byte.
void checkApart(const TextField& a, const TextField& b) {
  if (a.held == nullptr || b.held == nullptr) {
    return;
  }
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): addresses as numbers
  const auto startA = reinterpret_cast<std::uintptr_t>(a.held);
  const auto startB = reinterpret_cast<std::uintptr_t>(b.held);
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  if (startA < startB + b.capacity && startB < startA + a.capacity) {
    throw Broken(a.name + " and " + b.name + " overlap");
  }
}

void checkCode(const char* name, int got, int want) {
  if (got != want) {
    throw Broken(std::string(name) + " reads " + std::to_string(got) + ", not " +
                 std::to_string(want));
  }
}

void checkFloat(const char* name, float got, float want) {
  if (!sameFloat(got, want)) {
    throw Broken(std::string(name) + " reads bits " + bitsShown(got) + ", not " + bitsShown(want));
  }
}

// One record's place in the script: the record, while it lives, and what it must hold. Each
// operation gives what the record must have written meanwhile.
class FilmUnderTest {
 public:
  std::string run(std::string_view operation, const Arguments& arguments) {
    if (operation == "new") {
      std::string written = end();
      judul_ = {"judul", Film::kJudulCapacity, fitted(arguments.text(1), Film::kJudulCapacity)};
      genre_ = {"genre", Film::kGenreCapacity, fitted(arguments.text(2), Film::kGenreCapacity)};
      kode_ = arguments.code(0);
      harga_ = arguments.real(3);
      film_ = std::make_unique<Film>(kode_, Sent(arguments.text(1)).c_str(),
                                     Sent(arguments.text(2)).c_str(), harga_);
      return written + "Objek dari class film sudah dibuat!\n";
    }
    if (operation == "delete") {
      return end();
    }
    if (!film_) {
      return "";
    }
    if (operation == "kode") {
      kode_ = arguments.code(0);
      film_->setKodeFilm(kode_);
    } else if (operation == "judul") {
      judul_.expected = fitted(arguments.text(0), judul_.capacity);
      film_->setJudulFilm(Sent(arguments.text(0)).c_str());
    } else if (operation == "genre") {
      genre_.expected = fitted(arguments.text(0), genre_.capacity);
      film_->setGenre(Sent(arguments.text(0)).c_str());
    } else if (operation == "harga") {
      harga_ = arguments.real(0);
      film_->setHarga(harga_);
    }
    return "";
  }

  void check() {
    if (!film_) {
      return;
    }
    checkHeld(judul_);
    checkHeld(genre_);
    const Film& seen = *film_;
    checkCode("kode", seen.getKodeFilm(), kode_);
    checkAddress(seen, judul_, film_->getJudulFilm(), seen.getJudulFilm());
    checkAddress(seen, genre_, film_->getGenre(), seen.getGenre());
    checkApart(judul_, genre_);
    checkText(judul_);
    checkText(genre_);
    checkFloat("harga", seen.getHarga(), harga_);
  }

  std::string end() {
    if (!film_) {
      return "";
    }
    film_.reset();
    return "Objek dari class film sudah dihancurkan!\n";
  }

 private:
  std::unique_ptr<Film> film_;
  int kode_ = 0;
  TextField judul_;
  TextField genre_;
  float harga_ = 0.0F;
};

class MotorUnderTest {
 public:
  std::string run(std::string_view operation, const Arguments& arguments) {
    if (operation == "new") {
      std::string written = end();
      merek_ = {"merek", motor::kMerekCapacity, fitted(arguments.text(1), motor::kMerekCapacity)};
      warna_ = {"warna", motor::kWarnaCapacity, fitted(arguments.text(2), motor::kWarnaCapacity)};
      // No getter reads the type name that the constructor stores; the name is checked once
      // jenisMotor has handed out its buffer.
      jenis_ = {"jenis", motor::kJenisCapacity, ""};
      kode_ = arguments.code(0);
      motor_ =
          std::make_unique<motor>(kode_, Sent(arguments.text(1)).c_str(),
                                  Sent(arguments.text(2)).c_str(), Sent(arguments.text(3)).c_str());
      return written + "Konstruktor motor dijalankan!\n\n";
    }
    if (operation == "delete") {
      return end();
    }
    if (!motor_) {
      return "";
    }
    if (operation == "kode") {
      kode_ = arguments.code(0);
      motor_->setKodeMotor(kode_);
    } else if (operation == "merek") {
      merek_.expected = fitted(arguments.text(0), merek_.capacity);
      motor_->setMerek(Sent(arguments.text(0)).c_str());
    } else if (operation == "warna") {
      warna_.expected = fitted(arguments.text(0), warna_.capacity);
      motor_->setWarna(Sent(arguments.text(0)).c_str());
    } else if (operation == "jenis") {
      const int kodeJenis = arguments.code(0);
      jenis_.expected = kodeJenis == 1 ? "MATIC" : kodeJenis == 2 ? "GIGI" : "SPORT";
      const char* got = motor_->jenisMotor(kodeJenis);
      if (jenis_.held == nullptr) {
        jenis_.held = got;
        // Where it is handed out, since the check reads through it before anything else.
        checkInside(*motor_, jenis_);
      } else if (got != jenis_.held) {
        throw Broken("jenisMotor hands out another address than before");
      }
    }
    return "";
  }

  void check() {
    if (!motor_) {
      return;
    }
    checkHeld(merek_);
    checkHeld(warna_);
    checkHeld(jenis_);
    const motor& seen = *motor_;
    checkCode("kode", seen.getKodeMotor(), kode_);
    checkAddress(seen, merek_, motor_->getMerek(), seen.getMerek());
    checkAddress(seen, warna_, motor_->getWarna(), seen.getWarna());
    checkApart(merek_, warna_);
    checkText(merek_);
    checkText(warna_);
    if (jenis_.held != nullptr) {
      checkApart(merek_, jenis_);
      checkApart(warna_, jenis_);
    }
  }

  std::string end() {
    if (!motor_) {
      return "";
    }
    motor_.reset();
    return "Destruktor motor sudah dijalankan!";
  }

 private:
  std::unique_ptr<motor> motor_;
  int kode_ = 0;
  TextField merek_;
  TextField warna_;
  TextField jenis_;
};

class PegawaiUnderTest {
 public:
  std::string run(std::string_view operation, const Arguments& arguments) {
    if (operation == "new") {
      std::string written = end();
      nama_ = {"nama", Pegawai::kNamaCapacity, fitted(arguments.text(1), Pegawai::kNamaCapacity)};
      golongan_ = {"golongan", Pegawai::kGolonganCapacity,
                   fitted(arguments.text(2), Pegawai::kGolonganCapacity)};
      nip_ = arguments.code(0);
      gaji_ = arguments.real(3);
      pegawai_ = std::make_unique<Pegawai>(nip_, Sent(arguments.text(1)).c_str(),
                                           Sent(arguments.text(2)).c_str(), gaji_);
      return written + "Objek dari class pegawai sudah dibuat!\n";
    }
    if (operation == "delete") {
      return end();
    }
    if (!pegawai_) {
      return "";
    }
    if (operation == "nip") {
      nip_ = arguments.code(0);
      pegawai_->setNIP(nip_);
    } else if (operation == "nama") {
      nama_.expected = fitted(arguments.text(0), nama_.capacity);
      pegawai_->setnama(Sent(arguments.text(0)).c_str());
    } else if (operation == "golongan") {
      golongan_.expected = fitted(arguments.text(0), golongan_.capacity);
      pegawai_->setGolongan(Sent(arguments.text(0)).c_str());
    } else if (operation == "gaji") {
      gaji_ = arguments.real(0);
      pegawai_->setGaji(gaji_);
    }
    return "";
  }

  void check() {
    if (!pegawai_) {
      return;
    }
    checkHeld(nama_);
    checkHeld(golongan_);
    const Pegawai& seen = *pegawai_;
    checkCode("nip", seen.getNIP(), nip_);
    checkAddress(seen, nama_, pegawai_->getNama(), seen.getNama());
    checkAddress(seen, golongan_, pegawai_->getGolongan(), seen.getGolongan());
    checkApart(nama_, golongan_);
    checkText(nama_);
    checkText(golongan_);
    checkFloat("gaji", seen.getGaji(), gaji_);
    checkFloat("tunjangan", seen.hitungTunjangan(), expectedTunjangan());
  }

  std::string end() {
    if (!pegawai_) {
      return "";
    }
    pegawai_.reset();
    return "Objek dari class pegawai sudah dihancurkan!\n";
  }

 private:
  // Half the salary for grade I, written "I" or "i", and the double nearest 0.7 times it for any
  // other, rounded once; an infinite or NaN salary stays what it is.
  [[nodiscard]] float expectedTunjangan() const {
    if (!std::isfinite(gaji_)) {
      return gaji_;
    }
    const bool golonganI = golongan_.expected == "I" || golongan_.expected == "i";
    const demo_test::Factor factor = demo_test::factorOf(golonganI ? 0.5 : 0.7);
    return demo_test::fromBits(demo_test::exactProductBits(demo_test::bitsOf(gaji_), factor));
  }

  std::unique_ptr<Pegawai> pegawai_;
  int nip_ = 0;
  TextField nama_;
  TextField golongan_;
  float gaji_ = 0.0F;
};

class Records {
 public:
  // One line of the script.
  std::string run(std::string_view line) {
    const std::string_view record = cut(line, ' ');
    const std::string_view operation = cut(line, ' ');
    const Arguments arguments(line);
    if (record == "film") {
      return film_.run(operation, arguments);
    }
    if (record == "motor") {
      return motor_.run(operation, arguments);
    }
    if (record == "pegawai") {
      return pegawai_.run(operation, arguments);
    }
    return "";
  }

  void check() {
    film_.check();
    motor_.check();
    pegawai_.check();
  }

  std::string end() { return film_.end() + motor_.end() + pegawai_.end(); }

 private:
  FilmUnderTest film_;
  MotorUnderTest motor_;
  PegawaiUnderTest pegawai_;
};

// Only the announcements may be written, each once, by the operation that makes or ends a record.
void checkWritten(demo_test::CoutCapture& out, const std::string& expected) {
  const std::string written = out.take();
  if (written != expected) {
    throw Broken("wrote " + shown(written) + ", not " + shown(expected));
  }
}

// Ends the run as a crash, which libFuzzer reports with the input that led to it.
[[noreturn]] void fail(std::string_view line, const char* what) {
  std::cerr << "records_fuzz: after " << shown(line) << ": " << what << std::endl;
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes
  std::string_view script(reinterpret_cast<const char*>(data), size);
  demo_test::CoutCapture out;
  Records records;
  std::string_view line;
  try {
    while (!script.empty()) {
      line = cut(script, '\n');
      checkWritten(out, records.run(line));
      records.check();
    }
    line = "the end of the script";
    checkWritten(out, records.end());
  } catch (const Broken& broken) {
    fail(line, broken.what());
  }
  return 0;
}
