/*
 * Keeps the screen in memory as cells with a cursor, a colour and a cursor look, and records which
 * rows a drawer must send again. Writers change the model and mark rows in the shared change
 * record; the renderer reads that record through changes() and clears the marks as it draws. Both
 * sides work under one recursive mutex, so locked functions can call each other. Rows and columns
 * count from 1, the arrays from 0.
 */
#include "textrt/terminal/screen_cells.h"

#include <algorithm>
#include <iterator>

#include "textrt/system/cp437.h"

namespace textrt::terminal {
namespace {

struct Screen {
  Cell cells[screen_rows][screen_columns]{};
  int row = 1;
  int column = 1;
  unsigned char attr = 0x07;
  CursorLook look = CursorLook::plain;
};

Screen model;
Changes changed;
void (*change_listener)() = nullptr;

bool inside(int row, int column) {
  return row >= 1 && row <= screen_rows && column >= 1 && column <= screen_columns;
}

// Counts writes, not distinct cells: one cell written twice adds 2. The listener runs on the
// writing thread with the screen mutex held.
void touch(int row, int cells) {
  changed.rows[row - 1] = true;
  changed.cells += cells;
  if (change_listener != nullptr) change_listener();
}

}  // namespace

std::recursive_mutex& screen_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Stored unchecked, and without marking a row or calling the listener; the next update places the
// cursor.
void set_cursor(int row, int column) {
  ScreenLock lock(screen_mutex());
  model.row = row;
  model.column = column;
}
int cursor_row() { return model.row; }
int cursor_column() { return model.column; }
// A cursor past the last column, say 81 of 80, is shown on column 80.
int visible_cursor_column() { return std::min(model.column, screen_columns); }

void set_attr(unsigned char attr) {
  ScreenLock lock(screen_mutex());
  model.attr = attr;
}
unsigned char current_attr() { return model.attr; }

// Unchecked, unlike put_cell: the position must be on the screen.
const Cell& cell(int row, int column) { return model.cells[row - 1][column - 1]; }

void put_cell(int row, int column, unsigned char ch, unsigned char attr) {
  ScreenLock lock(screen_mutex());
  if (!inside(row, column)) return;
  model.cells[row - 1][column - 1] = Cell{.ch = ch, .attr = attr, .drawn = true};
  touch(row, 1);
}

// The cell keeps the colours it had.
void put_char(int row, int column, unsigned char ch) {
  ScreenLock lock(screen_mutex());
  if (!inside(row, column)) return;
  Cell& c = model.cells[row - 1][column - 1];
  c.ch = ch;
  c.drawn = true;
  touch(row, 1);
}

// Columns off the screen are skipped by put_cell, and a first column beyond the last writes
// nothing.
void blank_cells(int row, int first_column, int last_column, unsigned char attr) {
  ScreenLock lock(screen_mutex());
  for (int column = first_column; column <= last_column; ++column) put_cell(row, column, ' ', attr);
}

void clear_cells(unsigned char attr) {
  ScreenLock lock(screen_mutex());
  for (auto& row : model.cells) std::fill(std::begin(row), std::end(row), Cell{.ch = ' ', .attr = attr, .drawn = true});
  std::fill(std::begin(changed.rows), std::end(changed.rows), true);
  changed.cells += screen_rows * screen_columns;
  if (change_listener != nullptr) change_listener();
  // Makes the renderer clear the terminal in cleared_attr before it draws the marked rows. Of two
  // clears before a draw, the later colour counts.
  changed.cleared = true;
  changed.cleared_attr = attr;
}

// Only the bottom row is marked, because scroll_window has the terminal move the others itself.
// Earlier changes must be drawn before this call: their marks keep the old row numbers while the
// cells move up.
void move_window_up(unsigned char attr) {
  ScreenLock lock(screen_mutex());
  for (int row = 1; row < window_rows; ++row) {
    std::copy(std::begin(model.cells[row]), std::end(model.cells[row]), std::begin(model.cells[row - 1]));
  }
  Cell (&bottom)[screen_columns] = model.cells[window_rows - 1];
  std::fill(std::begin(bottom), std::end(bottom), Cell{.ch = ' ', .attr = attr, .drawn = true});
  touch(window_rows, screen_columns);
}

void move_rows_up(int top, int bottom, unsigned char attr, int left, int right) {
  ScreenLock lock(screen_mutex());
  const int width = right - left + 1;
  // Goes from the top down, so each row is copied before it is overwritten. With top 5 and bottom
  // 7, row 5 takes 6, row 6 takes 7, and 7 becomes blank. The bounds are not checked.
  for (int row = top; row < bottom; ++row) {
    const Cell* from = model.cells[row] + (left - 1);
    std::copy(from, from + width, model.cells[row - 1] + (left - 1));
    touch(row, width);
  }
  Cell* last = model.cells[bottom - 1] + (left - 1);
  std::fill(last, last + width, Cell{.ch = ' ', .attr = attr, .drawn = true});
  touch(bottom, width);
}

void mark_every_cell_drawn() {
  ScreenLock lock(screen_mutex());
  for (auto& row : model.cells) {
    for (Cell& c : row) c.drawn = true;
  }
  change_every_row();
}

void set_cursor_look(CursorLook look) {
  ScreenLock lock(screen_mutex());
  model.look = look;
}
CursorLook cursor_look() { return model.look; }

void reset_cells(int row, int column) {
  ScreenLock lock(screen_mutex());
  // Colour and cursor look return to their defaults, and undrawn changes are dropped; the listener
  // stays registered.
  model = Screen{.row = row, .column = column};
  changed = Changes{};
}

// A live reference, given without locking: hold screen_mutex while using it.
Changes& changes() { return changed; }

// Neither raises the cell count nor calls the listener, so the caller has to see to the drawing.
void change_every_row() { std::fill(std::begin(changed.rows), std::end(changed.rows), true); }

void on_cell_change(void (*listener)()) {
  ScreenLock lock(screen_mutex());
  change_listener = listener;
}

int lowest_shown_row() {
  ScreenLock lock(screen_mutex());
  for (int row = screen_rows; row >= 1; --row) {
    for (const Cell& c : model.cells[row - 1]) {
      // A blank still shows if its background is not 0: attr 0x17 gives 0x10 under the mask, 0x07
      // gives 0.
      if (c.drawn && (!system::draws_blank(c.ch) || (c.attr & 0x70) != 0)) return row;
    }
  }
  return 0;
}

}  // namespace textrt::terminal
