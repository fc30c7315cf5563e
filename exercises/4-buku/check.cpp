// The check of exercise 4: a record of your own, Buku. It builds your main.cpp and Buku.h into
// itself, runs your program and marks it in stages. Build it alone, from this folder:
//   g++ check.cpp -o check && ./check
// Your program first, with nothing before it but what it includes itself, so that it builds here
// only if it builds alone; its main renamed, so that the check's own main runs it.
#include "../../common/RequireCpp11.h"
#define main learnerMain  // NOLINT(cppcoreguidelines-macro-usage)
#include "main.cpp"       // NOLINT(bugprone-suspicious-include)
#undef main

#include "../check/Check.h"

namespace {

// Both sentences serve three uses: the expected transcript, the comparison that picks a hint, and
// the code line that hint suggests. Keeping them in one place means the three cannot disagree.
const char* const kMade = "Objek dari class buku sudah dibuat!";
const char* const kDestroyed = "Objek dari class buku sudah dihancurkan!";

// A getter is looked for twice: by its name alone, so that one missing or misspelt is named as
// such, then as the interface writes it.
CHECK_MEMBER(HasSetKodeBuku, setKodeBuku(0));
// Paired with the stricter probe below: a getter spelt right but not const passes here and fails
// there, so the learner is told about the const and not that the getter is absent.
CHECK_MEMBER(NamesGetKodeBuku, getKodeBuku());
CHECK_CONST_MEMBER_GIVES(HasGetKodeBuku, getKodeBuku(), int);
// std::declval supplies a const char* without making one, since the call is only type-checked. A
// setter that takes a plain char* does not accept it.
CHECK_MEMBER(HasSetJudul, setJudul(std::declval<const char*>()));
CHECK_MEMBER(NamesGetJudul, getJudul());
CHECK_CONST_MEMBER_GIVES(HasGetJudul, getJudul(), const char*);
CHECK_MEMBER(HasSetPengarang, setPengarang(std::declval<const char*>()));
CHECK_MEMBER(NamesGetPengarang, getPengarang());
CHECK_CONST_MEMBER_GIVES(HasGetPengarang, getPengarang(), const char*);
CHECK_MEMBER(HasSetHarga, setHarga(0.0F));
CHECK_MEMBER(NamesGetHarga, getHarga());
CHECK_CONST_MEMBER_GIVES(HasGetHarga, getHarga(), float);

// The order of the cases matters. An object never deleted also leaves its destructor's sentence
// out of the output, so that cause is ruled out before the destructor itself is blamed.
std::vector<std::string> transcriptHint(const check::Check& check,
                                        const check::Mismatch& mismatch) {
  const std::string left = check::neverDeleted(check, mismatch, kDestroyed);
  if (!left.empty()) {
    return check::hint(left +
                       " Every new needs its delete: delete buku; before buku is given "
                       "the next Buku.");
  }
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

// What the README promises of Buku: the constructor stores what it is given, and each text
// setter copies and cuts to fit. Tried only once the members are there, so that the check builds
// without them.
// NOLINTNEXTLINE(misc-redundant-expression): every trait is false until its member is written
const bool kComplete = HasSetKodeBuku<Buku>::value && HasGetKodeBuku<Buku>::value &&
                       HasSetJudul<Buku>::value && HasGetJudul<Buku>::value &&
                       HasSetPengarang<Buku>::value && HasGetPengarang<Buku>::value &&
                       HasSetHarga<Buku>::value && HasGetHarga<Buku>::value;

// What a Buku holds, for a message that names it.
template <typename Record>
std::string fieldsOf(const Record&, std::false_type) {
  return {};
}

// The getters are called on a template parameter, so they are looked up only if this overload is
// chosen. With the tag false its body is never instantiated, and a Buku without getters still
// compiles.
template <typename Record>
std::string fieldsOf(const Record& buku, std::true_type) {
  std::ostringstream fields;
  fields << "kode " << buku.getKodeBuku() << ", judul " << check::shown(buku.getJudul());
  return fields.str();
}

template <typename Record>
std::vector<std::string> interfaceOf(std::false_type) {
  // An empty list means nothing to complain of; the members still absent are reported by their own
  // stage.
  return {};
}

template <typename Record>
std::vector<std::string> interfaceOf(std::true_type) {
  std::vector<std::string> message;
  {
    // Four distinct, non-default values, so a field left unset or swapped with another shows. The
    // price has a fraction that float holds exactly: it prints as 125.5, while a price kept in an
    // int would come back as 125. Being const, the object also needs every getter used here to be
    // const.
    const Record made(3, "Bumi Manusia", "Pramoedya", 125.5F);
    std::ostringstream held;
    held << "kode " << made.getKodeBuku() << ", judul " << check::shown(made.getJudul())
         << ", pengarang " << check::shown(made.getPengarang()) << ", harga " << made.getHarga();
    const std::string expected =
        R"(kode 3, judul "Bumi Manusia", pengarang "Pramoedya", harga 125.5)";
    // One comparison covers all four fields, and the message can then show both whole texts, one
    // above the other.
    if (held.str() != expected) {
      message.emplace_back(
          "Buku(3, \"Bumi Manusia\", \"Pramoedya\", 125.5F) should hold what it "
          "was given:");
      message.push_back("  expected: " + expected);
      message.push_back("  actual:   " + held.str());
      message.emplace_back(
          "Hint: the constructor stores each argument through its setter: setKodeBuku(kode); "
          "setJudul(judul); and so on, then announces the object.");
      // The text setters are tried only on a record whose constructor already stores its
      // arguments, so one run reports one cause.
      return message;
    }
  }
  // Declared before the table because the lambdas below hold it by reference; it has to outlive
  // every call made through them.
  Record buku(0, "", "", 0.0F);
  // The numbers 40 and 30 are capacities that count the terminator, so the longest title kept
  // whole has 39 characters and the longest author 29. The outer braces are for std::array, the
  // inner ones for the array it wraps.
  const std::array<check::TextField, 2> fields = {{
      {"setJudul()", "getJudul()", 40, [&buku](const char* teks) { buku.setJudul(teks); },
       [&buku]() { return buku.getJudul(); },
       "setJudul() copies the text into the record's own demo::TextBuffer<kJudulCapacity>, "
       "with judul.assign(teks); a pointer kept is the caller's, which may change or go.",
       "a title too long is cut to fit: judul.assign(teks) does it, in a buffer of "
       "kJudulCapacity, 40."},
      {"setPengarang()", "getPengarang()", 30,
       [&buku](const char* teks) { buku.setPengarang(teks); },
       [&buku]() { return buku.getPengarang(); },
       "setPengarang() copies the text into the record's own "
       "demo::TextBuffer<kPengarangCapacity>, with pengarang.assign(teks); a pointer kept is "
       "the caller's, which may change or go.",
       "an author too long is cut to fit: pengarang.assign(teks) does it, in a buffer of "
       "kPengarangCapacity, 30."},
  }};
  // Stops at the first field with a complaint; going on would overwrite its message with the next
  // field's result.
  for (const check::TextField& field : fields) {
    message = check::checkTextField(field);
    if (!message.empty()) {
      break;
    }
  }
  return message;
}

// Shared by the second row of each getter, which fails for a missing const or for a wrong return
// type.
const char* const kConstHint =
    "a getter changes nothing, so it is const, and returns the field: write const after its ().";

}  // namespace

int main() {
  check::Check check("exercise 4, a record of your own: Buku", learnerMain);
  // The tag picks the overload at compile time, so this builds even while Buku has no getters; the
  // description is then empty.
  check.record<Buku>("Buku", [](const Buku& buku) {
    return fieldsOf(buku, std::integral_constant<bool, kComplete>());
  });
  // Each getter has two rows with the same signature: first whether the name exists, then whether
  // it has the right form. Swapping them would give the advice about const for a getter that is
  // not there at all.
  const std::vector<check::Member> members = {
      {"void setKodeBuku(int kode)", HasSetKodeBuku<Buku>::value,
       "add it to Buku.h: it stores the code in an int field, as Film's setKodeFilm() does."},
      {"int getKodeBuku() const", NamesGetKodeBuku<Buku>::value,
       "add it to Buku.h, spelt just so, capitals too: it returns the code, as Film's "
       "getKodeFilm() does."},
      {"int getKodeBuku() const", HasGetKodeBuku<Buku>::value, kConstHint},
      {"void setJudul(const char* teks)", HasSetJudul<Buku>::value,
       "add it to Buku.h: it stores the title in a demo::TextBuffer<kJudulCapacity>, as Film's "
       "setJudulFilm() does."},
      {"const char* getJudul() const", NamesGetJudul<Buku>::value,
       "add it to Buku.h, spelt just so, capitals too: it returns the title, with judul.data()."},
      {"const char* getJudul() const", HasGetJudul<Buku>::value, kConstHint},
      {"void setPengarang(const char* teks)", HasSetPengarang<Buku>::value,
       "add it to Buku.h: it stores the author in a demo::TextBuffer<kPengarangCapacity>."},
      {"const char* getPengarang() const", NamesGetPengarang<Buku>::value,
       "add it to Buku.h, spelt just so, capitals too: it returns the author, with "
       "pengarang.data()."},
      {"const char* getPengarang() const", HasGetPengarang<Buku>::value, kConstHint},
      {"void setHarga(float nilai)", HasSetHarga<Buku>::value,
       "add it to Buku.h: it stores the price in a float field."},
      {"float getHarga() const", NamesGetHarga<Buku>::value,
       "add it to Buku.h, spelt just so, capitals too: it returns the price."},
      {"float getHarga() const", HasGetHarga<Buku>::value, kConstHint},
  };
  check.members("Buku has the task's getters and setters", members);
  check.stage("the record works as its interface says", []() {
    return check::aside(
        []() { return interfaceOf<Buku>(std::integral_constant<bool, kComplete>()); });
  });
  // Starts from a std::string because two char pointers cannot be added; every later + then
  // appends to it. The transcript holds two lifetimes: the first Buku prints its fields, the
  // second is made and destroyed at once, and an empty line ends it.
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
  // Catches what the transcript cannot: calling the destructor by hand prints the right sentence
  // but does not free the memory.
  check.heapClean([](const check::Check&, const check::Made&) {
    return check::hint("each Buku made by new is deleted once, before the pause.");
  });
  return check.run();
}
