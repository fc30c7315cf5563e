#include "pictures/Diagram.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo_test {
namespace {

// A part of the run's output that one statement wrote: a known text, a value on one line, or a
// run of line ends after a record's sentence.
struct Piece {
  enum class Kind { kText, kValue, kLineEnds };
  Kind kind = Kind::kText;
  std::string text;  // kText
  std::string slot;  // kValue: the value's name; the same name is the same value
  std::size_t statement = 0;
};

std::vector<Piece> piecesOf(const std::vector<Statement>& calls, const RunOutput& run) {
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Statement& call = calls[i];
    switch (call.kind) {
      case Statement::Kind::kNew:
      case Statement::Kind::kDelete: {
        const bool made = call.kind == Statement::Kind::kNew;
        pieces.push_back({Piece::Kind::kText, made ? run.created : run.destroyed, "", i});
        pieces.push_back({Piece::Kind::kLineEnds, "", "", i});
        break;
      }
      case Statement::Kind::kWrite:
        for (std::size_t item = 0; item < call.written.size(); ++item) {
          const Written& written = call.written[item];
          if (written.kind == Written::Kind::kEndl) {
            pieces.push_back({Piece::Kind::kText, "\n", "", i});
          } else {
            const bool named = written.kind == Written::Kind::kName;
            const std::string slot =
                named ? written.variable : std::to_string(i) + "." + std::to_string(item);
            pieces.push_back({Piece::Kind::kValue, "", slot, i});
          }
        }
        break;
      case Statement::Kind::kPause:
        pieces.push_back({Piece::Kind::kText, run.marker, "", i});
        break;
      case Statement::Kind::kCall:
        break;
    }
  }
  return pieces;
}

// Every way the pieces cover the output, counted up to two; the first one found is kept.
class Reading {
 public:
  Reading(const std::vector<Piece>& pieces, const std::string& output)
      : pieces_(pieces), output_(output), texts_(pieces.size()) {}

  // The text of each piece in the one way there is, and the values by name.
  void readOnce() {
    match(0, 0);
    if (ways_ != 1) {
      throw std::runtime_error(
          ways_ == 0 ? "the run's output does not fit main()'s statements"
                     : "the run's output fits main()'s statements in more than one way");
    }
  }
  [[nodiscard]] const std::vector<std::string>& texts() const { return found_; }
  [[nodiscard]] const std::map<std::string, std::string>& values() const { return foundValues_; }

 private:
  // NOLINTNEXTLINE(misc-no-recursion): backtracking, one level a piece, a few dozen deep
  void match(std::size_t piece, std::size_t at) {
    if (ways_ > 1) {
      return;
    }
    if (piece == pieces_.size()) {
      if (at == output_.size() && ++ways_ == 1) {
        found_ = texts_;
        foundValues_ = values_;
      }
      return;
    }
    const Piece& part = pieces_[piece];
    if (part.kind == Piece::Kind::kText) {
      if (output_.compare(at, part.text.size(), part.text) == 0) {
        texts_[piece] = part.text;
        match(piece + 1, at + part.text.size());
      }
      return;
    }
    // A value stays on its line; line ends are nothing else.
    const bool value = part.kind == Piece::Kind::kValue;
    for (std::size_t end = at;; ++end) {
      tryText(piece, output_.substr(at, end - at), end);
      if (end == output_.size() || (output_[end] == '\n') == value) {
        return;
      }
    }
  }

  // NOLINTNEXTLINE(misc-no-recursion): the other half of match()
  void tryText(std::size_t piece, const std::string& text, std::size_t end) {
    const Piece& part = pieces_[piece];
    if (part.kind == Piece::Kind::kValue) {
      const auto known = values_.find(part.slot);
      if (known != values_.end()) {
        if (known->second == text) {
          texts_[piece] = text;
          match(piece + 1, end);
        }
        return;
      }
      values_[part.slot] = text;
      texts_[piece] = text;
      match(piece + 1, end);
      values_.erase(part.slot);
      return;
    }
    texts_[piece] = text;
    match(piece + 1, end);
  }

  const std::vector<Piece>& pieces_;
  const std::string& output_;
  std::vector<std::string> texts_;
  std::map<std::string, std::string> values_;
  int ways_ = 0;
  std::vector<std::string> found_;
  std::map<std::string, std::string> foundValues_;
};

// Text as Mermaid shows it in a message: the characters that end or escape a statement there,
// written as its entity codes.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '#':
        out += "#35;";
        break;
      case ';':
        out += "#59;";
        break;
      case '<':
        out += "#60;";
        break;
      case '>':
        out += "#62;";
        break;
      default:
        out += c;
    }
  }
  return out.empty() ? "(nothing)" : out;
}

