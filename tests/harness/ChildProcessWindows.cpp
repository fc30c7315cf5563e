#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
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
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset();
    handle_ = std::exchange(other.handle_, nullptr);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  [[nodiscard]] HANDLE get() const { return handle_; }
  void reset() {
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
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

// The parent's environment block, with PATH replaced unless path is empty and the extra entries
// added.
std::vector<char> environmentFor(const Launch& launch) {
  std::vector<char> block;
  const auto add = [&block](const std::string& entry) {
    block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  };
  char* const strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
    if (launch.path.empty() || _strnicmp(entry, "PATH=", 5) != 0) {
      add(entry);
    }
  }
  FreeEnvironmentStringsA(strings);
  if (!launch.path.empty()) {
    add("PATH=" + launch.path);
  }
  for (const std::string& entry : launch.environment) {
    add(entry);
  }
  block.push_back('\0');
  return block;
}

void warn(const std::string& what, const std::string& program) {
  static_cast<void>(std::fprintf(stderr, "warning: Wine %s: %s; starting it once more\n",
                                 what.c_str(), program.c_str()));
}

// Collects everything the child writes to one pipe, on a thread of its own, so that a full pipe
// never stalls the child while the parent waits.
class Collector {
 public:
  explicit Collector(Handle from)
      : from_(std::move(from)), thread_([this] {
          std::vector<char> chunk(4096);
          DWORD got = 0;
          // A pipe ends only with a failed read: a read of no bytes is a writer's empty write.
          while (ReadFile(from_.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got,
                          nullptr) != 0) {
            const std::lock_guard<std::mutex> lock(mutex_);
            text_.append(chunk.data(), got);
            changed_.notify_all();
          }
          const std::lock_guard<std::mutex> lock(mutex_);
          ended_ = true;
          changed_.notify_all();
        }) {}
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;
  Collector(Collector&&) = delete;
  Collector& operator=(Collector&&) = delete;
  // The pipe ends once every process holding its other end has gone; the owner makes sure of
  // that before it lets a collector go.
  ~Collector() { thread_.join(); }

  [[nodiscard]] std::string text() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  // Waits until the pipe ends; false if the deadline passes first.
  bool awaitEnd(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return ended_; });
  }
  // Waits until `seen` holds for the text, the pipe ends, or the deadline passes.
  bool waitUntil(const std::function<bool(const std::string&)>& seen,
                 std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return seen(text_) || ended_; }) &&
           seen(text_);
  }

 private:
  Handle from_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace

struct Child::Impl {
  Launch launch;
  Handle input;  // the parent's end of the child's standard input
  Handle process;
  std::unique_ptr<Collector> out;
  std::unique_ptr<Collector> err;
  bool sent = false;
  bool retried = false;

  explicit Impl(Launch what) : launch(std::move(what)) {
    if (launch.output == Output::kFull) {
      throw std::logic_error("Windows has no device that is always full");
    }
    if (launch.terminal) {
      throw std::logic_error("the harness has no terminal on Windows");
    }
    start();
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  Impl(Impl&&) = delete;
  Impl& operator=(Impl&&) = delete;

  // Ends the child first if it still runs, so that the collectors see their pipes end.
  ~Impl() { stop(); }

  void stop() {
    input.reset();
    if (process.get() != nullptr &&
        WaitForSingleObject(process.get(), static_cast<DWORD>(launch.patience.count())) !=
            WAIT_OBJECT_0) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
    }
    out.reset();
    err.reset();
    process.reset();
  }

