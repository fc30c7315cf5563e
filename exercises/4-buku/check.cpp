// The check of exercise 4: a record of your own, Buku. It builds your main.cpp and Buku.h into
// itself, runs your program and marks it in stages. Build it alone, from this folder:
//   g++ check.cpp -o check && ./check
#include "../check/Check.h"

// Your program, with its main renamed so that the check's own main runs it.
#define main learnerMain  // NOLINT(cppcoreguidelines-macro-usage)
#include "main.cpp"       // NOLINT(bugprone-suspicious-include)
#undef main

namespace {

const char* const kMade = "Objek dari class buku sudah dibuat!";
const char* const kDestroyed = "Objek dari class buku sudah dihancurkan!";

CHECK_MEMBER(HasSetKodeBuku, setKodeBuku(0));
CHECK_CONST_MEMBER_GIVES(HasGetKodeBuku, getKodeBuku(), int);
CHECK_MEMBER(HasSetJudul, setJudul(std::declval<const char*>()));
CHECK_CONST_MEMBER_GIVES(HasGetJudul, getJudul(), const char*);
CHECK_MEMBER(HasSetPengarang, setPengarang(std::declval<const char*>()));
CHECK_CONST_MEMBER_GIVES(HasGetPengarang, getPengarang(), const char*);
CHECK_MEMBER(HasSetHarga, setHarga(0.0F));
CHECK_CONST_MEMBER_GIVES(HasGetHarga, getHarga(), float);

std::vector<std::string> transcriptHint(const check::Check&, const check::Mismatch& mismatch) {
  if (check::isLine(mismatch.expected, kMade)) {
    return check::hint(std::string("the constructor announces the new object: at its end, ") +
                       "std::cout << \"" + kMade + "\" << std::endl;");
  }
  if (check::isLine(mismatch.expected, kDestroyed)) {
    return check::hint(std::string("the destructor announces that the object is destroyed: ") +
                       "std::cout << \"" + kDestroyed + "\" << std::endl;");
  }
  if (mismatch.number >= 2 && mismatch.number <= 6) {
    return check::hint(
        "after the constructor's sentence, main.cpp prints the code, the title, "
        "the author and the price, a line each, then an empty line; set each "
        "field first, as the task gives it.");
  }
  return check::hint("the output is the task's, line for line.");
}

const char* const kConstHint =
    "a getter changes nothing, so it is const, and returns the field: write const after its ().";

}  // namespace

int main() {
  check::Check check("exercise 4, a record of your own: Buku", learnerMain);
  check.record<Buku>("Buku", [](const Buku&) { return std::string(); });
  const std::vector<check::Member> members = {
      {"void setKodeBuku(int kode)", HasSetKodeBuku<Buku>::value,
       "add it to Buku.h: it stores the code in an int field, as Film's setKodeFilm() does."},
      {"int getKodeBuku() const", HasGetKodeBuku<Buku>::value, kConstHint},
      {"void setJudul(const char* teks)", HasSetJudul<Buku>::value,
       "add it to Buku.h: it stores the title in a demo::TextBuffer<kJudulCapacity>, as Film's "
       "setJudulFilm() does."},
      {"const char* getJudul() const", HasGetJudul<Buku>::value, kConstHint},
      {"void setPengarang(const char* teks)", HasSetPengarang<Buku>::value,
       "add it to Buku.h: it stores the author in a demo::TextBuffer<kPengarangCapacity>."},
      {"const char* getPengarang() const", HasGetPengarang<Buku>::value, kConstHint},
      {"void setHarga(float nilai)", HasSetHarga<Buku>::value,
       "add it to Buku.h: it stores the price in a float field."},
      {"float getHarga() const", HasGetHarga<Buku>::value, kConstHint},
  };
  check.members("Buku has the task's getters and setters", members);
  check.transcript(std::string(kMade) +
                       "\n"
                       "7\n"
                       "Laskar Pelangi\n"
                       "Andrea Hirata\n"
                       "75000\n"
                       "\n" +
                       kDestroyed + "\n" + kMade + "\n" + kDestroyed +
                       "\n"
                       "\n",
                   "", transcriptHint);
  check.heapClean([](const check::Check&, const check::Made&) {
    return check::hint("each Buku made by new is deleted once, before the pause.");
  });
  return check.run();
}
