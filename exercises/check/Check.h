#ifndef EXERCISES_CHECK_CHECK_H_
#define EXERCISES_CHECK_CHECK_H_

// What every exercise's check is made of. A check is one source file, check.cpp, beside the
// learner's main.cpp: it includes the learner's main.cpp with main renamed, then this header, and
// runs that program inside itself, marking it in stages that stop at the first failure. So a check
// builds with one compiler command or as a one-file IDE project, and needs only the standard
// library.
//
// What it watches:
// - the output: std::cout's buffer is swapped for one that keeps everything written;
// - the pause: the check provides pauseConsole() itself, which notes where in the output it ran,
//   and never waits;
// - the heap: operator new and delete are replaced, so the check knows each block the program
//   made and whether it was deleted, and refuses a second delete of a block instead of freeing it
//   twice.
//
// The learner's files come first, with nothing before them but the C++11 check, so that they
// build in a check only if they build alone: a header that this one includes stands in for none
// that they forgot.

#include "../../common/PauseConsole.h"
// Only after the C++11 check that PauseConsole.h makes.
#include <algorithm>
#include <array>
#include <cassert>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace check {

// ---------------------------------------------------------------------------------------------
// The heap: every block that operator new hands out while the learner's program runs.

// What the check knows of one block the program made.
struct Block {
  void* address;
  std::size_t size;
  bool array;        // made by new[]
  int deletes;       // how many times delete was given it
  bool ownedDelete;  // its delete came from a std::unique_ptr (only checks that ask know)
};

// Fixed storage, zero at start, so that the replaced operators work before and after main, and
// allocate nothing themselves.
struct Heap {
  static const std::size_t kMostBlocks = 4096;
  std::array<Block, kMostBlocks> blocks;
  std::size_t count;
  bool watching;     // the learner's program is running
  bool overflowed;   // more blocks than kMostBlocks: the rest are not followed
  int strayDeletes;  // deletes of an address no new returned while the program ran
  bool nextDeleteOwned;
  // The order of what happened: +n is the n-th block made, -n its delete (counting from 1).
  std::array<int, kMostBlocks> events;
  std::size_t eventCount;
};

inline Heap& heap() {
  static Heap state;  // zero-initialised before any dynamic initialisation
  return state;
}

inline void note(int event) {
  Heap& h = heap();
  if (h.eventCount < Heap::kMostBlocks) {
    h.events.at(h.eventCount) = event;
    ++h.eventCount;
  }
}

inline void* allocate(std::size_t size, bool array) {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory): new's own storage
  void* address = std::malloc(size == 0 ? 1 : size);
  if (address == nullptr) {
    throw std::bad_alloc();
  }
  Heap& h = heap();
  if (h.watching) {
    if (h.count < Heap::kMostBlocks) {
      Block block = {address, size, array, 0, false};
      h.blocks.at(h.count) = block;
      ++h.count;
      note(static_cast<int>(h.count));
    } else {
      h.overflowed = true;
    }
  }
  return address;
}

// A block made while the program ran is never freed: it stays, so that a second delete of it is
// seen as such, and no later new can be given the same address.
inline void release(void* address) {
  if (address == nullptr) {
    return;
  }
  Heap& h = heap();
  for (std::size_t i = h.count; i > 0; --i) {
    Block& block = h.blocks.at(i - 1);
    if (block.address == address) {
      ++block.deletes;
      block.ownedDelete = h.nextDeleteOwned;
      h.nextDeleteOwned = false;
      note(-static_cast<int>(i));
      return;
    }
  }
  h.nextDeleteOwned = false;
  if (h.watching && !h.overflowed) {
    // Not made while the program ran, so not ours to free: freeing it could crash the check.
    ++h.strayDeletes;
    return;
  }
  std::free(address);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
}

// ---------------------------------------------------------------------------------------------
// The output: kept whole, in fixed storage, so that writing allocates nothing.

class Capture : public std::streambuf {
 public:
  static const std::size_t kMostChars = 65536;

