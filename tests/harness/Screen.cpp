/*
 * Replays terminal output into a grid of cells, one byte at a time. feed() passes each byte to
 * take(), which picks a handler by state_; that state, pending_ and parameters_ live in the
 * object, so input may be split anywhere. Characters end up in print(), control bytes in
 * control(), and complete control sequences in csi(), which edits cells or moves the cursor. row_
 * counts from the top of the screen, and adding top_ gives the index into lines_. Scrolling only
 * advances top_, which is how the history survives.
 */
#include "harness/Screen.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace demo_test {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

// The length of a UTF-8 character from its first byte; a stray continuation byte or an invalid
// one stands alone.
std::size_t utf8Length(unsigned char first) {
  if (first >= 0xf0 && first <= 0xf7) {
    return 4;
  }
  // 0xf8 to 0xff get here too, since the test above stops at 0xf7, and count as single bytes.
  if (first >= 0xe0) {
    return first <= 0xef ? 3 : 1;
  }
  // 0xc0 and 0xc1 are left out: they could only begin overlong encodings, which UTF-8 forbids.
  if (first >= 0xc2) {
    return 2;
  }
  return 1;
}

bool isContinuation(unsigned char byte) { return (byte & 0xc0U) == 0x80U; }

std::string withoutTrailingBlanks(const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& cell : cells) {
    text += cell;
  }
  // For a line of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
  // is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

// At least one column and one row, so that the cursor's start at 0, 0 is on the screen and the
// upper bounds in moveTo() never fall below 0.
Screen::Screen(int columns, int rows) : columns_(std::max(columns, 1)), rows_(std::max(rows, 1)) {}

void Screen::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    take(byte);
  }
}

std::string Screen::text() const {
  std::string shown;
  // A count, not an index: lines "a", "", "b", "" give 3, which keeps the blank line in the middle
  // and drops the last.
  std::size_t lastWithText = 0;
  std::vector<std::string> texts;
  texts.reserve(lines_.size());
  for (const Line& line : lines_) {
    texts.push_back(withoutTrailingBlanks(line));
    if (!texts.back().empty()) {
      lastWithText = texts.size();
    }
  }
  for (std::size_t i = 0; i < lastWithText; ++i) {
    if (i > 0) {
      shown += '\n';
    }
    shown += texts[i];
  }
  return shown;
}

std::string Screen::cursorLine() const {
  // Being const, this cannot create the line as lineAt() does; a row the cursor was moved to but
  // nothing touched may not exist yet, and reads as empty.
  const std::size_t index = static_cast<std::size_t>(top_) + static_cast<std::size_t>(row_);
  return index < lines_.size() ? withoutTrailingBlanks(lines_[index]) : std::string();
}

void Screen::take(char byte) {
  switch (state_) {
    case State::kText:
      takeText(byte);
      break;
    case State::kEscape:
      takeEscape(byte);
      break;
    case State::kEscapeIntermediate:
      // A character set's designation or the like: it ends with its first final byte.
      if (byte < 0x20 || byte > 0x2f) {
        state_ = State::kText;
      }
      break;
    case State::kCsi:
      takeCsi(byte);
      break;
    case State::kString:
      // A title or another string, ended by BEL or by ESC \.
      if (byte == kBell) {
        state_ = State::kText;
      } else if (byte == kEscape) {
        state_ = State::kStringEscape;
      }
      break;
    case State::kStringEscape:
      state_ = byte == '\\' ? State::kText : State::kString;
      break;
  }
}

void Screen::takeText(char byte) {
  // Compared as unsigned: where char is signed, a UTF-8 byte would be negative and pass for a
  // control character.
  const auto value = static_cast<unsigned char>(byte);
  if (!pending_.empty()) {
    if (isContinuation(value)) {
      pending_ += byte;
      if (pending_.size() == expected_) {
        print(pending_);
        pending_.clear();
      }
      return;
    }
    // A character cut short shows as what it was, and the byte after it counts on its own.
    print(pending_);
    pending_.clear();
  }
  if (value < 0x20 || value == 0x7f) {
    control(byte);
    return;
  }
  expected_ = utf8Length(value);
  if (expected_ == 1) {
    print(std::string(1, byte));
    return;
  }
  pending_ = std::string(1, byte);
}

