// The screen model that terminal and console tests compare: each case feeds what a terminal was
// sent, in pieces where a split matters, and checks what it shows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/Screen.h"

namespace {

// One row of the table. The small default screen lets short input reach its limits: ten digits
// fill a line, and a fifth line scrolls.
struct ScreenCase {
  const char* name;
  std::vector<std::string> pieces;  // fed one after another
  std::string shown;                // Screen::text()
  int column;                       // where the cursor ends
  int line;
  int columns = 10;
  int rows = 4;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in ScreenCase's namespace;
// without it, a failure would print the object's raw bytes.
void PrintTo(const ScreenCase& screenCase, std::ostream* os) { *os << screenCase.name; }

// Some literals are split after an escape because \x takes every hex digit that follows: "\x1b"
// directly before a 7 would be read as one longer escape.
const std::vector<ScreenCase>& cases() {
  // Built at the first call, so it does not depend on the initialisation order of other globals.
  static const std::vector<ScreenCase> table = {
      {"LinesEndWithCrLf", {"one\r\ntwo\r\n"}, "one\ntwo", 0, 2},
      {"LineFeedAloneKeepsTheColumn", {"ab\ncd"}, "ab\n  cd", 4, 1},
      {"CarriageReturnOverwrites", {"abcdef\rxy"}, "xycdef", 2, 0},
      {"BackspaceMovesBack", {"abc\b\bX"}, "aXc", 2, 0},
      {"BackspaceStopsAtTheMargin", {"\b\bab"}, "ab", 2, 0},
      {"TabGoesToTheNextStop", {"a\tb"}, "a       b", 9, 0},
      {"LastColumnWrapsOnlyWithTheNextCharacter", {"0123456789"}, "0123456789", 9, 0},
      {"NextCharacterWraps", {"0123456789x"}, "0123456789\nx", 1, 1},
      {"CarriageReturnCancelsTheWrap", {"0123456789\rx"}, "x123456789", 1, 0},
      {"CursorMoves", {"abcd\x1b[2D", "X\x1b[B\x1b[CY"}, "abXd\n    Y", 5, 1},
      {"CursorPosition", {"one\r\ntwo\x1b[1;2HX\x1b[HY"}, "YXe\ntwo", 1, 0},
      {"ColumnAbsolute", {"abcdef\x1b[3GX"}, "abXdef", 3, 0},
      {"EraseToLineEnd", {"abcdef\x1b[3D\x1b[K"}, "abc", 3, 0},
      {"EraseWholeLine", {"abcdef\x1b[2K"}, "", 6, 0},
      {"EraseCharacters", {"abcdef\x1b[4G\x1b[2X"}, "abc  f", 3, 0},
      {"EraseScreenKeepsTheCursor", {"one\r\ntwo\x1b[2J"}, "", 3, 1},
      {"EraseBelow", {"one\r\ntwo\r\nsix\x1b[2;2H\x1b[J"}, "one\nt", 1, 1},
      {"InsertAndDeleteCharacters", {"abcdef\x1b[2G\x1b[2@", "\x1b[4G\x1b[1P"}, "a  cdef", 3, 0},
      {"SavedCursor",
       {"ab\x1b"
        "7cd\x1b"
        "8X"},
       "abXd",
       3,
       0},
      {"ColoursAndModesShowNothing", {"\x1b[1;31ma\x1b[0m\x1b[?25l\x1b[?1004hb"}, "ab", 2, 0},
      {"TitleEndedByBellOrStringTerminator",
       {"\x1b]0;title\x07"
        "a\x1b]2;t\x1b\\b"},
       "ab",
       2,
       0},
      {"CharacterSetDesignation", {"\x1b(Ba"}, "a", 1, 0},
      {"SequenceSplitAcrossFeeds", {"ab\x1b", "[", "1", "D", "X"}, "aX", 2, 0},
      {"Utf8SplitAcrossFeeds", {"\xc3", "\xa9\xe2\x82", "\xac!"}, "\xc3\xa9\xe2\x82\xac!", 3, 0},
      {"CutShortUtf8StandsAlone",
       {"\xc3"
        "a"},
       "\xc3"
       "a",
       2,
       0},
      {"ScrolledLinesStayInTheHistory",
       {"1\r\n2\r\n3\r\n4\r\n5\r\n6", "\x1b[1;1HX"},
       "1\n2\nX\n4\n5\n6",
       1,
       2},
      {"TrailingBlankLinesDropped", {"a\r\n\r\n\r\n"}, "a", 0, 3},
  };
  return table;
}

class ScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTest, ShowsWhatATerminalShows) {
  const ScreenCase& screenCase = GetParam();
  demo_test::Screen screen(screenCase.columns, screenCase.rows);
  // One feed() call for each piece, so a sequence cut between pieces passes only if the screen
  // keeps its state.
  for (const std::string& piece : screenCase.pieces) {
    screen.feed(piece);
  }
  // EXPECT rather than ASSERT: a wrong text still lets the cursor be checked, and both show in one
  // run.
  EXPECT_EQ(screen.text(), screenCase.shown);
  EXPECT_EQ(screen.cursorColumn(), screenCase.column);
  EXPECT_EQ(screen.cursorLineNumber(), screenCase.line);
}

// Becomes part of the test's name, so each name must be unique and made of letters, digits or
// underscores.
std::string nameOfCase(const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Sequences, ScreenTest, ::testing::ValuesIn(cases()), nameOfCase);

TEST(Screen, CursorLineIsTheLineTheCursorIsOn) {
  demo_test::Screen screen;
  screen.feed("first line\r\nPress any key . . . ");
  // The blank after the last dot was sent, but is trimmed.
  EXPECT_EQ(screen.cursorLine(), "Press any key . . .");
  // The cursor keeps column 20, past the end of the ten characters above; only its row decides
  // which line is returned.
  screen.feed("\x1b[A");
  EXPECT_EQ(screen.cursorLine(), "first line");
}

}  // namespace
