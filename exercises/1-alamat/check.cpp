// The check of exercise 1: an address for each Pegawai. It builds your main.cpp and Pegawai.h
// into itself, runs your program and marks it in stages. Build it alone, from this folder:
//   g++ check.cpp -o check && ./check
// Your program first, with nothing before it but what it includes itself, so that it builds here
// only if it builds alone; its main renamed, so that the check's own main runs it.
#include "../../common/RequireCpp11.h"
#define main learnerMain  // NOLINT(cppcoreguidelines-macro-usage)
#include "main.cpp"       // NOLINT(bugprone-suspicious-include)
#undef main

#include "../check/Check.h"

namespace {

const char* const kAlamat = "Jl. Merdeka No. 10";

CHECK_MEMBER(HasSetAlamat, setAlamat(std::declval<const char*>()));
CHECK_MEMBER(HasGetAlamat, getAlamat());
CHECK_CONST_MEMBER(HasConstGetAlamat, getAlamat());

CHECK_CONST_MEMBER_GIVES(GetAlamatGivesText, getAlamat(), const char*);

const char* const kDestroyed = "Objek dari class pegawai sudah dihancurkan!";

std::vector<std::string> transcriptHint(const check::Check& check,
                                        const check::Mismatch& mismatch) {
  const std::string left = check::neverDeleted(check, mismatch, kDestroyed);
  if (!left.empty()) {
    return check::hint(left + " Every new needs its delete, as in the starting main.cpp.");
  }
  if (mismatch.number != 4) {
    return check::hint(
        "only the address's line is new: the rest prints as the starting files did.");
  }
  if (check::isLine(mismatch.actual, "I")) {
    return check::hint(
        "the grade came where the address belongs: print getAlamat() right after "
        "getNama(), with std::endl.");
  }
  if (check::isLine(mismatch.actual, "")) {
    return check::hint(std::string("the address printed empty: set it with setAlamat(\"") +
                       kAlamat + "\") before you print it.");
  }
  return check::hint(std::string("the address must read exactly ") + check::visible(kAlamat) +
                     ", then a line end.");
}

// The address is copied and cut to fit, as the task asks. Tried only once the members are
// there, so that the check builds without them.
// NOLINTNEXTLINE(misc-redundant-expression): every trait is false until its member is written
const bool kComplete = HasSetAlamat<Pegawai>::value && HasConstGetAlamat<Pegawai>::value &&
                       GetAlamatGivesText<Pegawai>::value;

template <typename Record>
std::vector<std::string> interfaceOf(std::false_type) {
  return {};
}

template <typename Record>
std::vector<std::string> interfaceOf(std::true_type) {
  Record pegawai(0, "", "", 0.0F);
  const check::TextField alamat = {
      "setAlamat()",
      "getAlamat()",
      40,
      [&pegawai](const char* teks) { pegawai.setAlamat(teks); },
      [&pegawai]() { return pegawai.getAlamat(); },
      "setAlamat() copies the text into the record's own demo::TextBuffer<kAlamatCapacity>, "
      "with alamat.assign(teks), as setnama() does; a pointer kept is the caller's, which may "
      "change or go.",
      "an address too long is cut to fit: alamat.assign(teks) does it, in a buffer of "
      "kAlamatCapacity, 40."};
  return check::checkTextField(alamat);
}

}  // namespace

int main() {
  check::Check check("exercise 1, an address (alamat) for each Pegawai", learnerMain);
  check.record<Pegawai>("Pegawai", [](const Pegawai& pegawai) {
    std::ostringstream fields;
    fields << "NIP " << pegawai.getNIP() << ", nama " << check::visible(pegawai.getNama());
    return fields.str();
  });
  const std::vector<check::Member> members = {
      {"void setAlamat(const char* teks)", HasSetAlamat<Pegawai>::value,
       "add it to Pegawai.h, beside setnama(), storing the text with alamat.assign(teks)."},
      {"const char* getAlamat() const", HasGetAlamat<Pegawai>::value,
       "add it to Pegawai.h, beside getNama(), returning alamat.data()."},
      {"const char* getAlamat() const (callable on a const Pegawai)",
       HasConstGetAlamat<Pegawai>::value,
       "a getter changes nothing, so write const after its (): getAlamat() const."},
      {"const char* getAlamat() const (returning the text)", GetAlamatGivesText<Pegawai>::value,
       "getAlamat() must return the address as text: const char*."},
  };
  check.members("Pegawai has setAlamat() and getAlamat()", members);
  check.stage("the record works as its interface says", []() {
    return check::aside(
        []() { return interfaceOf<Pegawai>(std::integral_constant<bool, kComplete>()); });
  });
  check.transcript(std::string("Objek dari class pegawai sudah dibuat!\n"
                               "101\n"
                               "Gemo\n") +
                       kAlamat +
                       "\n"
                       "I\n"
                       "10000\n"
                       "5000\n"
                       "\n" +
                       kDestroyed +
                       "\n"
                       "\n"
                       "\n"
                       "Objek dari class pegawai sudah dibuat!\n" +
                       kDestroyed + "\n\n",
                   "", transcriptHint);
  check.heapClean([](const check::Check&, const check::Made&) {
    return check::hint("every new needs its delete, as in the starting main.cpp.");
  });
  return check.run();
}
