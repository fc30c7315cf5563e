// How a check's message line is cut to fit the console: only at a space outside quotes, so that a
// quoted text reads whole, and never when the line is an expected or actual line. The check's
// header is a check's whole machinery, so it has a test program of its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "../../exercises/check/Check.h"

namespace {

struct Wrapping {
  const char* name;
  std::string line;
  std::string shown;
};

void PrintTo(const Wrapping& wrapping, std::ostream* os) { *os << wrapping.name; }

class WrappedTest : public ::testing::TestWithParam<Wrapping> {};

TEST_P(WrappedTest, CutsOnlyWhereTheTextStaysExact) {
  EXPECT_EQ(check::wrapped(GetParam().line), GetParam().shown);
}

// With "  Hint: ", 73 columns.
std::string sixtyFive() {
  std::string letters(65, 'a');
  return letters;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WrappedTest,
    ::testing::Values(Wrapping{"Short", "Hint: short.", "  Hint: short.\n"},
                      Wrapping{"AtTheLastSpaceThatFits", "Hint: " + sixtyFive() + " bbb ccc",
                               "  Hint: " + sixtyFive() + " bbb\n      ccc\n"},
                      Wrapping{"BeforeAQuoteThatWouldNotFit",
                               "Hint: " + sixtyFive() + " \"b c d\" e",
                               "  Hint: " + sixtyFive() + "\n      \"b c d\" e\n"},
                      Wrapping{"NotAtAnEscapedQuote", "Hint: \"" + sixtyFive() + "\\\" b c\" d",
                               "  Hint:\n      \"" + sixtyFive() + "\\\" b c\"\n      d\n"},
                      Wrapping{"ExpectedLineWhole",
                               "  expected: \"" + sixtyFive() + " b c\", then a line end",
                               "    expected: \"" + sixtyFive() + " b c\", then a line end\n"}),
    [](const ::testing::TestParamInfo<Wrapping>& row) { return std::string(row.param.name); });

}  // namespace
