// A program kept resident for a run, that starts a fresh copy of itself for
// each start asked of it: a fork of the resident program, made before it is
// asked for, that takes its arguments, environment, working folder, streams
// and handed descriptors from the request and then runs as the program's
// main would. A start costs a message instead of a program start (exec),
// and the copy is made while the caller does its own work.
//
// A copy finds what spawn_program gives a program (spawn.h): every signal at
// its default action and none blocked (SIGXFSZ ignored when asked for), its
// three standard streams or a terminal as the settings give them, the
// handed descriptors as 3, 4, ..., and no other descriptor; a session of its
// own when asked; the caller's environment and working folder of the
// moment. The resident program holds nothing of the caller's, and a copy
// nothing of the copies before it: each is made from the resident program
// as it was when it started. The resident program ends with its caller (by
// the kernel when the caller is killed) and when the caller lets it go; a
// copy that runs then runs on, as a started program would.
//
// The caller's side is ResidentProgram; the program's side serve_copies,
// called from main when the program was started to be resident.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "textrt/system/spawn.h"

namespace textrt::system {

// The argument that starts a program to be resident: its first.
inline constexpr const char* resident_argument = "--textrt-resident";

class ResidentProgram {
 public:
  ResidentProgram() = default;
  ~ResidentProgram();
  ResidentProgram(const ResidentProgram&) = delete;
  ResidentProgram& operator=(const ResidentProgram&) = delete;

  // Starts the program at path to be resident (with spawn_program, its
  // streams our own); false when it cannot be.
  bool start(const std::string& path);
  [[nodiscard]] bool running() const;
  [[nodiscard]] const std::string& path() const { return path_; }
  // Lets the resident program go: it ends once no copy of it runs.
  void stop();

  // Starts a copy with argv (argv[0] is the name it sees) and the settings
  // (environment: nullptr is ours; directory: nullptr is our working
  // folder). Spawned::error is the errno of a copy that could not be made
  // or set up; EPIPE when the resident program has gone (it is then let go).
  [[nodiscard]] Spawned start_copy(const std::vector<std::string>& argv, const SpawnSettings& settings);
  // The end of the copy started last, as wait_for_program gives a
  // program's; a copy whose end the resident program could not tell (it
  // has gone) ended with nothing to wait for. The copy is not reaped (its
  // process id names no other process) until release_copy.
  [[nodiscard]] ProgramEnd wait_for_copy(Waiting waiting = Waiting::until_it_ends);
  // Lets the resident program reap the copy whose end wait_for_copy gave.
  void release_copy();
  // Readable once the end of the copy started last has come, for poll.
  [[nodiscard]] int end_descriptor() const { return socket_; }

 private:
  std::string path_;
  pid_t pid_ = -1;
  pid_t owner_ = -1;  // the process that started it
  int socket_ = -1;
  enum class Copy { none, running, ended } copy_ = Copy::none;
  ProgramEnd end_{};
};

// The program's side, in main: when argv asks the program to be resident,
// serves copies and returns only in a copy, with the arguments that copy
// was started with (its environment, folder and descriptors set); ends the
// resident program itself when its caller lets it go. nullopt when argv
// asks for nothing of it.
[[nodiscard]] std::optional<std::vector<std::string>> serve_copies(int argc, char** argv);

}  // namespace textrt::system
