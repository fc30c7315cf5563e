// The exercises as the repository holds them: each one listed in exercises/README.md is a folder
// with its task, its check and its reference solution, and each file a learner starts from is
// the project's own source, changed only where its exercise says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path sourceDir() { return SOURCE_DIR; }
fs::path exercisesDir() { return sourceDir() / "exercises"; }

std::vector<std::string> linesOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The folders that the block marked ```text exercises lists, in order.
std::vector<std::string> listedExercises() {
  std::vector<std::string> listed;
  bool inside = false;
  for (const std::string& line : linesOf(exercisesDir() / "README.md")) {
    if (line == "```text exercises") {
      inside = true;
    } else if (inside && line.rfind("```", 0) == 0) {
      break;
    } else if (inside && !line.empty()) {
      listed.push_back(line.substr(0, line.find_first_of(" \t")));
    }
  }
  return listed;
}

// One starting file: the source it is made from, and how it differs, as the lines a diff from
// the source removes (-) and adds (+), in order, each with its number in its own file. Every
// starting file reaches common/ from one folder deeper than a program's, which is not counted as
// a difference.
struct StartingFile {
  const char* exercise;
  const char* file;
  const char* source;  // null: a file of the exercise's own, made from no source
  std::vector<std::string> edits;
};

const std::vector<StartingFile>& startingFiles() {
  static const std::vector<StartingFile> files = {
      {"1-alamat", "Pegawai.h", "pegawai/Pegawai.h", {}},
      {"1-alamat", "main.cpp", "pegawai/main.cpp", {}},
      {"2-missing-delete", "Motor.h", "motor/Motor.h", {}},
      {"2-missing-delete", "main.cpp", "motor/main.cpp", {"-24:  delete rec;"}},
      {"3-leak", "Film.h", "film/Film.h", {}},
      {"3-leak", "main.cpp", "film/main.cpp", {"-18:  delete film;"}},
      {"4-buku", "Buku.h", nullptr, {}},
      {"4-buku", "main.cpp", nullptr, {}},
      {"5-both-alive", "Film.h", "film/Film.h", {}},
      {"5-both-alive", "main.cpp", "film/main.cpp", {}},
      {"6-unique-ptr", "Pegawai.h", "pegawai/Pegawai.h", {}},
      {"6-unique-ptr", "main.cpp", "pegawai/main.cpp", {}},
  };
  return files;
}

std::string withDeeperCommon(std::string line) {
  const std::string from = "\"../common/";
  const std::size_t at = line.find(from);
  if (at != std::string::npos) {
    line.replace(at, from.size(), "\"../../common/");
  }
  return line;
}

// The lines removed (-) and added (+) from `before` to `after`, in order, by a longest common
// subsequence, each with its line's number in its own file: "-18:  delete film;".
std::vector<std::string> diff(const std::vector<std::string>& before,
                              const std::vector<std::string>& after) {
  const std::size_t n = before.size();
  const std::size_t m = after.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = before[i] == after[j] ? common[i + 1][j + 1] + 1
                                           : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<std::string> edits;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && before[i] == after[j]) {
      ++i;
      ++j;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      edits.push_back("+" + std::to_string(j + 1) + ":" + after[j]);
      ++j;
    } else {
      edits.push_back("-" + std::to_string(i + 1) + ":" + before[i]);
      ++i;
    }
  }
  return edits;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

TEST(Exercises, EachListedIsAFolderWithItsTaskCheckAndSolution) {
  const std::vector<std::string> listed = listedExercises();
  ASSERT_FALSE(listed.empty());
  for (const std::string& exercise : listed) {
    SCOPED_TRACE(exercise);
    EXPECT_TRUE(fs::is_regular_file(exercisesDir() / exercise / "README.md"));
    EXPECT_TRUE(fs::is_regular_file(exercisesDir() / exercise / "check.cpp"));
    EXPECT_TRUE(fs::is_directory(exercisesDir() / exercise / "solution"));
  }
  // Every folder but the checks' own code is an exercise, and listed.
  std::set<std::string> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(exercisesDir())) {
    if (entry.is_directory() && entry.path().filename() != "check") {
      folders.insert(entry.path().filename().string());
    }
  }
  EXPECT_EQ(folders, std::set<std::string>(listed.begin(), listed.end()));
}

TEST(Exercises, StartingFilesDifferFromTheirSourcesOnlyAsTheExerciseSays) {
  for (const std::string& exercise : listedExercises()) {
    SCOPED_TRACE(exercise);
    std::set<std::string> declared;
    for (const StartingFile& file : startingFiles()) {
      if (file.exercise == exercise) {
        declared.insert(file.file);
      }
    }
    std::set<std::string> present;
    for (const fs::directory_entry& entry : fs::directory_iterator(exercisesDir() / exercise)) {
      const std::string name = entry.path().filename().string();
      // A folder's own .clang-tidy is for the checks' lint, not for the learner.
      if (entry.is_regular_file() && name != "README.md" && name != "check.cpp" &&
          name != ".clang-tidy") {
        present.insert(name);
      }
    }
    EXPECT_EQ(present, declared) << "each starting file is declared in startingFiles()";
  }
  for (const StartingFile& file : startingFiles()) {
    SCOPED_TRACE(std::string(file.exercise) + "/" + file.file);
    const std::vector<std::string> start = linesOf(exercisesDir() / file.exercise / file.file);
    ASSERT_FALSE(start.empty());
    if (file.source == nullptr) {
      continue;
    }
    std::vector<std::string> source = linesOf(sourceDir() / file.source);
    std::transform(source.begin(), source.end(), source.begin(), withDeeperCommon);
    EXPECT_EQ(joined(diff(source, start)), joined(file.edits)) << "from " << file.source;
  }
}

}  // namespace
