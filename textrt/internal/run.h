// What the run unit offers the other units of the library.
#pragma once

namespace textrt::detail {

// True while a run is inside run_program.
[[nodiscard]] bool run_active();
// True from the first step of the end of the run on; the end of a run is
// final.
[[nodiscard]] bool run_ending();

}  // namespace textrt::detail
