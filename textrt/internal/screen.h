// What the screen unit offers the other units of the library: the start and
// the end of the screen, standard output, the writing the line editor shares
// with the print operations, and the screen around a command.
#pragma once

#include <cstddef>
#include <string_view>

#include "textrt/internal/keyboard.h"

namespace textrt::detail {

// Start of the run: console flags, the terminal, the keyboard watch.
void screen_start();
// End of the run: the keyboard watch removed, the terminal given back its
// modes and a visible cursor. Safe to call more than once.
void screen_finish();

// The hook point of the test hooks: a start without a terminal, the screen
// in memory only, the console flags and streams given, and keys from the
// script when one is given. Closes a printer left open by an earlier start.
struct MemoryScreenSetup {
  bool stdin_console = true;
  bool stdout_console = true;
  // The cursor the run starts at, as the terminal would report it.
  int start_row = 1;
  int start_column = 1;
  // Read when standard input is not the console, written when standard
  // output is not the console.
  int input_fd = 0;
  int output_fd = 1;
  const KeyScript* script = nullptr;
  // Whether redirected standard output is the DOS byte stream (code page
  // 437 bytes as they are) rather than a stream of UTF-8.
  bool dos_stream = true;
};
void screen_start_in_memory(const MemoryScreenSetup& setup);

// Whether standard output is the console, fixed at the start of the run.
[[nodiscard]] bool stdout_is_console();

// Writes bytes through standard output: into the screen through the console
// device when standard output is the terminal, to the stream otherwise.
void standard_output(std::string_view bytes);

// Whether standard output is a stream of UTF-8: a Linux file or pipe,
// neither the screen nor the DOS byte stream (textrt/system/stream_text.h).
[[nodiscard]] bool stream_takes_utf8();
// The print rule's first step for an item of that many columns: a line end
// when it does not fit in the rest of the row, unless the print position is
// in the row's first column.
void start_printed_item(std::size_t columns);
// A glyph on a stream of UTF-8: its UTF-8, one column, after a line end
// when the position is past column 80; its code page 437 byte to the
// printer when the echo is on.
void stream_glyph(std::string_view utf8, unsigned char code_page);

// Everything written so far reaches its stream, the printer and the
// terminal; done before every wait.
void flush_all();

// The first screen operation of the run hides the visible cursor and, when
// the run started on row 25, scrolls the window up one row.
void begin_screen_operation();
// The end of a print operation: streams and printer written, the terminal
// when much waits.
void end_operation();

// Writes one character as the print operations do: on the screen at the
// cursor, or on the redirected standard output (see screen.cpp).
void write_char(unsigned char c);
// A glyph at the print position, first a line end when the position is past
// column 80; echoed to the printer when the echo is on.
void rule_glyph(unsigned char c);
// A line end at the print position (CR LF on a stream), echoed to the printer.
void rule_line_end();
// A line end on the screen: the next row, or the window scrolled on row 24
// or 25.
void screen_line_end();

// The function-key line on row 25: switched on (saving what it covers) or off
// (giving it back).
void toggle_key_line();
[[nodiscard]] bool key_line_shown();

// For run_command. True when the screen is drawn on a terminal.
[[nodiscard]] bool screen_on_terminal();
// The console device: the PC's teletype output at the library's cursor
// (CR, LF with scrolling, BS, BEL, TAB, glyphs; a cell written keeps its
// colour; escape sequences honoured for cursor moves and erasing). Always
// acts on the screen, whatever standard output is.
void console_write(std::string_view bytes);
// Shows the hardware cursor at the library's cursor (before a command) and
// hides it again (after). Renders everything pending first.
void show_cursor_for_command();
void hide_cursor_after_command();
// The library's cursor after a command: a line end when it stands on row 25.
void cursor_after_command();

}  // namespace textrt::detail
