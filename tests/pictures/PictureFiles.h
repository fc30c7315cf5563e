#ifndef TESTS_PICTURES_PICTUREFILES_H_
#define TESTS_PICTURES_PICTUREFILES_H_

// The committed pictures: for each program, a page for learners (pictures/NAME.md) whose one
// Mermaid block is the diagram of its run, and that diagram drawn (pictures/NAME.svg). The
// page's words are written by hand; only its diagram is generated.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace demo_test {

inline constexpr const char* kMermaidOpening = "```mermaid\n";
inline constexpr const char* kFenceClosing = "```\n";

// The one command that writes every picture anew, from this build.
inline std::string rewriteCommand() { return "cmake --build " BUILD_DIR " --target pictures"; }

// Whether this run writes the pictures anew instead of comparing them (the `pictures` target).
inline bool writesPictures() {
  return std::getenv("DEMO_WRITE_PICTURES") != nullptr;  // NOLINT(concurrency-mt-unsafe)
}

inline std::string pagePath(const std::string& program) {
  return std::string(PICTURES_DIR) + "/" + program + ".md";
}
inline std::string drawingPath(const std::string& program) {
  return std::string(PICTURES_DIR) + "/" + program + ".svg";
}

// A file's bytes; empty when there is none.
inline std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a path, then what goes there
inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

// Where the page's diagram lies: the text between its Mermaid block's fences.
struct DiagramPlace {
  std::size_t start = std::string::npos;  // npos when the page has no Mermaid block
  std::size_t length = 0;
};
inline DiagramPlace diagramPlace(const std::string& page) {
  const std::size_t opening = page.find(kMermaidOpening);
  if (opening == std::string::npos) {
    return {};
  }
  const std::size_t start = opening + std::string(kMermaidOpening).size();
  const std::size_t closing = page.find(std::string("\n") + kFenceClosing, start - 1);
  if (closing == std::string::npos || page.find(kMermaidOpening, closing) != std::string::npos) {
    throw std::runtime_error("a page of pictures/ needs exactly one closed Mermaid block");
  }
  return {start, closing + 1 - start};
}

inline std::string diagramIn(const std::string& page) {
  const DiagramPlace place = diagramPlace(page);
  return place.start == std::string::npos ? "" : page.substr(place.start, place.length);
}

// The page with this diagram in its block; a program's first page is the diagram alone, under
// its name, for its words to be written around it.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the page, what goes in, and whose
inline std::string pageWith(const std::string& page, const std::string& diagram,
                            const std::string& program) {
  const DiagramPlace place = diagramPlace(page);
  if (place.start == std::string::npos) {
    return "# " + program + "\n\n" + kMermaidOpening + diagram + kFenceClosing +
           "\n[The picture as SVG](" + program + ".svg)\n";
  }
  std::string changed = page;
  return changed.replace(place.start, place.length, diagram);
}

}  // namespace demo_test

#endif  // TESTS_PICTURES_PICTUREFILES_H_