// A line as written, as a C++ string literal shows it: quoted, its line end as \n.
std::string quoted(const std::string& line) {
  std::string out = "\"";
  for (const char c : line) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') {
        out += '\\';
      }
      out += c;
    }
  }
  return shown(out + "\"");
}

// Each line of a text, its line end included; an open last line alone.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The diagram, statement by statement, given the text that each piece of the output was.
class Drawing {
 public:
  Drawing(const std::vector<Statement>& calls, const std::vector<Piece>& pieces,
          const Reading& reading)
      : calls_(calls), pieces_(pieces), reading_(reading) {}

  std::string draw() {
    text_ = "sequenceDiagram\n";
    line("participant Console");
    line("participant main");
    for (std::size_t i = 0; i < calls_.size(); ++i) {
      drawStatement(i);
    }
    return text_;
  }

 private:
  void line(const std::string& statement) { text_ += "    " + statement + "\n"; }

  [[nodiscard]] std::string writtenBy(std::size_t statement) const {
    std::string written;
    for (std::size_t piece = 0; piece < pieces_.size(); ++piece) {
      if (pieces_[piece].statement == statement) {
        written += reading_.texts()[piece];
      }
    }
    return written;
  }

  [[nodiscard]] std::string alive(const std::string& variable, const std::string& statement) const {
    const auto record = records_.find(variable);
    if (record == records_.end()) {
      throw std::runtime_error(variable + " points to no record alive at: " + statement);
    }
    return record->second;
  }

  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a writer, then what it wrote
  void writes(const std::string& from, const std::string& text) {
    for (const std::string& written : linesOf(text)) {
      line(from + "->>Console: " + quoted(written));
    }
  }

  void drawStatement(std::size_t i) {
    const Statement& call = calls_[i];
    switch (call.kind) {
      case Statement::Kind::kNew: {
        const std::string record = "record" + std::to_string(++made_);
        records_[call.variable] = record;
        line("create participant " + record + " as " + call.type + " " +
             std::to_string(++madeOf_[call.type]));
        line("main->>" + record + ": new " + call.type + shown(call.call));
        writes(record, writtenBy(i));
        break;
      }
      case Statement::Kind::kCall: {
        const std::string record = alive(call.variable, call.call);
        line("main->>" + record + ": " + shown(call.call));
        if (!call.result.empty()) {
          const auto value = reading_.values().find(call.result);
          if (value == reading_.values().end()) {
            throw std::runtime_error("the run never shows what " + call.result + " holds");
          }
          line(record + "-->>main: " + shown(value->second));
        }
        break;
      }
      case Statement::Kind::kWrite:
        drawWrite(i);
        break;
      case Statement::Kind::kDelete: {
        const std::string record = alive(call.variable, "delete " + call.variable);
        records_.erase(call.variable);
        const std::vector<std::string> lines = linesOf(writtenBy(i));
        // A participant ends at the next message that it takes part in: the destructor's last.
        if (lines.empty()) {
          line("destroy " + record);
        }
        line("main->>" + record + ": delete " + call.variable);
        for (std::size_t l = 0; l < lines.size(); ++l) {
          if (l + 1 == lines.size()) {
            line("destroy " + record);
          }
          line(record + "->>Console: " + quoted(lines[l]));
        }
        break;
      }
      case Statement::Kind::kPause:
        line("main->>Console: pauseConsole()");
        line("Note over Console: PAUSE waits for a key");
        break;
    }
  }

  // A value is written as the call that gave it returns it; what the statement writes goes to
  // the console before its next call, and at its end.
  void drawWrite(std::size_t i) {
    const Statement& call = calls_[i];
    std::string pending;
    std::size_t item = 0;
    for (std::size_t piece = 0; piece < pieces_.size(); ++piece) {
      if (pieces_[piece].statement != i) {
        continue;
      }
      const Written& written = call.written[item++];
      const std::string& text = reading_.texts()[piece];
      if (written.kind == Written::Kind::kCall) {
        writes("main", pending);
        pending.clear();
        const std::string record = alive(written.variable, written.call);
        line("main->>" + record + ": " + shown(written.call));
        line(record + "-->>main: " + shown(text));
      }
      pending += text;
    }
    writes("main", pending);
  }

  const std::vector<Statement>& calls_;
  const std::vector<Piece>& pieces_;
  const Reading& reading_;
  std::string text_;
  std::map<std::string, std::string> records_;  // each pointer's record, while it lives
  int made_ = 0;
  std::map<std::string, int> madeOf_;
};

}  // namespace

std::string sequenceDiagram(const std::vector<Statement>& calls, const RunOutput& run) {
  const std::vector<Piece> pieces = piecesOf(calls, run);
  Reading reading(pieces, run.written);
  reading.readOnce();
  return Drawing(calls, pieces, reading).draw();
}

}  // namespace demo_test
