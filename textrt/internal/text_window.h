// What the text window unit offers the screen: the rows and columns that
// scroll.
#pragma once

namespace textrt::detail {

// The text window's rows and columns; rows 1 to 24 of all 80 columns at
// the start of a run.
[[nodiscard]] int window_top();
[[nodiscard]] int window_bottom();
[[nodiscard]] int window_left();
[[nodiscard]] int window_right();
// A new run: the window rows 1 to 24.
void text_window_start();

}  // namespace textrt::detail