  void start() {
    std::string commandLine = quoted(launch.program);
    for (const std::string& argument : launch.args) {
      commandLine += ' ' + quoted(argument);
    }
    std::vector<char> environment = environmentFor(launch);

    Pipe outPipe = makePipe(false);
    Pipe errPipe = makePipe(false);
    Pipe inPipe = makePipe(true);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const Handle empty(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    switch (launch.input) {
      case Input::kEmpty:
        startup.hStdInput = empty.get();
        break;
      case Input::kClosed:
        startup.hStdInput = nullptr;
        break;
      case Input::kPipe:
        startup.hStdInput = inPipe.read.get();
        break;
    }
    startup.hStdOutput = launch.output == Output::kClosed ? nullptr : outPipe.write.get();
    startup.hStdError = errPipe.write.get();
    PROCESS_INFORMATION created{};
    const auto create = [&] {
      return CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                            environment.data(),
                            launch.workingDir.empty() ? nullptr : launch.workingDir.c_str(),
                            &startup, &created) != 0;
    };
    if (!create()) {
      if (GetLastError() != ERROR_INTERNAL_ERROR || !underWine() || retried) {
        fail("CreateProcess");
      }
      warn("could not create the process", launch.program);
      retried = true;
      if (!create()) {
        fail("CreateProcess");
      }
    }
    process = Handle(created.hProcess);
    const Handle thread(created.hThread);
    // Only the child holds its ends now, so end of input and end of output are the child's.
    if (launch.input == Input::kPipe) {
      input = std::move(inPipe.write);
    }
    outPipe.write.reset();
    errPipe.write.reset();
    out = std::make_unique<Collector>(std::move(outPipe.read));
    err = std::make_unique<Collector>(std::move(errPipe.read));
  }

  [[nodiscard]] bool ended() const {
    return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
  }

  // Starts the program once more if Wine lost it before its main.
  bool restartIfLostBeforeMain() {
    DWORD status = 0;
    if (retried || sent || !ended() || GetExitCodeProcess(process.get(), &status) == 0 ||
        status != 1 || !underWine()) {
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + launch.patience;
    if (!out->awaitEnd(deadline) || !err->awaitEnd(deadline) || !out->text().empty() ||
        !err->text().empty()) {
      return false;
    }
    warn("ended the process before its main (status 1, no output)", launch.program);
    retried = true;
    stop();
    start();
    return true;
  }

  bool waitUntil(const std::function<bool(const std::string&)>& seen) {
    for (;;) {
      const auto deadline = std::chrono::steady_clock::now() + launch.patience;
      if (out->waitUntil(seen, deadline)) {
        return true;
      }
      if (!restartIfLostBeforeMain()) {
        return false;
      }
    }
  }

  Outcome finish() {
    const auto patience = static_cast<DWORD>(launch.patience.count());
    do {
      input.reset();
      if (WaitForSingleObject(process.get(), patience) != WAIT_OBJECT_0) {
        throw std::runtime_error(launch.program + " did not end within the deadline");
      }
    } while (restartIfLostBeforeMain());
    Outcome outcome;
    DWORD status = 0;
    if (GetExitCodeProcess(process.get(), &status) == 0) {
      fail("GetExitCodeProcess");
    }
    // The pipes end once every process that shared them has ended.
    const auto deadline = std::chrono::steady_clock::now() + launch.patience;
    if (!out->awaitEnd(deadline) || !err->awaitEnd(deadline)) {
      throw std::runtime_error("the output of " + launch.program + " did not end");
    }
    outcome.out = out->text();
    outcome.err = err->text();
    outcome.exited = true;
    outcome.status = static_cast<int>(status);
    return outcome;
  }
};

Child::Child(const Launch& launch) : impl_(std::make_unique<Impl>(launch)) {}
Child::~Child() = default;

bool Child::waitUntil(const std::function<bool(const std::string&)>& seen) {
  return impl_->waitUntil(seen);
}
std::string Child::output() const { return impl_->out->text(); }
bool Child::running() const { return !impl_->ended(); }

void Child::send(const std::string& bytes) {
  if (impl_->input.get() == nullptr) {
    throw std::logic_error("the child's input is not a pipe");
  }
  impl_->sent = true;
  DWORD written = 0;
  if (WriteFile(impl_->input.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr) == 0) {
    fail("WriteFile");
  }
}

void Child::signalJob(int /*signalNumber*/) {
  throw std::logic_error("Windows has no signals to send to a process group");
}
void Child::signalProcessOfJob(int /*processId*/, int /*signalNumber*/) {
  throw std::logic_error("Windows has no signals to send to a process");
}
bool Child::waitUntilStopped() { throw std::logic_error("the harness has no terminal on Windows"); }
void Child::continueInForeground() {
  throw std::logic_error("the harness has no terminal on Windows");
}
void Child::resetTerminalMode() {
  throw std::logic_error("the harness has no terminal on Windows");
}
bool Child::waitUntilTerminalModeChanges() {
  throw std::logic_error("the harness has no terminal on Windows");
}

Outcome Child::finish() { return impl_->finish(); }

Outcome run(const Launch& launch) { return Child(launch).finish(); }

bool underWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace demo_test
