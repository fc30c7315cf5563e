#ifndef TESTS_PICTURES_RENDERER_H_
#define TESTS_PICTURES_RENDERER_H_

// Mermaid's own command-line renderer, at the version that tests/pictures/package-lock.json
// pins, on the system's Chromium: it draws a diagram as SVG, or says why it cannot parse it.
#include <unistd.h>

#include <string>

#include "harness/ChildProcess.h"
#include "harness/Scratch.h"
#include "pictures/PictureFiles.h"

namespace demo_test {

inline std::string mermaidCli() {
  return std::string(PICTURES_TOOLS_DIR) + "/node_modules/.bin/mmdc";
}

// What is missing for a render, with how to install it; empty when nothing is.
inline std::string rendererMissing() {
  if (findOnPath("chromium").empty()) {
    return "chromium is not installed (docs/pictures.md says how to install the renderer)";
  }
  if (access(mermaidCli().c_str(), X_OK) != 0) {
    return mermaidCli() +
           " is not installed: run `npm ci` in tests/pictures, as "
           "docs/pictures.md says";
  }
  return "";
}

// Chromium as the renderer starts it: without the services that would reach out to the network,
// and, as root only, without its sandbox, which refuses to start as root.
inline std::string puppeteerConfig() {
  std::string args =
      R"("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",)"
      R"( "--disable-component-update", "--disable-sync")";
  if (geteuid() == 0) {
    args += R"(, "--no-sandbox")";
  }
  return R"({"executablePath": ")" + findOnPath("chromium") + R"(", "args": [)" + args + "]}\n";
}

// Renders the diagram into the SVG file, in a fixed SVG id and the pinned font, so that the same
// diagram gives the same bytes. The run's output says why when it fails.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): from, to, and where to work
inline Outcome render(const std::string& diagram, const std::string& svg,
                      const std::string& folder) {
  writeFile(folder + "/diagram.mmd", diagram);
  writeFile(folder + "/puppeteer.json", puppeteerConfig());
  Launch launch;
  launch.program = mermaidCli();
  launch.args = {"--quiet",
                 "--svgId",
                 "run",
                 "--configFile",
                 std::string(PICTURES_TOOLS_DIR) + "/mermaid.json",
                 "--puppeteerConfigFile",
                 folder + "/puppeteer.json",
                 "--input",
                 folder + "/diagram.mmd",
                 "--output",
                 svg};
  return run(launch);
}

}  // namespace demo_test

#endif  // TESTS_PICTURES_RENDERER_H_
