// The cursor: where the next character goes, and the visible cursor the
// user sees.
#pragma once

#include "textrt/place.h"

#include "textrt/text.h"

namespace textrt {

// The row of the cursor, 1 to 25.
Int16 cursor_row();
// The column the next character goes to, 1 to 80, or 81 right after a
// character was written in column 80: the next one then starts a new row.
Int16 cursor_column();

// The looks of the visible cursor: a line under the cell, or the whole cell.
enum class CursorShape { underline, block };

// Shows the visible cursor at the cursor, in the shape given, from now on
// (input_line shows its own while it waits, and gives this one back after);
// hide_cursor hides it again. A run starts with it hidden.
void show_cursor(CursorShape shape = CursorShape::underline);
void hide_cursor();
// Whether the program shows the visible cursor.
[[nodiscard]] bool cursor_shown();

}  // namespace textrt
