/*
 * Creates the harness's pipes, files and pseudo-terminals, and moves bytes through them under a
 * deadline. New descriptors pass through aboveStdio, mostly by way of owned, and come out held by
 * a UniqueFd. Timed reading pairs awaitAny with readSome: readUntil does so for one descriptor
 * until a condition holds, pumpSources for several, one round per call. A failed system call
 * throws through fail, which reads errno, so fail has to come straight after the call.
 */
#include "harness/posix/Descriptors.h"

#include <fcntl.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): posix_openpt and ptsname
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace demo_test::posix {
namespace {

// Every descriptor the harness makes is close-on-exec and above the standard three, so that the
// child's redirections can never overwrite one another, even when this process was started with
// 0, 1 or 2 closed.
UniqueFd aboveStdio(UniqueFd fd, const std::string& what) {
  // F_DUPFD_CLOEXEC gives the lowest free number from 3 up; the number passed in closes with `fd`.
  UniqueFd moved(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
  if (moved.get() == kLifelineFd) {
    // The second copy is made before the assignment closes 199, so it lands on 200 or above.
    moved = UniqueFd(fcntl(moved.get(), F_DUPFD_CLOEXEC, kLifelineFd + 1));
  }
  if (!moved) {
    fail(what);
  }
  return moved;
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped at 0, since poll takes a negative timeout as no timeout: a deadline 5 ms past polls
  // once without blocking.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Moving a UniqueFd onto itself keeps its descriptor, since the exchange has already set fd_ to -1
// when this runs.
void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0) {
    static_cast<void>(close(fd_));
  }
  fd_ = fd;
}

UniqueFd owned(int fd, const std::string& what) {
  if (fd < 0) {
    fail(what);
  }
  return aboveStdio(UniqueFd(fd), what);
}

Pipe makePipe() {
  std::array<int, 2> ends{};
  if (pipe(ends.data()) != 0) {
    fail("pipe");
  }
  // Both ends are owned before either is moved, so a throw from aboveStdio leaks neither.
  UniqueFd read(ends[0]);
  UniqueFd write(ends[1]);
  return {aboveStdio(std::move(read), "pipe"), aboveStdio(std::move(write), "pipe")};
}

UniqueFd openFile(const char* path, int flags) {
  // No mode is passed to open, so `flags` must not contain O_CREAT.
  return owned(open(path, flags | O_CLOEXEC), std::string("open ") + path);
}

// A test runner opens few descriptors, so a limit beyond this is never reached.
int descriptorLimit() {
  const long openMax = sysconf(_SC_OPEN_MAX);
  // sysconf gives -1 for no fixed limit, which becomes 1,024; a limit of 1,048,576 becomes 65,536.
  return static_cast<int>(openMax > 0 ? std::min(openMax, 65'536L) : 1'024L);
}

PseudoTerminal openPseudoTerminal() {
  PseudoTerminal pty;
  pty.master = owned(posix_openpt(O_RDWR | O_NOCTTY), "posix_openpt");
  // The terminal side can be opened only once it is granted and unlocked.
  if (grantpt(pty.master.get()) != 0 || unlockpt(pty.master.get()) != 0) {
    fail("grantpt");
  }
  const char* name = ptsname(pty.master.get());
  if (name == nullptr) {
    fail("ptsname");
  }
  pty.terminal = openFile(name, O_RDWR | O_NOCTTY);
  return pty;
}

bool readSome(int from, std::string& into) {
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = read(from, chunk.data(), chunk.size());
    if (got > 0) {
      into.append(chunk.data(), static_cast<std::size_t>(got));
      return true;
    }
    // An interrupted read is tried again. Any other error counts as the end, such as the EIO Linux
    // gives on a master whose terminal side has closed.
    if (got == 0 || errno != EINTR) {
      return false;
    }
  }
}

void writeAll(int to, const void* bytes, std::size_t size) {
  const auto* from = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(to, from + done, size - done);
    if (wrote < 0 && errno != EINTR) {
      fail("write to the child");
    }
    // A write may take only part: of 10 bytes, 4 taken leaves 6 to send from offset 4. An
    // interrupted one adds 0 and is repeated.
    done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
  }
}

void writeAll(int to, const std::string& bytes) { writeAll(to, bytes.data(), bytes.size()); }

bool awaitAny(std::vector<pollfd>& fds, Clock::time_point deadline) {
  for (;;) {
    for (pollfd& fd : fds) {
      fd.revents = 0;
    }
    // The time left is worked out anew each round, so signals cannot stretch the wait past the
    // deadline.
    const int ready = poll(fds.data(), fds.size(), millisecondsUntil(deadline));
    if (ready > 0) {
      return true;
    }
    if (ready == 0) {
      return false;
    }
    if (errno != EINTR) {
      fail("poll");
    }
  }
}

bool readUntil(int from, std::string& text, const std::function<bool(const std::string&)>& seen,
               Clock::time_point deadline) {
  // Text that already satisfies `seen` returns true without reading. On false, whatever was read
  // stays in `text`.
  while (!seen(text)) {
    std::vector<pollfd> fds{{from, POLLIN, 0}};
    if (!awaitAny(fds, deadline) || !readSome(from, text)) {
      return false;
    }
  }
  return true;
}

Source into(UniqueFd& fd, std::string& text) {
  // The Source points at `fd` and refers to `text`, so both must outlive it.
  return {&fd, [&text](int from) { return readSome(from, text); }};
}

Source discarding(UniqueFd& fd) {
  return {&fd, [](int from) {
            std::string ignored;
            return readSome(from, ignored);
          }};
}

bool pumpSources(const std::vector<Source>& sources, Clock::time_point deadline) {
  std::vector<pollfd> fds;
  // Kept in step with fds: polled[i] is the source behind fds[i].
  std::vector<const Source*> polled;
  for (const Source& source : sources) {
    if (*source.fd) {
      fds.push_back({source.fd->get(), POLLIN, 0});
      polled.push_back(&source);
    }
  }
  if (fds.empty()) {
    return true;
  }
  if (!awaitAny(fds, deadline)) {
    return false;
  }
  // Hang-ups and errors set revents too, and are read like input, so that the reader finds the end
  // and the source is closed.
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // A reader may close another source, as the job-control shell's last word ends the run.
    if (fds[i].revents != 0 && *polled[i]->fd && !polled[i]->read(fds[i].fd)) {
      polled[i]->fd->reset();
    }
  }
  return true;
}

bool sameMode(const termios& a, const termios& b) {
  // Compared field by field, as the bytes of a termios may include padding.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace demo_test::posix
