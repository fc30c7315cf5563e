/*
 * Launches a program on Windows with its standard handles redirected, and reports its output and
 * exit status. `run` builds a quoted command line and optional environment block, makes the pipes
 * and starts the child. It must then drop its own copies of the child's pipe ends before it waits,
 * or end of output would never arrive. A background reader gathers output while the main thread
 * may send a key, closes the input and waits for exit. Failed setup calls become exceptions, and
 * scoped handles do the clean-up.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"

namespace demo_test {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + " failed, error " + std::to_string(GetLastError()));
}

// Closes a handle when it goes out of scope, unless it was released first.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  // The source is left null, so only one of the two objects closes the handle.
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&&) = delete;
  ~Handle() { reset(); }

  [[nodiscard]] HANDLE get() const { return handle_; }
  void reset() {
    // Both values must be skipped because Win32 calls differ in how they report failure:
    // CreateFile gives INVALID_HANDLE_VALUE, others give null.
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// A pipe whose child end is inherited and whose parent end is not.
struct Pipe {
  Handle read;
  Handle write;
};

Pipe makePipe(bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) {
    fail("CreatePipe");
  }
  Pipe pipe{Handle(readEnd), Handle(writeEnd)};
  // Both ends start out inheritable, so the parent's end has the flag removed here. If the child
  // inherited the write end of its own input, it would never see end of input.
  if (SetHandleInformation(childReads ? writeEnd : readEnd, HANDLE_FLAG_INHERIT, 0) == 0) {
    fail("SetHandleInformation");
  }
  return pipe;
}

// Quotes one argument the way the C runtime splits a command line back into argv.
std::string quoted(const std::string& argument) {
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote. There a run is doubled and one more escapes the
    // quote, so `a\"b` becomes `"a\\\"b"`; before other characters the run is copied unchanged, as
    // in `C:\dir`.
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  // A trailing run is doubled so that it cannot escape the closing quote: `dir\` becomes
  // `"dir\\"`.
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

// The parent's environment block with PATH replaced.
std::vector<char> environmentWithPath(const std::string& path) {
  std::vector<char> block;
  char* const strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
    // The comparison ignores case because Windows commonly spells the variable `Path`.
    if (_strnicmp(entry, "PATH=", 5) != 0) {
      block.insert(block.end(), entry, entry + std::strlen(entry) + 1);
    }
  }
  FreeEnvironmentStringsA(strings);
  const std::string entry = "PATH=" + path;
  block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  // An empty string ends the block, so the last entry is followed by two NULs.
  block.push_back('\0');
  return block;
}

// Collects everything the child writes, on a thread of its own, so that a full pipe never
// stalls the child while the parent waits.
class Collector {
 public:
  explicit Collector(HANDLE from)
      : thread_([this, from] {
          std::vector<char> chunk(4096);
          DWORD got = 0;
          // Once every write end is closed and the pipe is drained, ReadFile fails and the loop
          // ends.
          while (ReadFile(from, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) !=
                     0 &&
                 got > 0) {
            const std::lock_guard<std::mutex> lock(mutex_);
            text_.append(chunk.data(), got);
          }
        }) {}
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;
  Collector(Collector&&) = delete;
  Collector& operator=(Collector&&) = delete;
  ~Collector() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  [[nodiscard]] std::string sofar() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  std::string finish() {
    // After the join nothing else touches the text, so no lock is needed. Call this once: a second
    // join would throw.
    thread_.join();
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  // Declared last so that the mutex and text exist before the thread starts using them.
  std::thread thread_;
};

}  // namespace

Outcome run(const Launch& launch) {
  if (launch.output == Output::kFull) {
    throw std::logic_error("Windows has no device that is always full");
  }
  std::string commandLine = quoted(launch.program);
  for (const std::string& argument : launch.args) {
    commandLine += ' ' + quoted(argument);
  }
  std::vector<char> environment;
  if (!launch.path.empty()) {
    environment = environmentWithPath(launch.path);
  }

  Pipe output = makePipe(false);
  Pipe input = makePipe(true);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const Handle sink(CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = launch.input == Input::kClosed ? nullptr : input.read.get();
  startup.hStdOutput = launch.output == Output::kClosed ? nullptr : output.write.get();
  startup.hStdError = sink.get();
  PROCESS_INFORMATION process{};
  // With no application name, Windows takes the program from the first quoted token. A null
  // environment means the child gets the parent's.
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                     environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                     &process) == 0) {
    fail("CreateProcess");
  }
  const Handle child(process.hProcess);
  const Handle thread(process.hThread);
  // Only the child holds these ends now, so end of input and end of output are the child's.
  input.read.reset();
  output.write.reset();

  Outcome outcome;
  Collector collector(output.read.get());
  if (launch.input == Input::kKeyAfterDelay) {
    const auto delay = static_cast<DWORD>(launch.keyDelay.count());
    // A timeout means the child was still running when the delay ran out.
    outcome.heldForKey = WaitForSingleObject(child.get(), delay) == WAIT_TIMEOUT;
    outcome.outBeforeKey = collector.sofar();
    DWORD written = 0;
    WriteFile(input.write.get(), "\r\n", 2, &written, nullptr);
  }
  input.write.reset();

  WaitForSingleObject(child.get(), INFINITE);
  outcome.out = collector.finish();
  DWORD status = 0;
  if (GetExitCodeProcess(child.get(), &status) == 0) {
    fail("GetExitCodeProcess");
  }
  outcome.exited = true;
  // Large codes turn negative: 0xC0000005 becomes -1073741819.
  outcome.status = static_cast<int>(status);
  return outcome;
}

}  // namespace demo_test
