// Commands: a command line run through the command interpreter, and where
// the interpreter and the archiver adapters are.
#pragma once

#include "textrt/place.h"

#include <string>
#include <vector>

#include "textrt/text.h"

namespace textrt {

// Runs the command line through the interpreter that COMSPEC names (a DOS
// name: the run sets Z:\COMMAND at its start when the environment has none;
// with COMSPEC removed since, \COMMAND.COM of the current drive) as
// "/C line", and returns when it has ended. An empty line starts the
// interpreter without /C: its interactive prompt, until the user types exit.
// On the terminal the command runs on a pseudo-terminal of 80 x 25 whose
// output goes into the screen at the cursor; with standard output
// redirected, it shares the program's streams. Open files stay open and
// their buffers are not written first.
// Raises Code::illegal_function_call (5) for a line over 124 bytes (124
// runs) or holding a NUL byte, and for an interpreter that cannot be started
// (COMSPEC names no program: see find_system_folder), which it also says on
// standard error, once, naming COMSPEC, the places it looked and the
// TEXTRT_SYSTEM_FOLDER setting; Code::out_of_memory (7) when there is no
// memory to start it.
void run_command(const Text& command, Place where = Place::current());

// The exit status of the last command run_command ran, as a shell gives it:
// the interpreter's exit status (for "/C line", the status of that line's
// command; N for "exit N"; 1 with "Bad command or file name" for a program
// that is not found), or 128 and the signal's number when a signal ended
// it (130 for an interrupt). 0 before any command; a run_command that
// fails before its command starts leaves it as it was.
[[nodiscard]] int command_status();

// The folder of the outside programs that run_command starts (the command
// interpreter and the archiver adapters; the system drive Z:), and the
// places it was looked for, in order, each written without "." and "..":
// libexec/textrt beside the program's bin folder, the program's own folder,
// libexec/textrt of the tree the library was installed in (the prefix of
// cmake --install, so that a program built against that tree finds it
// wherever it lies), that of the Debian package's /usr, and last the
// folder TEXTRT_SYSTEM_FOLDER names. folder is empty when none of them
// holds the interpreter: a program that runs commands may say where it
// looked (searched) before run_program. Needs no run.
struct SystemFolder {
  std::string folder;
  std::vector<std::string> searched;
};
SystemFolder find_system_folder();

}  // namespace textrt
