// The text window: the rectangle that printing flows in and scrolls.
#include "textrt/text_window.h"

#include "textrt/terminal/console.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/screen.h"
#include "textrt/internal/text_window.h"

namespace textrt {
namespace {

// The window's rows and columns: one window per process.
struct Window {
  // Rows and columns count from 1 and all four edges are inclusive. These defaults span the whole
  // console, so assigning Window{} is a full reset.
  int top = 1;
  int bottom = console::window_rows;
  int left = 1;
  int right = console::columns;
};
Window window;

}  // namespace

// Keeps the full width by passing columns 1 to console::columns, and hands on where so the
// caller's place is kept.
void set_text_window(Int16 top, Int16 bottom, Place where) {
  set_text_window(top, 1, bottom, console::columns, where);
}

void set_text_window(Int16 top, Int16 left, Int16 bottom, Int16 right, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  // Equal edges pass: top 5 with bottom 5 is a one-row window. The checks must precede the
  // assignment, as other functions use the stored edges unchecked.
  if (top < 1 || bottom > console::window_rows || top > bottom) detail::fail(Code::illegal_function_call);
  if (left < 1 || right > console::columns || left > right) detail::fail(Code::illegal_function_call);
  window = Window{.top = top, .bottom = bottom, .left = left, .right = right};
  console::set_cursor(top, left);
}

// Unlike set_text_window, this leaves the cursor alone.
void reset_text_window() { window = Window{}; }

Int16 text_window_top() { return static_cast<Int16>(window.top); }
Int16 text_window_bottom() { return static_cast<Int16>(window.bottom); }
Int16 text_window_left() { return static_cast<Int16>(window.left); }
Int16 text_window_right() { return static_cast<Int16>(window.right); }

void clear_text_window(Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  // Both ends count: top 3 and bottom 5 blank rows 3, 4 and 5, using the attribute current at the
  // time.
  for (int row = window.top; row <= window.bottom; ++row) {
    console::blank(row, window.left, window.right, console::attr());
  }
  console::set_cursor(window.top, window.left);
  detail::end_operation();
}

namespace detail {

int window_top() { return window.top; }
int window_bottom() { return window.bottom; }
int window_left() { return window.left; }
int window_right() { return window.right; }
// Has the same effect as reset_text_window.
void text_window_start() { window = Window{}; }

}  // namespace detail
}  // namespace textrt
