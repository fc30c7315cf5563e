#ifndef TESTS_PICTURES_DIAGRAM_H_
#define TESTS_PICTURES_DIAGRAM_H_

// The picture of one run: a Mermaid sequence diagram of main() and each record it makes, built
// from main()'s calls in order and from what the run wrote.
#include <string>
#include <vector>

#include "pictures/MainCalls.h"

namespace demo_test {

// What a run wrote, and what the diagram needs to tell who wrote it.
struct RunOutput {
  std::string written;    // everything on standard output, the pause's marker included
  std::string marker;     // what the pause writes there
  std::string created;    // the constructor's sentence
  std::string destroyed;  // the destructor's sentence
};

// The diagram's text, one statement a line. Each constructor and destructor writes its sentence
// and any line ends that follow it, main() what its statements say, a getter or a setter
// nothing; the run must fit that in exactly one way. Throws std::runtime_error when it fits in
// none or in more than one, or when a call names a record that is not alive.
std::string sequenceDiagram(const std::vector<Statement>& calls, const RunOutput& run);

}  // namespace demo_test

#endif  // TESTS_PICTURES_DIAGRAM_H_
