// The text window: the rows that printing scrolls.
#include "textrt/text_window.h"

#include "textrt/terminal/screen_cells.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/screen.h"
#include "textrt/internal/screen_look.h"

namespace textrt {
namespace {

// The window's rows: one window per process.
struct Window {
  int top = 1;
  int bottom = terminal::window_rows;
};
Window window;

}  // namespace

void set_text_window(Int16 top, Int16 bottom, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  if (top < 1 || bottom > terminal::window_rows || top > bottom) detail::fail(Code::illegal_function_call);
  window = Window{.top = top, .bottom = bottom};
  terminal::set_cursor(top, 1);
}

void reset_text_window() { window = Window{}; }

Int16 text_window_top() { return static_cast<Int16>(window.top); }
Int16 text_window_bottom() { return static_cast<Int16>(window.bottom); }

void clear_text_window(Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  for (int row = window.top; row <= window.bottom; ++row) {
    terminal::blank_cells(row, 1, terminal::screen_columns, terminal::current_attr());
  }
  terminal::set_cursor(window.top, 1);
  detail::end_operation();
}

namespace detail {

int window_top() { return window.top; }
int window_bottom() { return window.bottom; }
void text_window_start() { window = Window{}; }

}  // namespace detail
}  // namespace textrt