void Screen::takeEscape(char byte) {
  // Set first, because many sequences end with this byte; the cases that read on choose another
  // state below.
  state_ = State::kText;
  switch (byte) {
    case '[':
      parameters_.clear();
      state_ = State::kCsi;
      break;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      state_ = State::kString;
      break;
    case '7':
      savedRow_ = row_;
      savedColumn_ = column_;
      break;
    case '8':
      moveTo(savedRow_, savedColumn_);
      break;
    case 'D':
      lineFeed();
      break;
    case 'E':
      column_ = 0;
      lineFeed();
      break;
    case 'M':
      moveTo(row_ - 1, column_);
      break;
    // Replaces the whole object, so the history and the saved cursor go as well; only the size
    // carries over.
    case 'c':
      *this = Screen(columns_, rows_);
      break;
    default:
      if (byte >= 0x20 && byte <= 0x2f) {
        state_ = State::kEscapeIntermediate;
      }
      break;
  }
}

void Screen::takeCsi(char byte) {
  if (byte >= 0x20 && byte <= 0x3f) {
    parameters_ += byte;
    return;
  }
  state_ = State::kText;
  if (byte >= 0x40 && byte <= 0x7e) {
    csi(byte);
  }
}

void Screen::control(char byte) {
  switch (byte) {
    case '\r':
      column_ = 0;
      wrapPending_ = false;
      break;
    // Only the row changes: the column stays until a CR.
    case '\n':
    case '\v':
    case '\f':
      lineFeed();
      break;
    case '\b':
      moveTo(row_, column_ - 1);
      break;
    case '\t':
      // Stops are at multiples of 8: column 1 goes to 8. On 10 columns, column 8 would go to 16
      // and is held at 9.
      moveTo(row_, std::min((column_ / 8 + 1) * 8, columns_ - 1));
      break;
    case kEscape:
      state_ = State::kEscape;
      break;
    default:
      break;  // BEL, DEL and the rest show nothing
  }
}

void Screen::print(const std::string& character) {
  // The wrap is put off until a character needs it: on 10 columns the tenth stays at column 9, and
  // an eleventh starts the next line. A CR or a cursor move in between cancels it.
  if (wrapPending_) {
    column_ = 0;
    lineFeed();
  }
  // Fetched after the line feed, which may grow lines_ and so invalidate earlier references.
  Line& line = lineAt(row_);
  line.at(static_cast<std::size_t>(column_)) = character;
  if (column_ + 1 < columns_) {
    ++column_;
  } else {
    wrapPending_ = true;
  }
}

// A sequence with a private marker (?, >, =, <) sets a mode or asks a question: none moves the
// cursor or changes the text.
void Screen::csi(char final) {
  if (!parameters_.empty() && parameters_.find_first_of("?>=<") == 0) {
    return;
  }
  if (moveCursor(final)) {
    return;
  }
  const int count = std::max(parameter(0), 1);
  switch (final) {
    case 'J':
      eraseInDisplay(parameter(0));
      break;
    case 'K': {
      // With the cursor at column 3 of 10, mode 0 clears 3 to 9, mode 1 clears 0 to 3, and mode 2
      // the whole line.
      const int mode = parameter(0);
      eraseInLine({mode == 0 ? column_ : 0, mode == 1 ? column_ + 1 : columns_});
      break;
    }
    case 'X':
      eraseInLine({column_, column_ + count});
      break;
    case '@':
      insertBlanks(count);
      break;
    case 'P':
      deleteCharacters(count);
      break;
    // Shares its slot with ESC 7 and ESC 8. The row saved is the screen's, so after scrolling it
    // names a later line of the history.
    case 's':
      savedRow_ = row_;
      savedColumn_ = column_;
      break;
    default:
      break;  // colours (m) and everything else change nothing that text() shows
  }
}

