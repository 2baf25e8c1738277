// An outside program run on a pseudo-terminal of its own, whose output is
// handed to the caller and whose input is fed from a descriptor; started and
// waited for as child_run.h says.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textrt/terminal/children/child_run.h"

namespace textrt::terminal {

// Runs argv[0] with argv on a new pseudo-terminal of rows x columns that is
// its controlling terminal. Everything it writes is handed to output; bytes
// read from input_fd (-1 for none) are passed to it, the break keys Ctrl+C
// and Ctrl+\ as its interrupt (SIGINT) and as a break request (requests.h)
// for the run. Returns when it has ended and what it wrote before its end
// has been handed on; *status_as_shell_gives_it as for run_child.
[[nodiscard]] StartResult run_child_on_pty(const std::vector<std::string>& argv, int rows, int columns,
                                           int input_fd, const std::function<void(std::string_view)>& output,
                                           const Handed& handed = {}, int* status_as_shell_gives_it = nullptr);

}  // namespace textrt::terminal
