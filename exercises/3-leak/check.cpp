// The check of exercise 3: the leak. It builds your main.cpp and Film.h into itself, runs your
// program and marks it in stages. Build it alone, from this folder:
//   g++ check.cpp -o check && ./check
// Your program first, with nothing before it but what it includes itself, so that it builds here
// only if it builds alone; its main renamed, so that the check's own main runs it.
#include "../../common/RequireCpp11.h"
#define main learnerMain  // NOLINT(cppcoreguidelines-macro-usage)
#include "main.cpp"       // NOLINT(bugprone-suspicious-include)
#undef main

#include "../check/Check.h"

namespace {

const char* const kDestroyed = "Objek dari class film sudah dihancurkan!";

// Whether the program made another Film after this one, while this one was never deleted: the
// pointer that held it was given the other one.
bool outlivedItsPointer(const check::Check& check, const check::Made& left) {
  for (const check::Made& each : check.made()) {
    if (each.kind == left.kind && each.nth > left.nth) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> transcriptHint(const check::Check& check,
                                        const check::Mismatch& mismatch) {
  const std::vector<check::Made> twice = check.deleted(2);
  if (!twice.empty()) {
    return check::hint("the destructor ran twice for " + check.name(twice.front(), false) +
                       ": a pointer that was deleted was deleted again. Delete each object "
                       "once, before its pointer is given another.");
  }
  std::string text = check::neverDeleted(check, mismatch, kDestroyed);
  if (check::isLine(mismatch.expected, kDestroyed) && !text.empty()) {
    if (outlivedItsPointer(check, check.deleted(0).front())) {
      text +=
          " The pointer film was given the next Film while it still held this one, so "
          "nothing points at this one any more, and nothing can delete it: that is a leak. "
          "Delete it before film = new Film(...).";
    }
    return check::hint(text);
  }
  return check::hint(
      "the program must print what ../../film/main.cpp prints: only a delete is "
      "missing.");
}

}  // namespace

int main() {
  check::Check check("exercise 3, the leak", learnerMain);
  check.record<Film>("Film", [](const Film& film) {
    std::ostringstream fields;
    fields << "kode " << film.getKodeFilm() << ", judul " << check::visible(film.getJudulFilm());
    return fields.str();
  });
  check.transcript(std::string("Objek dari class film sudah dibuat!\n"
                               "1\n"
                               "Sang Pemimpi\n"
                               "Drama\n"
                               "5000\n"
                               "\n") +
                       kDestroyed +
                       "\n"
                       "Objek dari class film sudah dibuat!\n" +
                       kDestroyed +
                       "\n"
                       "\n",
                   "", transcriptHint);
  check.heapClean([](const check::Check&, const check::Made&) {
    return check::hint(
        "the destructor's sentence was printed, so the destructor ran, but the "
        "memory was never given back: calling film->~Film() runs the destructor "
        "alone, while delete film; runs it and then frees the memory.");
  });
  return check.run();
}