  std::string text() const { return {chars_.data(), length_}; }
  std::size_t length() const { return length_; }
  bool overflowed() const { return overflowed_; }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
      return traits_type::not_eof(ch);
    }
    put(traits_type::to_char_type(ch));
    return ch;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) {
      put(text[i]);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic): a streambuf's own
    }
    return count;
  }

 private:
  void put(char ch) {
    if (length_ < kMostChars) {
      chars_.at(length_) = ch;
      ++length_;
    } else {
      overflowed_ = true;
    }
  }

  std::array<char, kMostChars> chars_{};
  std::size_t length_ = 0;
  bool overflowed_ = false;
};

// What one run of the learner's program left.
struct Run {
  std::string output;       // everything written to std::cout
  std::size_t pauseAt = 0;  // where in the output the first pause ran
  int pauses = 0;           // how many times pauseConsole() ran
  bool threw = false;       // it ended with an exception
  bool outputOverflowed = false;
};

inline Capture& capture() {
  static Capture buffer;
  return buffer;
}

inline Run& lastRun() {
  static Run run;
  return run;
}

// ---------------------------------------------------------------------------------------------
// Text as a learner reads it on any console: ASCII, with every other byte spelt out.

inline std::string visible(const std::string& text) {
  std::string shown = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      shown += '\\';
      shown += ch;
    } else if (ch == '\r') {
      shown += "\\r";
    } else if (ch == '\t') {
      shown += "\\t";
    } else if (byte < 32 || byte > 126) {
      const char* const digits = "0123456789ABCDEF";
      shown += "\\x";
      shown += digits[byte / 16];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
      shown += digits[byte % 16];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    } else {
      shown += ch;
    }
  }
  return shown + "\"";
}

// Where a message line is cut to fit `room` columns: the last space that fits, or else the first
// one further on. A space inside quotes is never taken, so that a quoted text reads whole, exactly
// as the program or the task has it. npos: nowhere.
inline std::size_t cutOf(const std::string& line, std::size_t room) {
  std::size_t cut = std::string::npos;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line.at(i);
    if (quoted && ch == '\\') {
      ++i;  // an escaped character, such as \" inside the quotes
    } else if (ch == '"') {
      quoted = !quoted;
    } else if (ch == ' ' && !quoted && i > 0) {
      if (i <= room || cut == std::string::npos) {
        cut = i;
      }
      if (i > room) {
        break;
      }
    }
  }
  return cut;
}

// A message line, indented, and cut at spaces to fit a console of 80 columns; what runs on is
// indented further. A line that starts with a space (an expected or actual line) is kept whole,
// so that it stays right above or below its pair.
inline std::string wrapped(const std::string& line) {
  const std::size_t kWidth = 78;
  std::string text;
  std::string indent = "  ";
  std::string rest = line;
  while (rest.compare(0, 1, " ") != 0 && indent.size() + rest.size() > kWidth) {
    const std::size_t cut = cutOf(rest, kWidth - indent.size());
    if (cut == std::string::npos) {
      break;
    }
    text += indent + rest.substr(0, cut) + "\n";
    rest = rest.substr(cut + 1);
    indent = "      ";
  }
  return text + indent + rest + "\n";
}

// "1st", "2nd", "3rd", "4th", ...
inline std::string ordinal(int n) {
  std::ostringstream text;
  text << n;
  const char* suffix = "th";
  const int lastTwo = n % 100;
  if (lastTwo < 11 || lastTwo > 13) {
    if (n % 10 == 1) {
      suffix = "st";
    } else if (n % 10 == 2) {
      suffix = "nd";
    } else if (n % 10 == 3) {
      suffix = "rd";
    }
  }
  text << suffix;
  return text.str();
}

// ---------------------------------------------------------------------------------------------
// The transcript, as lines: each with its line end or without one, and the pause as a line of its
// own, so that where the pause falls is compared too.

struct Line {
  enum Kind { kEnded, kOpen, kPause };
  Kind kind;
  std::string text;

  bool operator==(const Line& other) const { return kind == other.kind && text == other.text; }
};

inline void appendLines(const std::string& text, std::vector<Line>& lines) {
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    const Line line = {Line::kEnded, text.substr(start, end - start)};
    lines.push_back(line);
    start = end + 1;
  }
  if (start < text.size()) {
    const Line line = {Line::kOpen, text.substr(start)};
    lines.push_back(line);
  }
}

