// Starting a program: the one launcher of the library, the command
// interpreter and the archiver adapters, the one wait for a program it
// started, and the one search of PATH.
//
// A program is started with posix_spawn from an argument vector: never
// through a shell, never with a copy of the caller. Whoever starts it, it
// finds at its start:
//   - signals: every signal at its default action and none blocked, whatever
//     the caller has set for itself (an ignored signal would stay ignored
//     across exec, a blocked one blocked). The one exception is asked for by
//     the caller: FileSizeSignal::ignored leaves SIGXFSZ ignored, so that a
//     write past a file-size limit fails with EFBIG instead of killing the
//     program (the archivers the adapters start get it).
//   - descriptors: its three standard streams as the settings give them, the
//     descriptors the settings hand over, as 3, 4, ..., and no other
//     descriptor of the caller's, close-on-exec or not.
// Everything else is the caller's choice, in SpawnSettings: session and
// controlling terminal, standard streams, working folder, environment and
// file-size limit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textrt::system {

enum class Session {
  ours,  // stays in our session and process group: keys typed at our terminal reach it too
  own,   // leads a new session and process group, without a controlling terminal unless one is given
};

enum class FileSizeSignal {
  default_action,  // SIGXFSZ kills the program at a write past its file-size limit
  ignored,         // such a write fails with EFBIG (also ignored here, the caller, from then on)
};

// Given for a standard stream: /dev/null, opened for reading and writing.
inline constexpr int null_device = -1;

struct SpawnSettings {
  Session session = Session::ours;
  // With Session::own: a terminal (its path) that becomes the program's
  // controlling terminal and all three of its standard streams; the streams
  // below are then not looked at. nullptr: none.
  const char* terminal = nullptr;
  // The descriptors of ours that become its standard input, output and
  // error, or null_device; by default our own 0, 1 and 2. A descriptor given
  // is 3 or above, or the number of its own stream.
  int input = 0;
  int output = 1;
  int error = 2;
  const char* directory = nullptr;      // its working folder; nullptr: ours
  char* const* environment = nullptr;   // its environment; nullptr: ours
  FileSizeSignal file_size_signal = FileSizeSignal::default_action;
  // Descriptors of ours that the program finds as 3, 4, ..., in order: the
  // one deliberate exception to "the streams only". Each must be above the
  // last number they take, so that moving one overwrites none of the others.
  std::vector<int> handed{};
  // The soft file-size limit (RLIMIT_FSIZE) it starts with; 0: ours. It is
  // set on the caller for the moment of the start, which the program
  // inherits, so a caller that asks for one must have no other thread that
  // writes meanwhile (the adapters and the interpreter have one thread).
  std::uint64_t file_size_limit = 0;
};

struct Spawned {
  pid_t pid = -1;
  int error = 0;  // 0 when started, else the errno of what went wrong (a failed exec too)
  [[nodiscard]] bool started() const { return error == 0; }
};

// Starts the program at path with argv (argv[0] is the name it sees). The
// caller waits for it (waitpid) and reaps it.
[[nodiscard]] Spawned spawn_program(const std::string& path, const std::vector<std::string>& argv,
                                    const SpawnSettings& settings);

// How a started program ended, as the system tells it.
struct ProgramEnd {
  bool ended = false;    // it has ended (or there is no such child to wait for)
  int exit_status = -1;  // its exit status when it exited, else -1
  int signal = 0;        // the signal that ended it, else 0
  // The status a shell would give it: the exit status, 128 and the signal,
  // 1 when there was nothing to wait for.
  [[nodiscard]] int shell_status() const {
    if (exit_status >= 0) return exit_status;
    return signal != 0 ? 128 + signal : 1;
  }
};

enum class Waiting {
  until_it_ends,  // blocks until the program has ended
  look_only,      // says whether it has ended, without blocking
};

enum class Reaping {
  reap,      // its end is collected: its process id may name another process from then on
  leave_it,  // it stays to be reaped, so its id names no other process meanwhile (a signal
             // passed on can reach only it)
};

// Waits for a program spawn_program started, through interrupting signals.
[[nodiscard]] ProgramEnd wait_for_program(pid_t pid, Waiting waiting = Waiting::until_it_ends,
                                          Reaping reaping = Reaping::reap);

// A descriptor that becomes readable when the process ends, for poll; -1
// where the system has none (the caller then looks with wait_for_program).
[[nodiscard]] int open_pidfd(pid_t pid);

// How a program's name is compared with the names in a folder.
enum class NameCase {
  exact,
  any,  // without regard to ASCII case: the exact name and its lower case first, then the folder read
};

struct ProgramSearch {
  std::vector<std::string> names{};  // the names it may have, in order of preference
  NameCase name_case = NameCase::exact;
  // Never searched (its real path compared, not its name): a folder whose
  // programs carry the names looked for but are not the ones wanted.
  std::string skip_folder{};
  // Never taken (the same file, by device and inode): "/proc/self/exe" to
  // skip the running program itself. Empty: none.
  std::string skip_file{};
};

// The first regular, executable file of one of the names in folder; empty
// when there is none.
[[nodiscard]] std::string find_in_folder(const std::string& folder, const ProgramSearch& search);

// The same in each folder of a PATH-style list (folders parted by ':'), in
// order. Only absolute folders are searched: a relative one would depend on
// the current folder and find programs planted beside the files being worked
// on.
[[nodiscard]] std::string find_on_path(std::string_view folders, const ProgramSearch& search);

}  // namespace textrt::system
