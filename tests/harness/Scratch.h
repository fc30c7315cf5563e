#ifndef TESTS_HARNESS_SCRATCH_H_
#define TESTS_HARNESS_SCRATCH_H_

#include <gtest/gtest.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): POSIX declares mkdtemp here
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace demo_test {

// The test runner's PATH, for a child that needs the system's tools as well as ours.
inline std::string parentPath() {
  const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe): tests run on one thread
  return path == nullptr ? "/usr/bin:/bin" : path;
}

// The file that a bare name starts on a PATH, the test runner's by default, as a shell finds it:
// an empty entry is the working folder. Absolute, so that it names the same file from any
// folder; empty when there is none.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a name and a PATH, as `which` reads them
inline std::string findOnPath(const std::string& name, const std::string& path = parentPath()) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string dir = end > start ? path.substr(start, end - start) : ".";
    std::string candidate = dir;
    candidate += '/';
    candidate += name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return std::filesystem::absolute(candidate);
    }
    if (end == path.size()) {
      return "";
    }
    start = end + 1;
  }
}

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = ::testing::TempDir() + "demotest.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ScratchFolder(ScratchFolder&&) = delete;
  ScratchFolder& operator=(ScratchFolder&&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes an executable script: the first line names its interpreter.
inline void writeScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  if (chmod(path.c_str(), 0700) != 0) {
    throw std::runtime_error("chmod " + path + " failed");
  }
}

}  // namespace demo_test

#endif  // TESTS_HARNESS_SCRATCH_H_
