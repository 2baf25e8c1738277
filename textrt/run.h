// The run of a program: its start, the check at the start of every
// statement, and its end.
#pragma once

#include <string_view>

namespace textrt {

// Ends the run normally: files closed, exit status 0. Never returns.
[[noreturn]] void end_program();

// Called by the program at the start of every statement. Returns at once
// unless a break was asked for (the run then ends with "*Break*") or the
// pause is on (it then waits until the pause ends).
void statement_check();

// The whole run of a program: module_name is the 8-character name of the
// default failure report. Returns the exit status for main to return.
[[nodiscard]] int run_program(std::string_view module_name, void (*main_routine)());

}  // namespace textrt
