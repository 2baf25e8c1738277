// The guard an adapter starts its host archiver through: one of our own
// programs, started in guard mode, which binds the archiver to the adapter
// (the kernel kills it when the adapter ends, in whatever way: killed,
// crashed), gives it a processor-time limit, so that an archiver that
// spins stops by itself, and then becomes the archiver (exec): no process
// more than the archiver itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace dos {

// What a guard is asked for.
struct GuardRequest {
  std::string program;  // one of our programs, which main() lets act as the guard
  int cpu_seconds = 0;  // the archiver's processor-time limit; 0: none
};

// The arguments that start request.program as the guard of the program at
// path with args (args[0] is the name it sees), for the adapter of this
// process id.
[[nodiscard]] std::vector<std::string> guard_arguments(const GuardRequest& request, pid_t adapter,
                                                       const std::string& path, const std::vector<std::string>& args);

// Whether a program was started as a guard (by its first argument); main()
// then hands over to guard_main.
[[nodiscard]] bool is_guard_call(int argc, char** argv);

// Binds and limits this process, then runs the archiver in its place;
// returns only when that cannot be done, with status 127 (the adapter has
// gone already, or the archiver cannot be started).
int guard_main(int argc, char** argv);

}  // namespace dos
