// The screen as the program sees it: 80 x 25 cells of a character byte and
// an attribute byte, the cursor, the current attribute and the look of the
// visible cursor. It is the truth that the renderer brings the terminal up
// to; it records what changed since the renderer last drew.
#pragma once

#include <mutex>

namespace textrt::terminal {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
// Rows 1 to 24 form the text window, the only rows that scroll.
inline constexpr int window_rows = 24;
// The cursor column after a character was written in column 80.
inline constexpr int pending_wrap_column = screen_columns + 1;

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;
  // False while the cell still shows whatever the terminal showed at the
  // start of the run; such cells are never drawn over.
  bool drawn = false;
};

// The cells are the main thread's, but for the renderer's update thread,
// which draws changes that no wait has drawn. Every function here that
// changes something takes this lock; code that reads the cells from that
// thread, or whose changes belong together, holds it as well. It is
// recursive: the functions call each other with it held.
std::recursive_mutex& screen_mutex();
using ScreenLock = std::lock_guard<std::recursive_mutex>;

// The cursor. Rows and columns count from 1; after a character written in
// column 80 the column is pending_wrap_column. Reads take no lock: only the
// main thread changes the cursor.
void set_cursor(int row, int column);
int cursor_row();
int cursor_column();
// The column the cursor shows in: 80 while it waits to wrap.
int visible_cursor_column();

// The attribute that writes and erasures use.
void set_attr(unsigned char attr);
unsigned char current_attr();

// Cells. Writes outside the screen are ignored.
const Cell& cell(int row, int column);
void put_cell(int row, int column, unsigned char ch, unsigned char attr);
// Writes a character and keeps the colour the cell had.
void put_char(int row, int column, unsigned char ch);
void blank_cells(int row, int first_column, int last_column, unsigned char attr);
// Every cell a space in attr.
void clear_cells(unsigned char attr);
// Rows 2 to 24 move up one row; row 24 becomes blank in attr. Row 25 stays.
// The cells only: scroll_window scrolls the terminal as well.
void move_window_up(unsigned char attr);
// Rows top + 1 to bottom move up one row; row bottom becomes blank in attr:
// in the columns left to right alone, the others staying. The cells only,
// every row of them marked changed.
void move_rows_up(int top, int bottom, unsigned char attr, int left = 1, int right = screen_columns);
// Every cell counts as drawn and every row as changed, so that the whole
// screen is drawn again, over what the terminal showed before the run.
void mark_every_cell_drawn();

// The lowest row that shows something the program drew: a cell drawn that
// is no blank, or a blank on a background other than black; 0 when none
// does.
[[nodiscard]] int lowest_shown_row();

// The visible cursor. `plain` is the terminal's own default cursor, shown.
enum class CursorLook { hidden, underline, block, plain };
void set_cursor_look(CursorLook look);
CursorLook cursor_look();

// The cells in their start state: none drawn, colours 7 on 0, the cursor
// given, the plain cursor look, nothing changed.
void reset_cells(int row, int column);

// What changed since the renderer last drew. The renderer reads and resets
// it with the screen lock held.
struct Changes {
  bool rows[screen_rows] = {};  // rows holding a changed cell
  int cells = 0;                // how many cell changes
  bool cleared = false;         // the whole screen was cleared ...
  unsigned char cleared_attr = 0x07;  // ... in this attribute
};
Changes& changes();
// Every row counts as changed.
void change_every_row();

// Called, screen lock held, after every change of a cell; nullptr for none.
// The renderer's update thread learns of changes through it.
void on_cell_change(void (*listener)());

}  // namespace textrt::terminal
