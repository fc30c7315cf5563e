// The table of limits in docs/pause.md lists the terminal tests' limits, row for row and in their
// order, with the same shells, ways, signals and cause.
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX signals

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "programs/Limits.h"
#include "programs/PauseOnTerminal.h"

namespace {

using demo_test::Limit;

// The header of the table in the docs; its rows follow the line under it.
constexpr const char* kHeader = "| Shells | `/bin/sh` | Ways | Signals | Cause |";

std::string signalName(int signalNumber) {
  struct Named {
    int number;
    const char* name;
  };
  const std::array<Named, 6> names = {{{SIGHUP, "HUP"},
                                       {SIGINT, "INT"},
                                       {SIGQUIT, "QUIT"},
                                       {SIGKILL, "KILL"},
                                       {SIGTERM, "TERM"},
                                       {SIGSTOP, "STOP"}}};
  for (const Named& named : names) {
    if (named.number == signalNumber) {
      return named.name;
    }
  }
  return std::to_string(signalNumber);
}

template <typename Item, typename Name>
std::string listOf(const std::vector<Item>& items, const Name& name) {
  if (items.empty()) {
    return "any";
  }
  std::string list;
  for (const Item& item : items) {
    list += (list.empty() ? "" : ", ") + name(item);
  }
  return list;
}

// The docs' row for a limit.
std::string rowOf(const Limit& limit) {
  const auto same = [](const std::string& name) { return name; };
  const auto nameOf = [](demo_test::Way way) {
    return std::string(demo_test::kWays.at(static_cast<std::size_t>(way)).name);
  };
  return "| " + listOf(limit.shells, same) + " | " + listOf(limit.binShs, same) + " | " +
         listOf(limit.ways, nameOf) + " | " + listOf(limit.signals, signalName) + " | " +
         limit.cause + " |";
}

std::vector<std::string> rowsInTheDocs() {
  std::ifstream docs(std::string(DOCS_DIR) + "/pause.md");
  std::vector<std::string> rows;
  bool inTable = false;
  for (std::string line; std::getline(docs, line);) {
    if (line == kHeader) {
      inTable = true;
      std::getline(docs, line);  // the line under the header
    } else if (inTable && line.rfind('|', 0) == 0) {
      rows.push_back(line);
    } else if (inTable) {
      break;
    }
  }
  return rows;
}

TEST(PauseLimits, DocsTableListsEveryLimitAsTheTestsHoldIt) {
  std::vector<std::string> rows;
  std::ostringstream table;
  table << kHeader << "\n|---|---|---|---|---|\n";
  for (const Limit& limit : demo_test::limits()) {
    rows.push_back(rowOf(limit));
    table << rows.back() << "\n";
  }
  EXPECT_EQ(rowsInTheDocs(), rows)
      << "docs/pause.md's table of limits should read, as tests/programs/Limits.h has it:\n"
      << table.str();
}

}  // namespace
