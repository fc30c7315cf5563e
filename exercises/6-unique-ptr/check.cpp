// The check of exercise 6: std::unique_ptr in place of new and delete. It builds your main.cpp
// and Pegawai.h into itself, runs your program and marks it in stages. Build it alone, from this
// folder:
//   g++ check.cpp -o check && ./check
// Your program first, with nothing before it but what it includes itself, so that it builds here
// only if it builds alone. That copy is never run: its std::unique_ptr<Pegawai> deletes through
// the standard deleter, which cannot tell the check that it did.
#include "../../common/RequireCpp11.h"
#define main learnerMain  // NOLINT(cppcoreguidelines-macro-usage)
#include "main.cpp"       // NOLINT(bugprone-suspicious-include)
#undef main

#include "../check/Check.h"

// The copy that runs: your program again, in a namespace of its own, where Pegawai is a record
// just like yours, whose std::unique_ptr tells the check which of the deletes it made. Each file
// your program includes was included above, so it adds nothing here. (So a compiler error in your
// files is shown twice, once for each copy: mend the first.)
namespace owned {

struct Pegawai : ::Pegawai {
  using ::Pegawai::Pegawai;
};

}  // namespace owned

namespace std {

// A std::unique_ptr<owned::Pegawai> deletes through this, as through the standard one, and marks
// the delete as its own.
template <>
struct default_delete<owned::Pegawai> {
  default_delete() noexcept = default;
  template <typename Other,
            typename = typename enable_if<is_convertible<Other*, owned::Pegawai*>::value>::type>
  default_delete(const default_delete<Other>&) noexcept {}  // NOLINT(google-explicit-constructor)

  void operator()(owned::Pegawai* pegawai) const {
    check::heap().nextDeleteOwned = true;
    delete pegawai;  // NOLINT(cppcoreguidelines-owning-memory): a deleter's whole work
  }
};

}  // namespace std

namespace owned {

#define main learnerMain  // NOLINT(cppcoreguidelines-macro-usage)
#include "main.cpp"       // NOLINT(bugprone-suspicious-include)
#undef main

}  // namespace owned

namespace {

const char* const kDestroyed = "Objek dari class pegawai sudah dihancurkan!";

std::vector<std::string> transcriptHint(const check::Check& check,
                                        const check::Mismatch& mismatch) {
  const std::vector<check::Made> twice = check.deleted(2);
  if (!twice.empty()) {
    return check::hint("the destructor ran twice for " + check.name(twice.front(), false) +
                       ": it was deleted, and then its std::unique_ptr deleted it again. A "
                       "unique_ptr deletes its object by itself, so a delete of it (such as "
                       "delete pegawai.get();) is one too many: take it out.");
  }
  const check::Run& run = check.programRun();
  if (check::isLine(mismatch.expected, kDestroyed) && run.pauses > 0 &&
      run.output.find(kDestroyed, run.pauseAt) != std::string::npos) {
    return check::hint(
        "the destructor's sentence came after the pause. A std::unique_ptr deletes its object "
        "when the unique_ptr itself is destroyed, at the closing brace of its scope, and main's "
        "closing brace comes after pauseConsole(). Delete the object before the pause: call "
        "reset() on the unique_ptr, or put the unique_ptr in a block { } that closes before the "
        "pause.");
  }
  const std::vector<check::Made> left = check.deleted(0);
  if (check::isLine(mismatch.expected, kDestroyed) && !left.empty()) {
    return check::hint(check.name(left.front(), true) +
                       " was never deleted. release() only lets go of the object, and deletes "
                       "nothing; reset() deletes it.");
  }
  return check::hint("the program must print what ../../pegawai/main.cpp prints.");
}

// Each Pegawai was deleted by a std::unique_ptr.
std::vector<std::string> ownedByUniquePtr(const check::Check& check) {
  for (const check::Made& made : check.made()) {
    if (made.kind != nullptr && !check::Check::blockOf(made).ownedDelete) {
      return {
          "A plain delete deleted " + check.name(made, false) + ".",
          "Hint: let a std::unique_ptr<Pegawai> own each Pegawai, from its new on, and take "
          "out every delete: the unique_ptr deletes it.",
      };
    }
  }
  return {};
}

}  // namespace

int main() {
  check::Check check("exercise 6, std::unique_ptr in place of new and delete", owned::learnerMain);
  check.record<Pegawai>("Pegawai", [](const Pegawai& pegawai) {
    std::ostringstream fields;
    fields << "NIP " << pegawai.getNIP() << ", nama " << check::visible(pegawai.getNama());
    return fields.str();
  });
  check.transcript(std::string("Objek dari class pegawai sudah dibuat!\n"
                               "101\n"
                               "Gemo\n"
                               "I\n"
                               "10000\n"
                               "5000\n"
                               "\n") +
                       kDestroyed +
                       "\n"
                       "\n"
                       "\n"
                       "Objek dari class pegawai sudah dibuat!\n" +
                       kDestroyed +
                       "\n"
                       "\n",
                   "", transcriptHint);
  check.heapClean([](const check::Check&, const check::Made&) {
    return check::hint(
        "a std::unique_ptr deletes its object once, at reset() or at the end of "
        "its scope: do not delete it yourself too.");
  });
  check.stage("a std::unique_ptr deletes each Pegawai",
              [&check]() { return ownedByUniquePtr(check); });
  return check.run();
}