inline std::vector<Line> linesOf(const std::string& beforePause, bool paused,
                                 const std::string& afterPause) {
  std::vector<Line> lines;
  appendLines(beforePause, lines);
  if (paused) {
    const Line pause = {Line::kPause, std::string()};
    lines.push_back(pause);
  }
  appendLines(afterPause, lines);
  return lines;
}

inline std::string describe(const Line* line) {
  if (line == nullptr) {
    return "nothing more: the output has ended";
  }
  switch (line->kind) {
    case Line::kEnded:
      return visible(line->text) + ", then a line end";
    case Line::kOpen:
      return visible(line->text) + ", with no line end";
    case Line::kPause:
      break;
  }
  return "the pause: pauseConsole() runs here";
}

// Where the run's transcript first differs from the expected one.
struct Mismatch {
  std::size_t number = 0;  // the line's number, from 1
  const Line* expected = nullptr;
  const Line* actual = nullptr;
  std::vector<Line> expectedLines;
  std::vector<Line> actualLines;
};

// ---------------------------------------------------------------------------------------------
// The records a check knows: a block of a record's size, made by a plain new, is taken for one.

struct RecordKind {
  std::string name;
  std::size_t size;
  std::function<std::string(const void*)> fields;  // what a live record holds, for messages
};

// A block the program made, as a message names it: "the 2nd Film made by new".
struct Made {
  std::size_t block;       // index into the heap's blocks
  const RecordKind* kind;  // null: not a record
  int nth;                 // the n-th of its kind made (or of all blocks, when not a record)
};

// ---------------------------------------------------------------------------------------------
// Member detection: whether a class has a member callable as given, decided without an error, so
// that a missing member is named as such. CHECK_MEMBER(HasSetNama, setNama(std::declval<const
// char*>())) makes HasSetNama<T>::value; the call is made on a T, and on a const T for
// CHECK_CONST_MEMBER.

// NOLINTBEGIN(cppcoreguidelines-macro-usage): a trait per member needs its name spelt out
#define CHECK_MEMBER(Trait, call)        \
  template <typename T, typename = void> \
  struct Trait : std::false_type {};     \
  template <typename T>                  \
  struct Trait<T, decltype(static_cast<void>(std::declval<T&>().call))> : std::true_type {}
#define CHECK_CONST_MEMBER(Trait, call)  \
  template <typename T, typename = void> \
  struct Trait : std::false_type {};     \
  template <typename T>                  \
  struct Trait<T, decltype(static_cast<void>(std::declval<const T&>().call))> : std::true_type {}
// And whether what the call on a const T gives converts to Type.
#define CHECK_CONST_MEMBER_GIVES(Trait, call, Type)                                 \
  template <typename T, typename = void>                                            \
  struct Trait : std::false_type {};                                                \
  template <typename T>                                                             \
  struct Trait<T, typename std::enable_if<std::is_convertible<                      \
                      decltype(std::declval<const T&>().call), Type>::value>::type> \
      : std::true_type {}
// NOLINTEND(cppcoreguidelines-macro-usage)

// One member a task names: how it is written, whether it is there, and what to do if it is not.
struct Member {
  const char* written;  // as the task writes it, such as "void setAlamat(const char*)"
  bool present;
  const char* hint;
};

// ---------------------------------------------------------------------------------------------
// A crash: the learner's code ending the check's own process, by a signal or std::terminate. The
// check says so, as the running stage's failure, and ends with status 1 as for any failure. The
// words are made before any stage runs: after a crash nothing is safe to build them with.

struct CrashWords {
  enum Kind { kMemory, kArithmetic, kAbort, kKinds };
  std::array<std::string, kKinds> texts;  // from "FAILED" to the end of the check's output
};

inline CrashWords& crashWords() {
  static CrashWords words;
  return words;
}

// Writes the crash's words and ends the check: the signal handler, and std::terminate's.
extern "C" void crashed(int signal);
void terminated();

// ---------------------------------------------------------------------------------------------
// The stages.

struct Stage {
  std::string name;
  // Empty when the stage passes; else the message, a line at a time.
  std::function<std::vector<std::string>()> run;
};

