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

}  // namespace detail
}  // namespace textrt
