#ifndef TESTS_HARNESS_WINDOWS_RUN_H_
#define TESTS_HARNESS_WINDOWS_RUN_H_

#include <memory>
#include <string>
#include <vector>

#include "harness/ChildProcess.h"
#include "harness/windows/Collector.h"
#include "harness/windows/Handles.h"
#include "harness/windows/Job.h"

namespace demo_test::windows_run {

// The command line that starts the launch's program with its arguments, each quoted as the C
// runtime splits it back.
std::string commandLineOf(const Launch& launch);
// The parent's environment block, with PATH replaced unless the launch's path is empty and the
// extra entries added.
std::vector<char> environmentFor(const Launch& launch);

// One start of the program: its process, in a job of its own, and the collectors of its output.
class Run {
 public:
  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  Run(Run&&) = delete;
  Run& operator=(Run&&) = delete;
  // Ends every process of the run first, so that the collectors see their pipes end.
  ~Run();

  // Starts the program suspended, puts it in the job and only then lets it go, so that every
  // process it starts is in the job from the first. Gives CreateProcess's error, or 0.
  DWORD start(const Launch& launch);

  [[nodiscard]] Collector& out() const { return *out_; }
  [[nodiscard]] bool programEnded() const;

  void write(const std::string& bytes) const;
  void closeInput() { input_.reset(); }

  // Waits until the program, every process it started and both pipes have ended. Says what did
  // not end by the deadline, or nothing.
  std::string awaitEnd(const std::string& program, Clock::time_point deadline);

  // How Wine lost this run, which has ended, if it provably did: the program ended before its
  // main (status 1, no output at all, nothing started), or a process it started, such as the
  // interpreter of its pause, never ran. Empty for a run that is the program's own doing, a pause
  // it skipped included: then the job saw no interpreter start at all.
  std::string lossUnderWine();
  // Every process that the program started, each held open since it joined the job (null where
  // it had gone before it could be opened), while the run lives. Complete once every process has
  // ended.
  [[nodiscard]] std::vector<HANDLE> started() { return job_.startedBesides(pid_); }
  // Whether a process that the program started had gone before the job's watcher could hold it,
  // so that whether it ran cannot be told.
  [[nodiscard]] bool startedOneUnseen();

  [[nodiscard]] Outcome outcome() const;

 private:
  // The pipes of one start: the child's ends are inherited, the harness's are not.
  struct Pipes {
    Pipe in = makePipe(true);
    Pipe out = makePipe(false);
    Pipe err = makePipe(false);
  };

  // Creates the program's process, suspended, with `startup`'s standard handles.
  DWORD createSuspended(const Launch& launch, STARTUPINFOA& startup, Handle& thread);
  // Puts the suspended process in the job, then lets it run.
  void adoptAndResume(const Handle& thread);
  // Keeps the harness's ends of the pipes, once only the child holds its own.
  void keepTheParentsEnds(const Launch& launch, Pipes& pipes);
  [[nodiscard]] DWORD status() const;

  Job job_;
  Handle process_;
  DWORD pid_ = 0;
  Handle input_;  // the parent's end of the child's standard input
  std::unique_ptr<Collector> out_;
  std::unique_ptr<Collector> err_;
};

}  // namespace demo_test::windows_run

#endif  // TESTS_HARNESS_WINDOWS_RUN_H_
