// The text window: the rows where printing, line ends and scrolling act.
#pragma once

#include "textrt/place.h"

#include "textrt/text.h"

namespace textrt {

// Makes rows top to bottom (1 <= top <= bottom <= 24) the text window and
// puts the cursor at its first row, column 1. A line end on its last row, or
// below it, scrolls the window's rows alone, and the cursor goes to the
// window's last row; rows outside it stay as they are. A run starts with
// rows 1 to 24. 5 for rows out of range, and nothing changes.
void set_text_window(Int16 top, Int16 bottom, Place where = Place::current());
// The window back to rows 1 to 24; the cursor stays.
void reset_text_window();
// The rows of the text window.
Int16 text_window_top();
Int16 text_window_bottom();
// Blanks the window's rows in the current colours and puts the cursor at its
// first row, column 1.
void clear_text_window(Place where = Place::current());

}  // namespace textrt
