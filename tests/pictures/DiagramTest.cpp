// What the picture's reader refuses rather than draw wrongly, on small main()s and runs of their
// own; the programs' own pictures are PictureTest's.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pictures/Diagram.h"
#include "pictures/MainCalls.h"

namespace demo_test {
namespace {

std::string diagramOf(const std::string& body, const std::string& written) {
  return sequenceDiagram(mainCalls("int main() {\n" + body + "}\n"),
                         {written, "<P>", "made!", "gone!"});
}

struct Refusal {
  const char* name;
  const char* body;
  const char* written;
  const char* message;  // a part of what the reader says
};

TEST(DiagramTest, RefusesWhatItCannotDrawTruly) {
  const std::vector<Refusal> refusals = {
      // main() does something that the picture would leave out.
      {"AStatementOfAnotherForm", "auto* r = new R();\nstd::printf(\"x\");\n", "made!\n",
       "does not know: std::printf(\"x\")"},
      {"ABlock", "auto* r = new R();\nif (r) { delete r; }\n", "made!\n", "holds a block"},
      {"AWrittenLiteral", "std::cout << \"x\" << std::endl;\n", "x\n", "which no call before gave"},
      // The run wrote what main()'s statements do not explain: a setter that writes, a sentence
      // missing.
      {"ASetterThatWrites", "auto* r = new R();\nr->setX(1);\npauseConsole();\n", "made!\nx<P>",
       "does not fit"},
      {"NoDestructorSentence", "auto* r = new R();\ndelete r;\npauseConsole();\n", "made!\n<P>",
       "does not fit"},
      // Two values on one line: which one wrote what is not to be told.
      {"TwoValuesOnALine", "auto* r = new R();\nstd::cout << r->a() << r->b() << std::endl;\n",
       "made!\n12\n", "more than one way"},
      {"ACallOnADeletedRecord", "auto* r = new R();\ndelete r;\nr->setX(1);\n", "made!\ngone!\n",
       "no record alive"},
      {"AKeptValueNeverWritten", "auto* r = new R();\nconst int x = r->a();\n", "made!\n",
       "never shows what x holds"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    try {
      diagramOf(refusal.body, refusal.written);
      ADD_FAILURE() << "drawn";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(refusal.message), std::string::npos) << error.what();
    }
  }
}

// The line ends after a sentence are its record's until main() writes; a participant is
// destroyed at its destructor's last line, or at the delete when the destructor writes none.
TEST(DiagramTest, GivesEachLineToItsWriter) {
  EXPECT_EQ(diagramOf("auto* r = new R(1);\nconst int x = r->a();\nstd::cout << x << std::endl;\n"
                      "delete r;\nstd::cout << std::endl;\npauseConsole();\n",
                      "made!\n\n7\ngone!\n<P>"),
            "sequenceDiagram\n"
            "    participant Console\n"
            "    participant main\n"
            "    create participant record1 as R 1\n"
            "    main->>record1: new R(1)\n"
            "    record1->>Console: \"made!\\n\"\n"
            "    record1->>Console: \"\\n\"\n"
            "    main->>record1: a()\n"
            "    record1-->>main: 7\n"
            "    main->>Console: \"7\\n\"\n"
            "    main->>record1: delete r\n"
            "    destroy record1\n"
            "    record1->>Console: \"gone!\"\n"
            "    main->>Console: \"\\n\"\n"
            "    main->>Console: pauseConsole()\n"
            "    Note over Console: PAUSE waits for a key\n");
}

// A call's text is main.cpp's, with its line breaks and runs of spaces made one space, except
// inside a literal; a statement in a comment is no statement.
TEST(DiagramTest, ReadsTheCallsAsMainWritesThem) {
  const std::vector<Statement> calls = mainCalls(
      "int main() {\n  auto* r = new R(1,\n      2);  // delete r;\n"
      "  r->setX(\"a  b\");  /* r->setY(2); */\n}\n");
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].call, "(1, 2)");
  EXPECT_EQ(calls[1].call, "setX(\"a  b\")");
}

}  // namespace
}  // namespace demo_test
