// The command interpreter: a line split into words and redirections
// (command_line.h), the built-in dir (dir_listing.h) and exit, the
// redirections (redirection.h), and other programs found and started
// (programs.h). No shell ever sees a line: programs get an argument vector.
#pragma once

#include <string_view>

#include "dos/command/command_line.h"
#include "dos/command/dir_listing.h"
#include "dos/command/programs.h"

namespace dos {

// Runs one line and returns its exit status.
int run_line(std::string_view line, Start start);

// Whether the line's first word is "exit" (in any case).
[[nodiscard]] bool is_exit(std::string_view line);
// The status an exit line ends with: N for "exit N" (digits alone; 255 at
// most), else 0.
[[nodiscard]] int exit_status(std::string_view line);

}  // namespace dos
