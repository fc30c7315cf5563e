#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"

// POSIX leaves the declaration to the program.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables,readability-redundant-declaration)
extern char** environ;

namespace demo_test {
namespace {

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The parent's environment with PATH replaced, so sanitizer settings still reach the child.
std::vector<std::string> environmentWithPath(const std::string& path) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "PATH=", 5) != 0) {
      entries.emplace_back(*entry);
    }
  }
  entries.push_back("PATH=" + path);
  return entries;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void becomeChild(const Launch& launch, int outWrite, char** argv, char** envp) {
  if (launch.input == Input::kClosed) {
    close(STDIN_FILENO);
  } else {
    const int empty = open("/dev/null", O_RDONLY);
    dup2(empty, STDIN_FILENO);
    close(empty);
  }
  switch (launch.output) {
    case Output::kCaptured:
      dup2(outWrite, STDOUT_FILENO);
      break;
    case Output::kClosed:
      close(STDOUT_FILENO);
      break;
    case Output::kFull: {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      close(full);
      break;
    }
  }
  const int sink = open("/dev/null", O_WRONLY);
  dup2(sink, STDERR_FILENO);
  close(sink);
  close(outWrite);
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

Outcome run(const Launch& launch) {
  std::vector<std::string> argvTexts{launch.program};
  argvTexts.insert(argvTexts.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv = pointersTo(argvTexts);
  std::vector<std::string> envTexts = environmentWithPath(launch.path);
  std::vector<char*> envp = pointersTo(envTexts);

  std::array<int, 2> pipeEnds{};
  if (pipe(pipeEnds.data()) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    close(pipeEnds[0]);
    becomeChild(launch, pipeEnds[1], argv.data(), envp.data());
  }
  close(pipeEnds[1]);

  Outcome outcome;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = read(pipeEnds[0], chunk.data(), chunk.size());
    if (got > 0) {
      outcome.out.append(chunk.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeEnds[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
  }
  outcome.exited = WIFEXITED(status);
  outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace demo_test
