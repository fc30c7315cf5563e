// The check of exercise 2: a missing delete. It builds your main.cpp and Motor.h into itself,
// runs your program and marks it in stages. Build it alone, from this folder:
//   g++ check.cpp -o check && ./check
// Your program first, with nothing before it but what it includes itself, so that it builds here
// only if it builds alone; its main renamed, so that the check's own main runs it.
#include "../../common/RequireCpp11.h"
#define main learnerMain  // NOLINT(cppcoreguidelines-macro-usage)
#include "main.cpp"       // NOLINT(bugprone-suspicious-include)
#undef main

#include "../check/Check.h"

namespace {

const char* const kDestroyed = "Destruktor motor sudah dijalankan!";

std::vector<std::string> transcriptHint(const check::Check& check,
                                        const check::Mismatch& mismatch) {
  const std::vector<check::Made> twice = check.deleted(2);
  if (!twice.empty()) {
    return check::hint("the destructor ran twice for " + check.name(twice.front(), false) +
                       ": delete each object once.");
  }
  const bool destructorExpected =
      mismatch.expected != nullptr && mismatch.expected->text == kDestroyed;
  if (destructorExpected &&
      check.programRun().output.find(kDestroyed, check.programRun().pauseAt) != std::string::npos) {
    return check::hint(
        "the destructor's sentence came after the pause: delete the motor before "
        "pauseConsole(), while the program still writes its transcript.");
  }
  const std::string left = check::neverDeleted(check, mismatch, kDestroyed);
  if (!left.empty()) {
    return check::hint(left +
                       " Every new needs its delete: find where the program is done with that "
                       "motor, and delete it there.");
  }
  return check::hint(
      "the program must print what ../../motor/main.cpp prints: only a delete is "
      "missing.");
}

}  // namespace

int main() {
  check::Check check("exercise 2, the missing delete", learnerMain);
  check.record<motor>("motor", [](const motor& rec) {
    std::ostringstream fields;
    fields << "kode " << rec.getKodeMotor() << ", merek " << check::visible(rec.getMerek());
    return fields.str();
  });
  check.transcript(std::string("Konstruktor motor dijalankan!\n"
                               "\n"
                               "1\n"
                               "HONDA\n"
                               "MERAH HITAM\n"
                               "MATIC\n"
                               "\n") +
                       kDestroyed +
                       "\n"
                       "\n"
                       "Konstruktor motor dijalankan!\n"
                       "\n" +
                       kDestroyed,
                   "", transcriptHint);
  check.heapClean([](const check::Check&, const check::Made&) {
    return check::hint("each object made by new is deleted once, with delete, before the pause.");
  });
  return check.run();
}
