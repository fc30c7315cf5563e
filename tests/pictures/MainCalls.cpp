/*
 * Reads main()'s source text by pattern, without parsing C++, into the list of statements that the
 * diagram is drawn from. Comments are taken out first, then the body is cut at its semicolons with
 * white space evened out, and mainCalls() matches each piece against one regular expression per
 * known form. The names of kept results gather in a set as the statements go by, so that a name
 * can be written only after the statement that gave it. Text that fits no form ends the reading
 * with std::runtime_error.
 */
#include "pictures/MainCalls.h"

#include <cctype>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace demo_test {
namespace {

// The source without its comments; string and character literals are kept whole.
std::string withoutComments(const std::string& source) {
  std::string code;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    // Literals are copied before comments are looked for, so the slashes in "a//b" do not start
    // one.
    if (c == '"' || c == '\'') {
      std::size_t close = source.find(c, i + 1);
      while (close != std::string::npos && source[close - 1] == '\\') {
        close = source.find(c, close + 1);
      }
      if (close == std::string::npos) {
        throw std::runtime_error("an unterminated literal in main.cpp");
      }
      code += source.substr(i, close + 1 - i);
      i = close;
    } else if (source.compare(i, 2, "//") == 0) {
      // This lands on the line end, which is put back so that the words on either side stay apart.
      // A comment that runs to the end of the source just ends the loop.
      i = source.find('\n', i);
      if (i == std::string::npos) {
        break;
      }
      code += '\n';
    } else if (source.compare(i, 2, "/*") == 0) {
      i = source.find("*/", i + 2);
      if (i == std::string::npos) {
        throw std::runtime_error("an unterminated comment in main.cpp");
      }
      ++i;
      code += ' ';
    } else {
      code += c;
    }
  }
  return code;
}

// The statements of main()'s body, trimmed, with each run of white space outside a literal made
// one space. Its body has no block of its own: a brace inside it is a statement the reader does
// not know.
std::vector<std::string> bodyStatements(const std::string& code) {
  // The match takes in the opening brace, so the loop below starts right after it and code[i - 1]
  // always exists.
  static const std::regex opening(R"(\bint\s+main\s*\(\s*(void)?\s*\)\s*\{)");
  std::smatch found;
  if (!std::regex_search(code, found, opening)) {
    throw std::runtime_error("main.cpp has no int main() {");
  }
  std::vector<std::string> statements;
  std::string statement;
  bool inLiteral = false;
  for (auto i = static_cast<std::size_t>(found.position(0) + found.length(0)); i < code.size();
       ++i) {
    const char c = code[i];
    if (c == '"' && code[i - 1] != '\\') {
      inLiteral = !inLiteral;
    }
    if (!inLiteral && c == '{') {
      throw std::runtime_error("main() holds a block, which the picture's reader does not know");
    }
    // Nested braces have been refused above, so the first closing brace outside a literal is
    // main()'s own. Text before it without a semicolon still counts as a statement, and empty
    // statements are dropped.
    if (!inLiteral && (c == ';' || c == '}')) {
      if (!statement.empty() && statement.back() == ' ') {
        statement.pop_back();
      }
      if (!statement.empty()) {
        statements.push_back(statement);
      }
      statement.clear();
      if (c == '}') {
        return statements;
      }
    } else if (inLiteral || std::isspace(static_cast<unsigned char>(c)) == 0) {
      // White space is kept as it is inside a literal; elsewhere a run becomes one space and
      // leading space is dropped, so the patterns need to allow for one space at most.
      statement += c;
    } else if (!statement.empty() && statement.back() != ' ') {
      statement += ' ';
    }
  }
  throw std::runtime_error("main() has no closing brace");
}

// What main() writes in one `std::cout << ...` statement, split at its `<<`.
std::vector<Written> writtenBy(const std::string& items, const std::set<std::string>& results,
                               const std::string& statement) {
  static const std::regex call(R"(^(\w+) ?-> ?(\w+ ?\(.*\))$)");
  static const std::regex name(R"(^\w+$)");
  std::vector<Written> written;
  std::size_t start = 0;
  for (;;) {
    // Without another << the search gives npos and min() turns it into the size, which marks the
    // last item. For " x << std::endl" the first item ends at 3 and the next starts at 5.
    const std::size_t end = std::min(items.find("<<", start), items.size());
    const std::string item =
        std::regex_replace(items.substr(start, end - start), std::regex(R"(^ | $)"), "");
    std::smatch parts;
    if (item == "std::endl") {
      written.push_back({Written::Kind::kEndl, "", ""});
    } else if (std::regex_match(item, parts, call)) {
      written.push_back({Written::Kind::kCall, parts[1], parts[2]});
    } else if (std::regex_match(item, name) && results.count(item) == 1) {
      written.push_back({Written::Kind::kName, item, ""});
    } else {
      std::string message = "main() writes `" + item + "`, which no call before gave: ";
      throw std::runtime_error(message += statement);
    }
    if (end == items.size()) {
      return written;
    }
    start = end + 2;
  }
}

}  // namespace

std::vector<Statement> mainCalls(const std::string& source) {
  // The type is optional, so both auto* r = new R(1) and r = new R(1) give r, R and (1).
  static const std::regex made(R"(^(?:[\w:]+ ?\* ?)?(\w+) ?= ?new (\w+) ?(\(.*\))$)");
  static const std::regex called(R"(^(\w+) ?-> ?(\w+ ?\(.*\))$)");
  static const std::regex kept(R"(^(?:const )?[\w:]+ ?\*? ?(\w+) ?= ?(\w+) ?-> ?(\w+ ?\(.*\))$)");
  static const std::regex written(R"(^std::cout ?<<(.*)$)");
  static const std::regex deleted(R"(^delete (\w+)$)");
  static const std::regex pause(R"(^pauseConsole ?\( ?\)$)");
  static const std::regex returned(R"(^return\b.*$)");

  std::vector<Statement> statements;
  std::set<std::string> results;
  // Comments go before the split, or the semicolon in a commented-out delete r; would make a
  // statement of it.
  for (const std::string& text : bodyStatements(withoutComments(source))) {
    std::smatch parts;
    Statement statement;
    if (std::regex_match(text, parts, made)) {
      statement = {Statement::Kind::kNew, parts[1], parts[2], parts[3], "", {}};
    } else if (std::regex_match(text, parts, called)) {
      statement = {Statement::Kind::kCall, parts[1], "", parts[2], "", {}};
    } else if (std::regex_match(text, parts, kept)) {
      // The groups come in source order, the result first: const int x = r->a() gives x, r and
      // a(), stored as variable r, call a() and result x.
      statement = {Statement::Kind::kCall, parts[2], "", parts[3], parts[1], {}};
      results.insert(parts[1]);
    } else if (std::regex_match(text, parts, written)) {
      statement = {Statement::Kind::kWrite, "", "", "", "", writtenBy(parts[1], results, text)};
    } else if (std::regex_match(text, parts, deleted)) {
      statement = {Statement::Kind::kDelete, parts[1], "", "", "", {}};
    } else if (std::regex_match(text, pause)) {
      statement = {Statement::Kind::kPause, "", "", "", "", {}};
    } else if (std::regex_match(text, returned)) {
      // A return is accepted but leaves no entry, as it has nothing to draw.
      continue;
    } else {
      throw std::runtime_error("main() has a statement that the picture's reader does not know: " +
                               text);
    }
    statements.push_back(statement);
  }
  return statements;
}

}  // namespace demo_test