class Check {
 public:
  Check(const char* title, int (*program)()) : title_(title), program_(program) {}

  // A record the check knows by its size. `fields` gets the live record and tells what it holds.
  template <typename Record>
  void record(const char* name, std::function<std::string(const Record&)> fields) {
    const RecordKind kind = {name, sizeof(Record), [fields](const void* address) {
                               return fields(*static_cast<const Record*>(address));
                             }};
    kinds_.push_back(kind);
  }

  void stage(const std::string& name, std::function<std::vector<std::string>()> run) {
    const Stage added = {name, std::move(run)};
    stages_.push_back(added);
  }

  // The members a task names, each with its hint.
  void members(const std::string& name, const std::vector<Member>& members) {
    stage(name, [members]() {
      std::vector<std::string> message;
      for (const Member& member : members) {
        if (!member.present) {
          message.push_back(std::string("Missing: ") + member.written);
          message.push_back(std::string("Hint: ") + member.hint);
          break;
        }
      }
      return message;
    });
  }

  // The transcript: what the program writes before and after its pause. `hint` gets where it
  // first differs and says what to do, or nothing.
  void transcript(
      const std::string& beforePause, const std::string& afterPause,
      const std::function<std::vector<std::string>(const Check&, const Mismatch&)>& hint) {
    stage("the transcript", [this, beforePause, afterPause, hint]() {
      return compareTranscript(beforePause, afterPause, hint);
    });
  }

  // No block left on the heap, none deleted twice, no delete of an address new never gave.
  // `hint` gets each block left or deleted twice, in turn, and may add to its message.
  void heapClean(const std::function<std::vector<std::string>(const Check&, const Made&)>& hint) {
    stage("nothing left on the heap, nothing deleted twice",
          [this, hint]() { return checkHeap(hint); });
  }

  // Runs the stages in turn and stops at the first that fails: 0 when all passed.
  int run() {
    watchForCrashes();
    std::cout << "Checking: " << title_ << "\n\n";
    std::cout << "Stage 1: it builds ... ok\n";
    int number = 2;
    for (const Stage& each : stages_) {
      std::cout << "Stage " << number << ": " << each.name << " ... " << std::flush;
      const std::vector<std::string> message = each.run();
      if (!message.empty()) {
        std::cout << failure(message);
        return 1;
      }
      std::cout << "ok\n";
      ++number;
    }
    std::cout << "\nAll " << number - 1 << " stages passed. Well done!\n";
    return 0;
  }

  // Gives back what the check kept: each block the program deleted, and each record it left. A
  // block of another kind that it left may still be in use by the library, so it stays.
  ~Check() {
    if (!ran_) {
      return;
    }
    Heap& h = heap();
    for (const Made& each : made()) {
      const Block& block = blockOf(each);
      if (block.deletes > 0 || each.kind != nullptr) {
        // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
        std::free(block.address);
      }
    }
    h.count = 0;
  }
  Check(const Check&) = delete;
  Check& operator=(const Check&) = delete;
  Check(Check&&) = delete;
  Check& operator=(Check&&) = delete;

  // The learner's program, run once, the first time a stage asks.
  const Run& programRun() const {
    if (!ran_) {
      ran_ = true;
      runProgram();
    }
    return lastRun();
  }

  // Each block the program made, as a message names it.
  std::vector<Made> made() const {
    programRun();
    std::vector<Made> all;
    std::vector<int> counts(kinds_.size() + 1, 0);
    const Heap& h = heap();
    for (std::size_t i = 0; i < h.count; ++i) {
      const Block& block = h.blocks.at(i);
      Made each = {i, nullptr, 0};
      std::size_t kind = kinds_.size();
      for (std::size_t k = 0; k < kinds_.size(); ++k) {
        if (!block.array && block.size == kinds_.at(k).size) {
          kind = k;
          each.kind = &kinds_.at(k);
          break;
        }
      }
      each.nth = ++counts.at(kind);
      all.push_back(each);
    }
    return all;
  }