bool Screen::moveCursor(char final) {
  const int count = std::max(parameter(0), 1);
  switch (final) {
    case 'A':
      moveTo(row_ - count, column_);
      return true;
    // Stops at the last row, where a line feed would scroll.
    case 'B':
      moveTo(row_ + count, column_);
      return true;
    case 'C':
      moveTo(row_, column_ + count);
      return true;
    case 'D':
      moveTo(row_, column_ - count);
      return true;
    case 'E':
      moveTo(row_ + count, 0);
      return true;
    case 'F':
      moveTo(row_ - count, 0);
      return true;
    case 'G':
    case '`':
      moveTo(row_, count - 1);
      return true;
    case 'd':
      moveTo(count - 1, column_);
      return true;
    case 'H':
    case 'f':
      // Positions are sent 1-based: "2;5" is row 1, column 4, and missing ones mean the top left
      // corner.
      moveTo(std::max(parameter(0), 1) - 1, std::max(parameter(1), 1) - 1);
      return true;
    case 'u':
      moveTo(savedRow_, savedColumn_);
      return true;
    default:
      return false;
  }
}

// 0 from the cursor to the end, 1 from the start to the cursor, 2 all of it.
void Screen::eraseInDisplay(int mode) {
  // Mode 2 runs both blocks. Lines are blanked, not removed, and those above top_ are not touched.
  if (mode == 0 || mode == 2) {
    eraseInLine({mode == 0 ? column_ : 0, columns_});
    for (int row = row_ + 1; row < rows_; ++row) {
      lineAt(row).assign(static_cast<std::size_t>(columns_), " ");
    }
  }
  if (mode == 1 || mode == 2) {
    for (int row = 0; row < row_; ++row) {
      lineAt(row).assign(static_cast<std::size_t>(columns_), " ");
    }
    eraseInLine({0, mode == 1 ? column_ + 1 : columns_});
  }
}

void Screen::insertBlanks(int count) {
  Line& line = lineAt(row_);
  const auto at = line.begin() + column_;
  // Inserting no more than fits right of the cursor is enough, as the resize cuts off what was
  // pushed past the edge. Each line must keep exactly columns_ cells, which print() and
  // eraseInLine() index without growing it.
  line.insert(at, static_cast<std::size_t>(std::min(count, columns_ - column_)), " ");
  line.resize(static_cast<std::size_t>(columns_));
}

void Screen::deleteCharacters(int count) {
  Line& line = lineAt(row_);
  const auto at = line.begin() + column_;
  // Capped so that the range ends at the line's end at most; the resize then refills the right
  // edge with blanks.
  line.erase(at, at + std::min(count, columns_ - column_));
  line.resize(static_cast<std::size_t>(columns_), " ");
}

// The parameter at `index` of the sequence being read; a missing or empty one is 0, which each
// sequence reads as its default.
int Screen::parameter(std::size_t index) const {
  // Skips `index` semicolons: in "10;20", index 1 starts at offset 3 and reads 20.
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    start = parameters_.find(';', start);
    if (start == std::string::npos) {
      return 0;
    }
    ++start;
  }
  // Far beyond any screen, and far from overflowing.
  constexpr int kLargest = 100'000;
  int value = 0;
  for (std::size_t i = start;
       i < parameters_.size() && parameters_[i] >= '0' && parameters_[i] <= '9'; ++i) {
    value = std::min(value * 10 + (parameters_[i] - '0'), kLargest);
  }
  return value;
}

// Creates missing lines, blank and of full width, up to the one asked for. The reference holds
// only until lines_ grows again.
Screen::Line& Screen::lineAt(int row) {
  const std::size_t index = static_cast<std::size_t>(top_) + static_cast<std::size_t>(row);
  while (lines_.size() <= index) {
    lines_.emplace_back(static_cast<std::size_t>(columns_), " ");
  }
  return lines_[index];
}

void Screen::lineFeed() {
  wrapPending_ = false;
  if (row_ + 1 < rows_) {
    ++row_;
  } else {
    ++top_;  // the first row scrolls into the history
  }
  static_cast<void>(lineAt(row_));
}

// Cursor sequences may ask for positions far off the screen; clamping here keeps row_ and column_
// valid as indexes for everything else.
void Screen::moveTo(int row, int column) {
  wrapPending_ = false;
  row_ = std::clamp(row, 0, rows_ - 1);
  column_ = std::clamp(column, 0, columns_ - 1);
}

void Screen::eraseInLine(Span columns) {
  Line& line = lineAt(row_);
  // Clipped because an ECH count may reach beyond the right edge.
  for (int column = std::max(columns.from, 0); column < std::min(columns.to, columns_); ++column) {
    line[static_cast<std::size_t>(column)] = " ";
  }
}

}  // namespace demo_test
