#ifndef TESTS_HARNESS_SCREEN_H_
#define TESTS_HARNESS_SCREEN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace demo_test {

// What a terminal or a console shows, replayed from the bytes it was sent: text, CR, LF, BS, TAB,
// cursor moves (CUU, CUD, CUF, CUB, CNL, CPL, CUP, CHA, VPA, saved and restored cursor), erasures
// (ED, EL, ECH) and inserted or deleted characters (ICH, DCH). Colours, modes, titles and every
// other sequence are consumed and ignored. Lines that scroll off the top stay in the history, so
// text() shows everything ever written. Each character takes one column, wide ones too: the
// programs write none, and a test that types one only needs to find it.
class Screen {
 public:
  explicit Screen(int columns = 80, int rows = 24);

  // More of what the terminal was sent; a sequence or UTF-8 character split across calls is kept.
  void feed(std::string_view bytes);

  // Every line, history included, without trailing blanks, joined with '\n'; blank lines at the
  // end are dropped. UTF-8 text stays UTF-8.
  [[nodiscard]] std::string text() const;
  // The line the cursor is on, without trailing blanks.
  [[nodiscard]] std::string cursorLine() const;
  // The cursor: column (0-based) and line (0-based, counted from the first line of the history).
  [[nodiscard]] int cursorColumn() const { return column_; }
  [[nodiscard]] int cursorLineNumber() const { return top_ + row_; }

 private:
  using Line = std::vector<std::string>;  // one character, UTF-8, a cell

  enum class State { kText, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };

  void take(char byte);
  void takeText(char byte);
  void takeEscape(char byte);
  void takeCsi(char byte);
  void control(char byte);
  void print(const std::string& character);
  void csi(char final);
  // Moves the cursor as the sequence says; false if it is no cursor move.
  bool moveCursor(char final);
  void eraseInDisplay(int mode);
  void insertBlanks(int count);
  void deleteCharacters(int count);
  [[nodiscard]] int parameter(std::size_t index) const;

  Line& lineAt(int row);
  void lineFeed();
  void moveTo(int row, int column);
  struct Span {
    int from;
    int to;  // past the last
  };
  void eraseInLine(Span columns);

  int columns_;
  int rows_;
  std::vector<Line> lines_;  // the history, then the screen's rows from top_ on
  int top_ = 0;              // the line that shows on the screen's first row
  int row_ = 0;              // the cursor, on the screen
  int column_ = 0;
  bool wrapPending_ = false;  // the last column was written: the next character wraps
  int savedRow_ = 0;
  int savedColumn_ = 0;

  State state_ = State::kText;
  std::string pending_;       // a UTF-8 character begun but not complete
  std::size_t expected_ = 0;  // its length
  std::string parameters_;    // of the control sequence being read
};

}  // namespace demo_test

#endif  // TESTS_HARNESS_SCREEN_H_
