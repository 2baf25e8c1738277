// The 80 x 25 text screen, the keyboard and the tones.
#pragma once

#include <optional>
#include <source_location>
#include <string_view>

#include "textrt/text.h"

namespace textrt {

using ScreenColor = Int16;

void clear_screen(Place where = Place::current());
void set_color(std::optional<Int16> foreground = std::nullopt,
               std::optional<Int16> background = std::nullopt, Place where = Place::current());
void locate(std::optional<Int16> row = std::nullopt, std::optional<Int16> column = std::nullopt,
            Place where = Place::current());
void print_text(const Text& text, Place where = Place::current());
void print_line(const Text& text, Place where = Place::current());
void print_number(Int16 number, Place where = Place::current());
Text poll_key(Place where = Place::current());
Text input_line(const Text& prompt, Place where = Place::current());
void beep(Place where = Place::current());
void sound(Int16 frequency, float duration, Place where = Place::current());

namespace detail {

// Start of the run: console flags, the terminal, the keyboard watch.
void screen_start();
// End of the run: the keyboard watch removed, the terminal given back its
// modes and a visible cursor. Safe to call more than once.
void screen_finish();

// Whether standard input and standard output are the console, fixed at the
// start of the run.
bool stdin_is_console();
bool stdout_is_console();

// Writes bytes through standard output: into the screen through the console
// device when standard output is the terminal, to the stream otherwise.
void standard_output(std::string_view bytes);

// The key wait of the end of a run.
void discard_typed_keys();
void wait_for_any_key();

// For run_command. True when the screen is drawn on a terminal.
bool screen_on_terminal();
// The console device: the PC's teletype output at the library's cursor
// (CR, LF with scrolling, BS, BEL, TAB, glyphs; a cell written keeps its
// colour; escape sequences honoured for cursor moves and erasing). Always
// acts on the screen, whatever standard output is.
void console_write(std::string_view bytes);
// The keyboard watch removed while a command runs, and put back after it.
// While suspended, nothing reads the terminal; terminal_input_fd() is the
// descriptor run_command forwards from (-1 when there is no terminal).
void keyboard_suspend();
void keyboard_resume();
int terminal_input_fd();
// Shows the hardware cursor at the library's cursor (before a command) and
// hides it again (after). Renders everything pending first.
void show_cursor_for_command();
void hide_cursor_after_command();
// The library's cursor after a command: a line end when it stands on row 25.
void cursor_after_command();

}  // namespace detail
}  // namespace textrt
