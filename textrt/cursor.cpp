// The cursor's place, and the visible cursor the program shows or hides.
#include "textrt/cursor.h"

#include "textrt/terminal/console.h"
#include "textrt/internal/screen.h"
#include "textrt/internal/cursor.h"

namespace textrt {
namespace {

// The look the program chose: one per process.
console::CursorLook chosen_look = console::CursorLook::hidden;

}  // namespace

Int16 cursor_row() { return static_cast<Int16>(console::cursor_row()); }
Int16 cursor_column() { return static_cast<Int16>(console::cursor_column()); }

void show_cursor(CursorShape shape) {
  detail::begin_screen_operation();
  chosen_look = shape == CursorShape::block ? console::CursorLook::block : console::CursorLook::underline;
  console::set_cursor_look(chosen_look);
  detail::end_operation();
}

void hide_cursor() {
  detail::begin_screen_operation();
  chosen_look = console::CursorLook::hidden;
  console::set_cursor_look(chosen_look);
  detail::end_operation();
}

bool cursor_shown() { return chosen_look != console::CursorLook::hidden; }

namespace detail {

console::CursorLook program_cursor_look() { return chosen_look; }
void cursor_start() { chosen_look = console::CursorLook::hidden; }

}  // namespace detail
}  // namespace textrt
