// The host archivers the adapters start (through the one launcher,
// textrt/system/spawn.h), and the folders programs are found in.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "dos/running/archiver_guard.h"

namespace dos {

// The folder of the running program (from /proc/self/exe), without a
// trailing slash; empty when it cannot be found.
[[nodiscard]] std::string own_folder();

// Finds a program by its exact name in the folders of PATH, skipping the
// folder given (our own, where adapters carry the archivers' names) and any
// file that is the running program itself. Empty when not found.
[[nodiscard]] std::string find_host_program(std::string_view name, const std::string& skip_folder);

struct RunOptions {
  std::string directory;              // the child's working folder; empty: ours
  std::uint64_t file_size_limit = 0;  // RLIMIT_FSIZE for the child; 0: none
  int timeout_seconds = 30;           // the child (its whole group) is killed after this
  std::size_t output_limit = 64u << 20;  // more standard output than this kills the child
  bool capture_output = true;         // else the child's output goes to /dev/null
  std::vector<std::string> unset;     // environment variables the child must not see
  std::vector<std::string> add;       // "NAME=VALUE" entries added to the child's environment
  // The guard the child is started through (dos/running/archiver_guard.h), so that it never
  // outlives us; with no program given it is started directly.
  GuardRequest guard = {};
};

struct RunResult {
  bool started = false;
  bool timed_out = false;    // stopped at its time limit: the clock's, or its processor time's
  bool output_overflow = false;
  bool interrupted = false;  // we got a termination signal meanwhile
  int status = -1;           // exit status, or -1 when the child did not exit normally
  std::string output;        // standard output and standard error, when captured
};

// A program started with path and args (args[0] is the program's name as it
// sees it), through its guard where one is given, in a session of its own,
// so that it never reaches our terminal:
// standard input is /dev/null and nothing it asks can wait on a user;
// SIGXFSZ is ignored, so that a write past the file-size limit fails rather
// than kill it. The caller may do other work before wait(); the timeout
// counts from the start.
// A program not waited for is waited for (killed at its deadline) when the
// object goes.
class RunningProgram {
 public:
  RunningProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  // Waits for the end and collects the output; the result stays afterwards.
  const RunResult& wait();
  // Moves the program off the processor this thread runs on: a program
  // just started waits for it until the scheduler moves one of the two.
  void move_off_this_processor();

 private:
  RunOptions options_;
  std::chrono::steady_clock::time_point deadline_;
  pid_t pid_ = -1;
  int pid_fd_ = -1;
  int output_fd_ = -1;
  RunResult result_;
};

// Starts the archiver (or another program on the same terms) and waits for
// it.
[[nodiscard]] RunResult run_archiver(const std::string& path, const std::vector<std::string>& args, const RunOptions& options);

// Termination signals (SIGINT, SIGTERM, SIGHUP, and every other signal
// that would end us and can be caught but a crash's) set a flag and kill the
// program that run_archiver or a RunningProgram is waiting for, so that
// callers can clean up and leave.
void catch_termination_signals();
[[nodiscard]] bool termination_requested();

}  // namespace dos
