// The screen's cells themselves: drawn, read, cleared, saved and restored.
#include "textrt/cells.h"

#include "textrt/terminal/console.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/screen.h"

namespace textrt {
namespace {

// Draws and reads cells at places counted from 1, and converts between the console's packed
// attribute byte and separate colours. Functions that change the screen work between
// begin_screen_operation and end_operation, while those that read cells hold a console::Lock. A
// place off the screen fails with illegal_function_call. A block from save_cells can go back
// through restore_cells, which checks its shape again before drawing.
constexpr int W = console::columns;
constexpr int H = console::rows;

void check_place(Int16 row, Int16 column) {
  if (row < 1 || row > H || column < 1 || column > W) detail::fail(Code::illegal_function_call);
}

ScreenCell screen_cell(const console::Cell& c) {
  // Blink is bit 7 of the attribute and travels as 16 added to the foreground: 0x9E becomes
  // foreground 30 (14 + 16) on background 1.
  const int blink = (c.attr & 0x80) != 0 ? 16 : 0;
  return ScreenCell{.code = c.ch,
                    .foreground = static_cast<Int16>((c.attr & 0x0F) + blink),
                    .background = static_cast<Int16>((c.attr >> 4) & 0x07)};
}

unsigned char attribute_of(const ScreenCell& c) {
  // The reverse of screen_cell: foreground 30 on background 1 packs to 0x9E again. Background bits
  // above the lowest three are dropped.
  return static_cast<unsigned char>(((c.background & 0x07) << 4) | (c.foreground & 0x0F) |
                                    (c.foreground >= 16 ? 0x80 : 0));
}

}  // namespace

ScreenCell read_cell(Int16 row, Int16 column, Place where) {
  detail::CallPlace place(where);
  check_place(row, column);
  console::Lock lock;
  return screen_cell(console::cell(row, column));
}

void draw_char(Int16 row, Int16 column, Int16 code, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  check_place(row, column);
  if (code < 0 || code > 255) detail::fail(Code::illegal_function_call);
  console::put(row, column, static_cast<unsigned char>(code), console::attr());
  detail::end_operation();
}

void draw_text(Int16 row, Int16 column, const Text& text, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  check_place(row, column);
  int at = column;
  // Text running past the last column is cut off, not wrapped to the next row.
  for (std::size_t i = 0; i < text.size() && at <= W; ++i, ++at) {
    console::put(row, at, text.byte(i), console::attr());
  }
  detail::end_operation();
}

void clear_to_line_end(Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  const int column = console::cursor_column();
  if (column <= W) console::blank(console::cursor_row(), column, W, console::attr());
  detail::end_operation();
}

CellBlock save_cells(Int16 top, Int16 left, Int16 bottom, Int16 right, Place where) {
  detail::CallPlace place(where);
  check_place(top, left);
  check_place(bottom, right);
  if (top > bottom || left > right) detail::fail(Code::illegal_function_call);
  // Both corners belong to the block, hence the + 1: rows 2 to 4 make 3 rows.
  CellBlock block{.top = top,
                  .left = left,
                  .rows = static_cast<Int16>(bottom - top + 1),
                  .columns = static_cast<Int16>(right - left + 1),
                  .cells = {}};
  block.cells.reserve(static_cast<std::size_t>(block.rows * block.columns));
  // Held across both loops, so the whole block is copied under one lock.
  console::Lock lock;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) block.cells.push_back(screen_cell(console::cell(row, column)));
  }
  return block;
}

void restore_cells(const CellBlock& block, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  // The signs are tested before the product, since -2 rows by -3 columns would otherwise match a
  // block of 6 cells.
  if (block.rows < 0 || block.columns < 0 ||
      block.cells.size() != static_cast<std::size_t>(block.rows * block.columns)) {
    detail::fail(Code::illegal_function_call);
  }
  // An empty block has no last cell to check; it passes with whatever corner it names and draws
  // nothing.
  if (block.rows > 0 && block.columns > 0) {
    check_place(block.top, block.left);
    check_place(static_cast<Int16>(block.top + block.rows - 1), static_cast<Int16>(block.left + block.columns - 1));
  }
  std::size_t i = 0;
  for (int row = 0; row < block.rows; ++row) {
    for (int column = 0; column < block.columns; ++column, ++i) {
      const ScreenCell& c = block.cells[i];
      // Only the low byte of a code is drawn, so 321 draws as 65, where draw_char would fail.
      console::put(block.top + row, block.left + column, static_cast<unsigned char>(c.code & 0xFF),
                         attribute_of(c));
    }
  }
  detail::end_operation();
}

}  // namespace textrt
