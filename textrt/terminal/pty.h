// Starting an outside program and waiting for its end: with the program's
// own standard streams, or on a pseudo-terminal whose output is handed to the
// caller and whose input is fed from a descriptor. Programs are started by
// spawn_program (spawn.h), from an argument vector, with the environment and
// the current directory of the running program.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// Runs argv[0] with argv on a new pseudo-terminal of rows x columns that is
// its controlling terminal. Everything it writes is handed to output; bytes
// read from input_fd (-1 for none) are passed to it, the break keys Ctrl+C
// and Ctrl+\ as its interrupt (SIGINT) and as a break request (requests.h)
// for the run. Returns when it has ended and what it wrote before its end
// has been handed on; *status_as_shell_gives_it as for run_child.
[[nodiscard]] StartResult run_child_on_pty(const std::vector<std::string>& argv, int rows, int columns,
                                           int input_fd, const std::function<void(std::string_view)>& output,
                                           const Handed& handed = {}, int* status_as_shell_gives_it = nullptr);

// Sends the signal to the program that run_child or run_child_on_pty is
// waiting for, if any (to its whole group on a pseudo-terminal). Safe in a
// signal handler.
void pass_signal_to_running_child(int signal_number);

}  // namespace textrt::terminal
