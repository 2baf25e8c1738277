// What the run unit offers the other units of the library.
#pragma once

#include <string>

namespace textrt::detail {

// True while a run is inside run_program.
[[nodiscard]] bool run_active();
// True from the first step of the end of the run on; the end of a run is
// final.
[[nodiscard]] bool run_ending();

// Says a line on standard error in the library's own words ("textrt: ..."),
// once a run: at once, unless the screen is drawn on the terminal that
// standard error also is, where it would write over the screen; then right
// after the terminal is given back at the end of the run.
void say_on_standard_error(const std::string& line);

}  // namespace textrt::detail