  // The blocks the program made that were deleted `times` times: 0 for those left on the heap.
  std::vector<Made> deleted(int times) const {
    std::vector<Made> found;
    for (const Made& each : made()) {
      if (blockOf(each).deletes == times) {
        found.push_back(each);
      }
    }
    return found;
  }

  // "the 2nd Film made by new", and what it holds while it lives.
  std::string name(const Made& made, bool withFields) const {
    const Block& block = heap().blocks.at(made.block);
    if (made.kind == nullptr) {
      std::ostringstream text;
      text << "a block of " << block.size << " bytes made by new" << (block.array ? "[]" : "");
      return text.str();
    }
    std::string text = "the " + ordinal(made.nth) + " " + made.kind->name + " made by new";
    const std::string fields =
        withFields && block.deletes == 0 ? made.kind->fields(block.address) : std::string();
    if (!fields.empty()) {
      text += " (" + fields + ")";
    }
    return text;
  }

  static const Block& blockOf(const Made& made) { return heap().blocks.at(made.block); }

 private:
  static std::string failure(const std::vector<std::string>& message) {
    std::string text = "FAILED\n\n";
    for (const std::string& line : message) {
      text += wrapped(line);
    }
    return text + "\nFix this, then run the check again.\n";
  }

  static void watchForCrashes();

  void runProgram() const {
    Run& run = lastRun();
    Capture& buffer = capture();
    std::streambuf* const console = std::cout.rdbuf(&buffer);
    heap().watching = true;
    try {
      static_cast<void>(program_());
    } catch (...) {
      run.threw = true;
    }
    std::cout.flush();
    heap().watching = false;
    std::cout.rdbuf(console);
    run.output = buffer.text();
    run.outputOverflowed = buffer.overflowed();
  }

  std::vector<std::string> compareTranscript(
      const std::string& beforePause, const std::string& afterPause,
      const std::function<std::vector<std::string>(const Check&, const Mismatch&)>& hint) const {
    const Run& run = programRun();
    std::vector<std::string> message;
    if (run.threw) {
      message.emplace_back("Your program ended with an exception, before the end of main.");
      return message;
    }
    if (run.pauses > 1) {
      std::ostringstream text;
      text << "pauseConsole() ran " << run.pauses << " times; it should run once, at the end.";
      message.push_back(text.str());
      return message;
    }
    Mismatch mismatch;
    mismatch.expectedLines = linesOf(beforePause, true, afterPause);
    const std::size_t pauseAt = run.pauses > 0 ? run.pauseAt : run.output.size();
    const std::string before = run.output.substr(0, pauseAt);
    const std::string after = run.output.substr(pauseAt);
    mismatch.actualLines = linesOf(before, run.pauses > 0, after);
    const std::vector<Line>& expected = mismatch.expectedLines;
    const std::vector<Line>& actual = mismatch.actualLines;
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected.at(i) == actual.at(i)) {
      ++i;
    }
    if (i == expected.size() && i == actual.size()) {
      return message;
    }
    mismatch.number = i + 1;
    mismatch.expected = i < expected.size() ? &expected.at(i) : nullptr;
    mismatch.actual = i < actual.size() ? &actual.at(i) : nullptr;
    std::ostringstream where;
    where << "Line " << mismatch.number << " of the output is not what the task asks for.";
    message.push_back(where.str());
    if (i > 0) {
      std::ostringstream matched;
      matched << "(Lines 1 to " << i << " are right.)";
      if (i == 1) {
        matched.str("(Line 1 is right.)");
      }
      message.push_back(matched.str());
    }
    message.push_back("  expected: " + describe(mismatch.expected));
    message.push_back("  actual:   " + describe(mismatch.actual));
    if (run.outputOverflowed) {
      message.emplace_back(
          "Your program wrote more than the check keeps; only the start is shown.");
    }
    const std::vector<std::string> more = hint(*this, mismatch);
    message.insert(message.end(), more.begin(), more.end());
    return message;
  }

  std::vector<std::string> checkHeap(
      const std::function<std::vector<std::string>(const Check&, const Made&)>& hint) const {
    std::vector<std::string> message;
    const Heap& h = heap();
    if (h.overflowed) {
      message.emplace_back(
          "Your program made too many blocks on the heap for the check to follow.");
      return message;
    }
    for (const Made& each : made()) {
      const Block& block = blockOf(each);
      if (block.deletes == 1) {
        continue;
      }
      if (block.deletes == 0) {
        message.push_back("Still on the heap: " + name(each, true) +
                          ". Nothing deleted it before the program ended.");
      } else {
        std::ostringstream text;
        text << "Deleted " << block.deletes << " times: " << name(each, false)
             << ". Each object made by new must be deleted exactly once.";
        message.push_back(text.str());
      }
      const std::vector<std::string> more = hint(*this, each);
      message.insert(message.end(), more.begin(), more.end());
      return message;
    }
    if (h.strayDeletes > 0) {
      message.emplace_back("A delete was given an address that no new returned.");
      message.emplace_back("Hint: delete only a pointer that new gave, and only once.");
    }
    return message;
  }

  std::string title_;
  int (*program_)();
  std::vector<RecordKind> kinds_;
  std::vector<Stage> stages_;
  mutable bool ran_ = false;
};

