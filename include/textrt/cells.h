// The cells of the screen themselves: drawing any of the 256 characters at
// a place, reading a cell, clearing to the end of the line, and saving and
// restoring a rectangle (a box drawn over a list and taken away again).
#pragma once

#include "textrt/place.h"

#include <vector>

#include "textrt/text.h"

namespace textrt {

// One cell: its character code 0 to 255 and its colours, as set_color takes
// them (a foreground 0 to 15, 16 to 31 when it blinks; a background 0 to 7).
struct ScreenCell {
  Int16 code = 32;
  Int16 foreground = 7;
  Int16 background = 0;
};

// The cell at row 1 to 25, column 1 to 80. Raises
// Code::illegal_function_call (5) for a place off the screen.
ScreenCell read_cell(Int16 row, Int16 column, Place where = Place::current());

// Draws the character code (0 to 255, the bytes 7 to 13 and 28 to 31 too,
// as their glyphs: nothing acts) at the place in the current colours. The
// cursor does not move and nothing scrolls. Raises
// Code::illegal_function_call (5) for a place off the screen or a code
// outside 0 to 255.
void draw_char(Int16 row, Int16 column, Int16 code, Place where = Place::current());
// Draws every byte of the text as its glyph from the place on, along the
// row; what passes column 80 is cut off. Raises
// Code::illegal_function_call (5) for a place off the screen.
void draw_text(Int16 row, Int16 column, const Text& text, Place where = Place::current());

// Blanks the cursor's row from the cursor to column 80 in the current
// colours; the cursor stays. Nothing when the cursor waits past column 80.
void clear_to_line_end(Place where = Place::current());

// A rectangle of cells taken off the screen, to be put back later.
struct CellBlock {
  Int16 top = 1;
  Int16 left = 1;
  Int16 rows = 0;
  Int16 columns = 0;
  std::vector<ScreenCell> cells;  // row by row
};
// The cells of rows top to bottom, columns left to right (inclusive).
// Raises Code::illegal_function_call (5) for a rectangle that is not on the
// screen or whose corners are swapped.
CellBlock save_cells(Int16 top, Int16 left, Int16 bottom, Int16 right, Place where = Place::current());
// Puts the cells back at block.top, block.left: where they were taken, or
// elsewhere when the program moved the block there (a box dragged across
// the screen). The cursor does not move. Raises
// Code::illegal_function_call (5) for a block that does not lie wholly on
// the screen, or whose cells do not fill its rows and columns.
void restore_cells(const CellBlock& block, Place where = Place::current());

}  // namespace textrt
