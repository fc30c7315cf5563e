// Each program's picture is kept true: its diagram is what the program's real run and its
// main.cpp's calls give, and its SVG is what Mermaid's renderer draws of that diagram. With
// DEMO_WRITE_PICTURES set (the `pictures` target), a picture that differs is written anew.
#include <gtest/gtest.h>

#include <string>

#include "harness/ChildProcess.h"
#include "harness/Skip.h"
#include "pictures/Diagram.h"
#include "pictures/MainCalls.h"
#include "pictures/PictureFiles.h"
#include "pictures/Renderer.h"
#include "programs/Programs.h"
#include "programs/StubPause.h"

namespace demo_test {
namespace {

class PictureTest : public StubPauseTest {
 protected:
  // The committed text and the one it should be, line by line, as `diff -u` shows them.
  [[nodiscard]] std::string difference(const std::string& committed,
                                       const std::string& wanted) const {
    writeFile(scratch_.path() + "/committed", committed);
    writeFile(scratch_.path() + "/wanted", wanted);
    Launch diff;
    diff.program = "diff";
    diff.args = {"-u",
                 "--label",
                 "committed",
                 "--label",
                 "this run",
                 scratch_.path() + "/committed",
                 scratch_.path() + "/wanted"};
    return run(diff).out;
  }
};

// Where two texts of one long line, such as two SVGs, first differ, with a little of each.
std::string firstDifference(const std::string& committed, const std::string& drawn) {
  std::size_t at = 0;
  while (at < committed.size() && at < drawn.size() && committed[at] == drawn[at]) {
    ++at;
  }
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "They differ from byte " + std::to_string(at) +
         ":\n  committed: " + committed.substr(from, 120) +
         "\n  drawn:     " + drawn.substr(from, 120);
}

TEST_P(PictureTest, DiagramFollowsTheRunAndTheCallsOfMain) {
  const Program& program = GetParam();
  const Outcome outcome = run(withStub());
  expectCleanExit(outcome);
  const std::string diagram =
      sequenceDiagram(mainCalls(contentsOf(program.mainSource)),
                      {outcome.out, kMarker, program.created, program.destroyed});

  const std::string page = contentsOf(pagePath(program.name));
  const std::string committed = diagramIn(page);
  if (committed == diagram) {
    return;
  }
  if (writesPictures()) {
    writeFile(pagePath(program.name), pageWith(page, diagram, program.name));
    return;
  }
  ADD_FAILURE() << "The diagram in " << pagePath(program.name) << " is not this run's:\n"
                << difference(committed, diagram) << "To write it anew: " << rewriteCommand();
}

TEST_P(PictureTest, RendersAndItsSvgIsCurrent) {
  skipIfMissing(rendererMissing());
  if (IsSkipped()) {
    return;
  }
  const std::string name = GetParam().name;
  const std::string drawn = scratch_.path() + "/drawn.svg";
  const Outcome outcome = render(diagramIn(contentsOf(pagePath(name))), drawn, scratch_.path());
  ASSERT_TRUE(outcome.exited && outcome.status == 0)
      << "Mermaid cannot draw the diagram in " << pagePath(name) << ":\n"
      << outcome.out << outcome.err;

  const std::string svg = contentsOf(drawn);
  if (svg == contentsOf(drawingPath(name))) {
    return;
  }
  if (writesPictures()) {
    writeFile(drawingPath(name), svg);
    return;
  }
  ADD_FAILURE() << drawingPath(name) << " is not what its diagram draws. "
                << firstDifference(contentsOf(drawingPath(name)), svg)
                << "\nTo draw it anew: " << rewriteCommand();
}

INSTANTIATE_TEST_SUITE_P(Programs, PictureTest, ::testing::ValuesIn(demo_test::kPrograms),
                         demo_test::nameOfProgram);

}  // namespace
}  // namespace demo_test