// The crash's words, as a failure of the stage that ran, and the handlers that write them.
inline void Check::watchForCrashes() {
  const std::string hint =
      "Hint: run your program by itself, and look at what your code does right after the last "
      "line it prints.";
  CrashWords& words = crashWords();
  words.texts.at(CrashWords::kMemory) = failure(
      {"Your code crashed, so the check stopped here: it used memory that is not its own, as "
       "through a pointer that holds no object (a null pointer, or one not yet given an object "
       "by new).",
       hint});
  words.texts.at(CrashWords::kArithmetic) =
      failure({"Your code crashed, so the check stopped here: it divided a whole number by zero, "
               "or made another arithmetic error.",
               hint});
  words.texts.at(CrashWords::kAbort) =
      failure({"Your code stopped the check here: it called abort(), or an assert() failed, or an "
               "exception came where nothing can catch it, such as out of a destructor.",
               hint});
  static_cast<void>(std::signal(SIGSEGV, crashed));
  static_cast<void>(std::signal(SIGILL, crashed));  // what GCC makes of a null pointer that it sees
  static_cast<void>(std::signal(SIGFPE, crashed));
  static_cast<void>(std::signal(SIGABRT, crashed));
#if defined(SIGBUS)
  static_cast<void>(std::signal(SIGBUS, crashed));
#endif
  static_cast<void>(std::set_terminate(terminated));
}

// Helpers for a check's hints.

// The message lines of a hint.
inline std::vector<std::string> hint(const std::string& text) { return {"Hint: " + text}; }
inline std::vector<std::string> noHint() { return {}; }

// Whether the line is present and is the given text, with its line end.
inline bool isLine(const Line* line, const std::string& text) {
  return line != nullptr && line->kind == Line::kEnded && line->text == text;
}
inline bool isPause(const Line* line) { return line != nullptr && line->kind == Line::kPause; }

// When the line that differs is where a destructor's sentence belongs and a record was never
// deleted, the likeliest reason: "the destructor's sentence is missing, because the 1st Film made
// by new (...) was never deleted." Empty otherwise.
inline std::string neverDeleted(const Check& check, const Mismatch& mismatch,
                                const std::string& sentence) {
  const std::vector<Made> left = check.deleted(0);
  if (mismatch.expected == nullptr || mismatch.expected->kind == Line::kPause ||
      mismatch.expected->text != sentence || left.empty()) {
    return {};
  }
  return "the destructor's sentence is missing, because " + check.name(left.front(), true) +
         " was never deleted.";
}

// ---------------------------------------------------------------------------------------------
// The record alone: made and used by a stage itself, apart from the program's run.

// Runs `probe` with std::cout sent to a scratch buffer, so that what the record prints is not
// shown, and with the heap unwatched, so that the blocks it makes are not taken for the program's.
inline std::vector<std::string> aside(const std::function<std::vector<std::string>()>& probe) {
  std::vector<std::string> message;
  Heap& h = heap();
  const bool watching = h.watching;
  {
    std::stringbuf scratch;
    std::streambuf* const console = std::cout.rdbuf(&scratch);
    h.watching = false;
    try {
      message = probe();
    } catch (...) {
      message.emplace_back("Your record ended with an exception when the check used it.");
    }
    std::cout.flush();
    std::cout.rdbuf(console);
  }
  h.watching = watching;
  return message;
}

