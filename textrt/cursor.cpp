// The cursor's place, and the visible cursor the program shows or hides.
#include "textrt/cursor.h"

#include "textrt/terminal/screen_cells.h"
#include "textrt/internal/screen.h"
#include "textrt/internal/cursor.h"

namespace textrt {
namespace {

// The look the program chose: one per process.
terminal::CursorLook chosen_look = terminal::CursorLook::hidden;

}  // namespace

Int16 cursor_row() { return static_cast<Int16>(terminal::cursor_row()); }
Int16 cursor_column() { return static_cast<Int16>(terminal::cursor_column()); }

void show_cursor(CursorShape shape) {
  detail::begin_screen_operation();
  chosen_look = shape == CursorShape::block ? terminal::CursorLook::block : terminal::CursorLook::underline;
  terminal::set_cursor_look(chosen_look);
  detail::end_operation();
}

void hide_cursor() {
  detail::begin_screen_operation();
  chosen_look = terminal::CursorLook::hidden;
  terminal::set_cursor_look(chosen_look);
  detail::end_operation();
}

bool cursor_shown() { return chosen_look != terminal::CursorLook::hidden; }

namespace detail {

terminal::CursorLook program_cursor_look() { return chosen_look; }
void cursor_start() { chosen_look = terminal::CursorLook::hidden; }

}  // namespace detail
}  // namespace textrt
