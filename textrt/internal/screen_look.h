// What the cursor and text window units offer the screen and the line
// editor: the visible cursor the program chose, and the rows that scroll.
#pragma once

#include "textrt/terminal/screen_cells.h"

namespace textrt::detail {

// The look of the visible cursor outside input_line and commands: hidden
// unless the program showed it.
[[nodiscard]] terminal::CursorLook program_cursor_look();
// The text window's rows and columns; rows 1 to 24 of all 80 columns at
// the start of a run.
[[nodiscard]] int window_top();
[[nodiscard]] int window_bottom();
[[nodiscard]] int window_left();
[[nodiscard]] int window_right();
// A new run: the visible cursor hidden; the window rows 1 to 24.
void cursor_start();
void text_window_start();

}  // namespace textrt::detail