// A text as a message shows it, a null pointer too.
inline std::string shown(const char* text) {
  return text == nullptr ? std::string("a null pointer") : visible(text);
}

// One text field of a record, as a stage tries it.
struct TextField {
  std::string setter;    // as messages name it, such as "setJudul()"
  std::string getter;    // such as "getJudul()"
  std::size_t capacity;  // the task's, terminator included
  std::function<void(const char*)> set;
  std::function<const char*()> get;
  std::string copyHint;  // what to do when the setter keeps the caller's pointer
  std::string cutHint;   // what to do when a text too long is not cut to fit
};

// Whether the setter keeps a copy of its own, and cuts a text too long to capacity - 1
// characters.
inline std::vector<std::string> checkTextField(const TextField& field) {
  std::vector<std::string> message;
  const std::string given = "Sumber Waras";
  std::vector<char> callers(given.begin(), given.end());
  callers.push_back('\0');
  field.set(callers.data());
  std::fill(callers.begin(), callers.end() - 1, 'X');
  const char* got = field.get();
  if (got == nullptr || given != got) {
    message.push_back(field.setter + " was given " + visible(given) +
                      " in the caller's array, which the caller then overwrote; " + field.getter +
                      " should still give the text it was given:");
    message.push_back("  expected: " + visible(given));
    message.push_back("  actual:   " + shown(got));
    message.push_back("Hint: " + field.copyHint);
    return message;
  }
  std::string tooLong;
  for (std::size_t i = 0; i < field.capacity + 10; ++i) {
    tooLong += static_cast<char>('a' + static_cast<int>(i % 26));
  }
  field.set(tooLong.c_str());
  got = field.get();
  const std::string cut = tooLong.substr(0, field.capacity - 1);
  if (got == nullptr || cut != got) {
    std::ostringstream text;
    text << field.setter << " was given a text of " << tooLong.size()
         << " characters; the buffer holds " << field.capacity << " with the terminator, so "
         << field.getter << " should give the first " << field.capacity - 1 << ":";
    message.push_back(text.str());
    message.push_back("  expected: " + visible(cut));
    message.push_back("  actual:   " + shown(got));
    message.push_back("Hint: " + field.cutHint);
  }
  return message;
}

}  // namespace check

// A check is one translation unit by design, so these definitions are made once.
// NOLINTBEGIN(misc-definitions-in-headers)

// The program's pause, provided by the check: it notes where it ran, and never waits.
void pauseConsole() {
  std::cout.flush();
  check::Run& run = check::lastRun();
  if (run.pauses == 0) {
    run.pauseAt = check::capture().length();
  }
  ++run.pauses;
}

// Only what can still work after a crash: one write of words made beforehand, and _Exit.
void check::crashed(int signal) {
  CrashWords::Kind kind = CrashWords::kMemory;
  if (signal == SIGFPE) {
    kind = CrashWords::kArithmetic;
  } else if (signal == SIGABRT) {
    kind = CrashWords::kAbort;
  }
  const std::string& text = crashWords().texts.at(kind);
  // NOLINTNEXTLINE(bugprone-signal-handler): the process ends right after
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stdout));
  static_cast<void>(std::fflush(stdout));  // NOLINT(bugprone-signal-handler)
  std::_Exit(1);
}

void check::terminated() { crashed(SIGABRT); }

// The global allocation functions, replaced so that the check sees every block.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
void* operator new(std::size_t size) { return check::allocate(size, false); }
void* operator new[](std::size_t size) { return check::allocate(size, true); }
void operator delete(void* address) noexcept { check::release(address); }
void operator delete[](void* address) noexcept { check::release(address); }
#if defined(__cpp_sized_deallocation)
void operator delete(void* address, std::size_t) noexcept { check::release(address); }
void operator delete[](void* address, std::size_t) noexcept { check::release(address); }
#endif
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
// NOLINTEND(misc-definitions-in-headers)

#endif  // EXERCISES_CHECK_CHECK_H_
