/*
 * Runs one program on POSIX with its standard streams arranged as the launch asks, and returns its
 * output and how it ended. The argument and environment arrays are built first, then two pipes and
 * a fork; the child rewires its descriptors and calls execve. The parent closes the child's pipe
 * ends, optionally holds input open and sends a key, drains the output, and reaps the child last.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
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

// The pointers refer into texts, so the caller must keep that vector alive and unchanged while
// they are in use. The closing null is how execve finds the end of the array.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The parent's environment, with PATH replaced unless path is empty, so sanitizer settings still
// reach the child.
std::vector<std::string> environmentWithPath(const std::string& path) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The equals sign is part of the match, so PATH= is dropped while a name such as PATHEXT= is
    // kept.
    if (path.empty() || std::strncmp(*entry, "PATH=", 5) != 0) {
      entries.emplace_back(*entry);
    }
  }
  if (!path.empty()) {
    entries.push_back("PATH=" + path);
  }
  return entries;
}

std::array<int, 2> makePipe() {
  std::array<int, 2> ends{};
  if (pipe(ends.data()) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  return ends;
}

// Appends what is there to read; false at the end of the output.
bool readSome(int from, std::string& into) {
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = read(from, chunk.data(), chunk.size());
    if (got > 0) {
      into.append(chunk.data(), static_cast<std::size_t>(got));
      return true;
    }
    // A read interrupted by a signal is tried again; any other error counts as the end of the
    // output.
    if (got == 0 || errno != EINTR) {
      return false;
    }
  }
}

// Collects output until the delay has passed, or the output ends.
void readFor(int from, std::chrono::milliseconds delay, std::string& into) {
  const auto deadline = std::chrono::steady_clock::now() + delay;
  for (;;) {
    // The time left is recomputed on each pass, so output does not extend the wait: with a delay
    // of 200 ms, output at 50 ms leaves about 150 ms for the next poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return;
    }
    pollfd ready{from, POLLIN, 0};
    const int events = poll(&ready, 1, static_cast<int>(left.count()));
    if (events > 0 && !readSome(from, into)) {
      return;
    }
  }
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void becomeChild(const Launch& launch, int inRead, int outWrite, char** argv,
                              char** envp) {
  if (launch.input == Input::kClosed) {
    close(STDIN_FILENO);
  } else if (launch.input == Input::kKeyAfterDelay) {
    dup2(inRead, STDIN_FILENO);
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
  // If descriptor 0 or 1 was closed above, open has reused the lowest free number, so this close
  // also leaves that stream closed for the program.
  close(sink);
  close(inRead);
  close(outWrite);
  execve(argv[0], argv, envp);
  // Reached only when execve fails; the parent then sees a normal exit with status 127. Unlike
  // exit, _exit does not flush stdio buffers copied from the parent.
  _exit(127);
}

}  // namespace

Outcome run(const Launch& launch) {
  std::vector<std::string> argvTexts{launch.program};
  argvTexts.insert(argvTexts.end(), launch.args.begin(), launch.args.end());
  // Built before the fork because allocating memory is not async-signal-safe.
  std::vector<char*> argv = pointersTo(argvTexts);
  std::vector<std::string> envTexts = environmentWithPath(launch.path);
  std::vector<char*> envp = pointersTo(envTexts);

  const std::array<int, 2> output = makePipe();
  const std::array<int, 2> input = makePipe();
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    close(output[0]);
    // A child holding its own write end would never see the end of its input.
    close(input[1]);
    becomeChild(launch, input[0], output[1], argv.data(), envp.data());
  }
  // While the parent kept this write end open, reading the output would never reach its end.
  close(output[1]);
  close(input[0]);

  Outcome outcome;
  int status = 0;
  bool reaped = false;
  if (launch.input == Input::kKeyAfterDelay) {
    readFor(output[0], launch.keyDelay, outcome.out);
    // WNOHANG yields 0 while the child still runs. If it yields pid, the status is already
    // collected and the wait below must be skipped.
    reaped = waitpid(pid, &status, WNOHANG) == pid;
    outcome.heldForKey = !reaped;
    outcome.outBeforeKey = outcome.out;
    // A child that no longer reads must not end this process with SIGPIPE.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    static_cast<void>(write(input[1], "\n", 1));
  }
  close(input[1]);
  // Drained before the blocking wait, since a child that fills the pipe would stall in write and
  // never exit.
  while (readSome(output[0], outcome.out)) {
  }
  close(output[0]);

  while (!reaped && waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
  }
  outcome.exited = WIFEXITED(status);
  outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace demo_test
