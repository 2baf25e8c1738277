// The guard between an adapter and the host archiver it starts: one of our
// own programs, started in guard mode, that starts the archiver in its own
// place, waits for it and ends with its exit status. When the adapter goes
// first, in whatever way (killed, crashed), the guard stops the archiver
// and removes the adapter's work folder, which no one else would. It also
// gives the archiver a processor-time limit, so that an archiver that
// spins stops by itself even when both are gone.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace dos {

// What a guard is asked for.
struct GuardRequest {
  std::string program;      // one of our programs, which main() lets act as the guard
  std::string work_folder;  // removed when the adapter goes first; empty: none
  int cpu_seconds = 0;      // the archiver's processor-time limit; 0: none
};

// The arguments that start request.program as the guard of the program at
// path with args (args[0] is the name it sees), for the adapter of this
// process id.
[[nodiscard]] std::vector<std::string> guard_arguments(const GuardRequest& request, pid_t adapter,
                                                       const std::string& path, const std::vector<std::string>& args);

// Whether a program was started as a guard (by its first argument); main()
// then hands over to guard_main.
[[nodiscard]] bool is_guard_call(int argc, char** argv);

// Runs the guard and returns its exit status: the archiver's exit status,
// 128 and the signal's number when a signal ended it, 127 when it could not
// be started.
int guard_main(int argc, char** argv);

}  // namespace dos
