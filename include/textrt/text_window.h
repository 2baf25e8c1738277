// The text window: the rectangle where printing flows, where line ends go
// and where it scrolls.
#pragma once

#include "textrt/place.h"

#include "textrt/text.h"

namespace textrt {

// Makes rows top to bottom (1 <= top <= bottom <= 24), all 80 columns, the
// text window and puts the cursor at its first row, column 1. A line end on
// its last row, or below it, scrolls the window's rows alone, and the
// cursor goes to the window's last row; rows outside it stay as they are.
// A run starts with rows 1 to 24. Raises Code::illegal_function_call (5)
// for rows out of range, and nothing changes.
void set_text_window(Int16 top, Int16 bottom, Place where = Place::current());
// The same with columns left to right (1 <= left <= right <= 80): the
// print operations flow within them, as a window of the screen's own. A
// text longer than the rest of the window's row starts on a new row unless
// the cursor is in the window's first column; a character after column
// right goes to column left of the next row; a line end goes to column
// left; a tab goes to the next of every eighth column from left; a scroll
// moves the rectangle's rows alone. The cursor goes to (top, left). Raises
// Code::illegal_function_call (5) for a rectangle out of range, and
// nothing changes.
void set_text_window(Int16 top, Int16 left, Int16 bottom, Int16 right, Place where = Place::current());
// The window back to rows 1 to 24 and all columns; the cursor stays.
void reset_text_window();
// The rows and columns of the text window.
Int16 text_window_top();
Int16 text_window_bottom();
Int16 text_window_left();
Int16 text_window_right();
// Blanks the window's cells in the current colours and puts the cursor at
// its first row and column.
void clear_text_window(Place where = Place::current());

}  // namespace textrt
