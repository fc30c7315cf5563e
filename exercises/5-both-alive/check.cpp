// The check of exercise 5: both records alive at once. It builds your main.cpp and Film.h into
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

const char* const kMade = "Objek dari class film sudah dibuat!";
const char* const kDestroyed = "Objek dari class film sudah dihancurkan!";

// The Films' lives in the order they began and ended, as the diagram draws them: +n is the n-th
// Film made, -n its delete.
std::vector<int> filmLives(const check::Check& check) {
  const std::vector<check::Made> made = check.made();
  const check::Heap& heap = check::heap();
  std::vector<int> lives;
  for (std::size_t i = 0; i < heap.eventCount; ++i) {
    const int event = heap.events.at(i);
    const check::Made& block = made.at(static_cast<std::size_t>(event < 0 ? -event : event) - 1);
    if (block.kind != nullptr) {
      lives.push_back(event < 0 ? -block.nth : block.nth);
    }
  }
  return lives;
}

std::string inWords(const std::vector<int>& lives) {
  std::string words;
  for (const int life : lives) {
    words += words.empty() ? "" : ", ";
    words += (life > 0 ? "new " : "delete ") + check::ordinal(life > 0 ? life : -life) + " Film";
  }
  return words.empty() ? "none" : words;
}

std::vector<std::string> lifetimes(const check::Check& check) {
  const std::vector<int> expected = {1, 2, -1, -2};
  const std::vector<int> actual = filmLives(check);
  if (actual == expected) {
    return {};
  }
  std::vector<std::string> message = {
      "The Films do not begin and end in the diagram's order.",
      "  expected: " + inWords(expected),
      "  actual:   " + inWords(actual),
  };
  if (actual == std::vector<int>{1, 2, -2, -1}) {
    message.emplace_back(
        "Hint: the output cannot tell the two destructors apart, but the diagram can: the "
        "first Film (film) is deleted first, then the second (kedua).");
  } else {
    message.emplace_back(
        "Hint: make the first Film, then the second while the first lives, then delete the "
        "first, then the second, as the diagram's arrows go from top to bottom.");
  }
  return message;
}

std::vector<std::string> transcriptHint(const check::Check& check,
                                        const check::Mismatch& mismatch) {
  if (mismatch.number == 7 && check::isLine(mismatch.expected, kMade) &&
      check::isLine(mismatch.actual, kDestroyed)) {
    return check::hint(
        "the first Film was destroyed before the second was made. In the "
        "diagram both live at once: make the second Film (kedua) before you "
        "delete the first.");
  }
  const std::vector<check::Made> left = check.deleted(0);
  if (!left.empty()) {
    return check::hint(check.name(left.front(), true) +
                       " was never deleted: give the second Film a pointer of its own, so that "
                       "the first one's pointer still holds it until its delete.");
  }
  return check::hint("the output is the diagram's notes, from top to bottom.");
}

}  // namespace

int main() {
  check::Check check("exercise 5, both records alive at once", learnerMain);
  check.record<Film>("Film", [](const Film& film) {
    std::ostringstream fields;
    fields << "kode " << film.getKodeFilm() << ", judul " << check::visible(film.getJudulFilm());
    return fields.str();
  });
  check.transcript(std::string(kMade) +
                       "\n"
                       "1\n"
                       "Sang Pemimpi\n"
                       "Drama\n"
                       "5000\n"
                       "\n" +
                       kMade + "\n" + kDestroyed + "\n" + kDestroyed +
                       "\n"
                       "\n",
                   "", transcriptHint);
  check.heapClean([](const check::Check& self, const check::Made& made) {
    if (check::Check::blockOf(made).deletes == 0 && made.nth == 1 && self.made().size() > 1) {
      return check::hint(
          "the pointer film was given the second Film while it still held the "
          "first, so the first was lost: give the second Film a pointer of its "
          "own (kedua).");
    }
    return check::hint("each Film made by new is deleted once, before the pause.");
  });
  check.stage("the Films live and die in the diagram's order",
              [&check]() { return lifetimes(check); });
  return check.run();
}
