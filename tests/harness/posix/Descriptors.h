#ifndef TESTS_HARNESS_POSIX_DESCRIPTORS_H_
#define TESTS_HARNESS_POSIX_DESCRIPTORS_H_

// Descriptors, pipes and pseudo-terminals, as every part of the POSIX harness uses them.
#include <poll.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace demo_test::posix {

using Clock = std::chrono::steady_clock;

// Throws, naming what failed and errno.
[[noreturn]] void fail(const std::string& what);

// Owns one file descriptor and closes it when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  void reset(int fd = -1) noexcept;

 private:
  int fd_;
};

// Where every process of a run keeps the lifeline: high up, where a script's own redirections,
// such as `exec 3<&0`, do not reach it. No descriptor of the harness takes it.
constexpr int kLifelineFd = 199;

// Takes a new descriptor, failing with `what` when it is -1, and moves it above the standard
// three, close-on-exec.
UniqueFd owned(int fd, const std::string& what);

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};
Pipe makePipe();

UniqueFd openFile(const char* path, int flags);

// How far up a process that inherits descriptors must look for them.
int descriptorLimit();

// A new pseudo-terminal: the master side, and the terminal's own side, which is no process's
// controlling terminal.
struct PseudoTerminal {
  UniqueFd master;
  UniqueFd terminal;
};
PseudoTerminal openPseudoTerminal();

// Appends what is there to read. False at the end of the input, or when the other side of a
// terminal has gone.
bool readSome(int from, std::string& into);
void writeAll(int to, const void* bytes, std::size_t size);
void writeAll(int to, const std::string& bytes);

// Waits until one of the descriptors has something to read, or has ended. False at the deadline.
bool awaitAny(std::vector<pollfd>& fds, Clock::time_point deadline);
// Reads from `from` into `text` until `seen` holds for it. False if the input ends, or the
// deadline passes, first.
bool readUntil(int from, std::string& text, const std::function<bool(const std::string&)>& seen,
               Clock::time_point deadline);

// A descriptor the harness reads until its end, and what reads it: false at the end.
struct Source {
  UniqueFd* fd;
  std::function<bool(int)> read;
};
// A source whose bytes are appended to `text`.
Source into(UniqueFd& fd, std::string& text);
// A source whose bytes only show that it is still open, as a lifeline's.
Source discarding(UniqueFd& fd);
// Waits until one of the open sources has something to read, reads what is there, and closes
// each source at its end. False at the deadline; true at once when none is open.
bool pumpSources(const std::vector<Source>& sources, Clock::time_point deadline);

bool sameMode(const termios& a, const termios& b);

}  // namespace demo_test::posix

#endif  // TESTS_HARNESS_POSIX_DESCRIPTORS_H_
