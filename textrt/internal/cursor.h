// What the cursor unit offers the screen and the line editors: the visible
// cursor the program chose.
#pragma once

#include "textrt/terminal/console.h"

namespace textrt::detail {

// The look of the visible cursor outside input_line and commands: hidden
// unless the program showed it.
[[nodiscard]] console::CursorLook program_cursor_look();
// A new run: the visible cursor hidden.
void cursor_start();

}  // namespace textrt::detail
