#ifndef TESTS_PICTURES_MAINCALLS_H_
#define TESTS_PICTURES_MAINCALLS_H_

// The calls of a program's main(), in the order it makes them, read from its source. The reader
// knows only the forms that the programs use, and refuses any other statement by name, so that a
// picture never leaves out what it did not understand.
#include <string>
#include <vector>

namespace demo_test {

// One thing that main() writes to std::cout: a value that a record's call returns, a value that
// a named variable holds from an earlier call, or a line end.
struct Written {
  enum class Kind { kCall, kName, kEndl };
  Kind kind = Kind::kEndl;
  std::string variable;  // the record's pointer (kCall), or the named value (kName)
  std::string call;      // the method and its arguments, as written: "getKodeFilm()"
};

struct Statement {
  enum class Kind {
    kNew,     // variable = new type(arguments)
    kCall,    // variable->call, its result unused or kept in `result`
    kWrite,   // std::cout << written...
    kDelete,  // delete variable
    kPause,   // pauseConsole()
  };
  Kind kind = Kind::kPause;
  std::string variable;  // the record's pointer
  std::string type;      // kNew: the record's class
  std::string call;  // kNew: the constructor's arguments in parentheses; kCall: "setHarga(5000.0F)"
  std::string result;            // kCall: the variable that keeps what the call returns, if any
  std::vector<Written> written;  // kWrite
};

// The statements of main() in a program's source, in order. Throws std::runtime_error naming a
// statement of a form it does not know, or a value written that no call gave.
std::vector<Statement> mainCalls(const std::string& source);

}  // namespace demo_test

#endif  // TESTS_PICTURES_MAINCALLS_H_
