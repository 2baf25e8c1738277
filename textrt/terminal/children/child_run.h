// Starting an outside program and waiting for its end, with the program's
// own standard streams; and what a run on a pseudo-terminal (pty.h) shares
// with it: the program started (a copy of a resident program, or by
// spawn_program from an argument vector, with the environment and the
// current directory of the running program) and the break signals passed
// on to it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "textrt/system/spawn.h"

namespace textrt::system {
class ResidentProgram;
}

namespace textrt::terminal {

enum class StartResult {
  started,       // the program ran and has ended
  no_memory,     // the system had no memory or no process slot for it
  cannot_start,  // it could not be started (missing, not executable, ...)
};

// What a program gets besides its standard streams: descriptors of ours
// handed over as its 3, 4, ... (see SpawnSettings::handed), and its
// environment (nullptr: ours). With a resident program that runs, the
// program started is a copy of it (resident_program.h), with the same
// arguments, streams and terminal.
struct Handed {
  std::vector<int> descriptors{};
  char* const* environment = nullptr;
  system::ResidentProgram* resident = nullptr;
};

// Runs argv[0] with argv, inheriting the standard streams, and waits for it.
// Signals that interrupt the wait do not lose the program: it is waited for.
// When it ran, *status_as_shell_gives_it (if given) gets its exit status, or
// 128 and the number of the signal that ended it.
[[nodiscard]] StartResult run_child(const std::vector<std::string>& argv, const Handed& handed = {},
                                    int* status_as_shell_gives_it = nullptr);

// Sends the signal to the program that run_child or run_child_on_pty is
// waiting for, if any (to its whole group on a pseudo-terminal). Safe in a
// signal handler.
void pass_signal_to_running_child(int signal_number);

// What the runs share.

// The program a run starts and waits for: one spawn_program started, or a
// copy of the resident program handed, when that one runs.
class StartedChild {
 public:
  explicit StartedChild(const Handed& handed);
  ~StartedChild();
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;

  system::Spawned start(const std::vector<std::string>& argv, const system::SpawnSettings& settings);
  // Waits until the program has ended without reaping it: until it is
  // reaped its id names no other process, so a signal passed on meanwhile
  // can reach only it.
  void wait_for_end();
  // Whether the program has ended; it is left to be reaped.
  bool ended();
  // Readable when the program ends, for poll; -1 when there is none (the
  // caller then looks with ended()).
  int end_descriptor();
  // Its status as a shell gives it, once no signal is passed on to it.
  int reap();

 private:
  system::ProgramEnd look(system::Waiting waiting);

  system::ResidentProgram* resident_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// The program being waited for from now on, so that break signals reach it
// too: its process id, or minus the id of the group it leads. reap() ends it.
void note_running_child(pid_t target);

// What a start that failed with errno `error` gives: no memory for no
// memory or no process slot, else cannot_start.
[[nodiscard]] StartResult result_for_errno(int error);

}  // namespace textrt::terminal
