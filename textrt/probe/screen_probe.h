// Test hooks of the screen and keyboard: the screen in memory, scripted keys
// and redirected streams, without a terminal. Built as the library textrt_probe,
// which only the tests link; it plugs into the library's hook points
// (detail::screen_start_in_memory and detail::KeyScript).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "textrt/terminal/keys.h"
#include "textrt/terminal/screen_cells.h"

namespace textrt::probe {

struct Setup {
  // The console flags the library works with.
  bool stdin_console = true;
  bool stdout_console = true;
  // The cursor the run starts at, as the terminal would report it.
  int start_row = 1;
  int start_column = 1;
  // Read when standard input is not the console, written when standard
  // output is not the console.
  int input_fd = 0;
  int output_fd = 1;
  // Redirected standard output as the DOS byte stream (code page 437 bytes
  // as they are), or as a stream of UTF-8, a log.
  bool dos_stream = true;
};

// Puts the screen, the keyboard, the streams and the request flags in their
// start state: in memory only, no terminal, no key waiting, no bell rung.
// Keys then come only from type() and press().
void reset(const Setup& setup = {});

[[nodiscard]] unsigned char cell_char(int row, int column);
[[nodiscard]] unsigned char cell_attr(int row, int column);
// The 80 character bytes of a row.
[[nodiscard]] std::string row_text(int row);
[[nodiscard]] int cursor_row();
[[nodiscard]] int cursor_column();  // 81 in the pending-wrap column
[[nodiscard]] bool pending_wrap();
[[nodiscard]] terminal::CursorLook visible_cursor();
[[nodiscard]] std::uint64_t bells();
[[nodiscard]] bool key_line_shown();

// Scripted keys. Each call adds one batch: the keys of a batch are typed at
// once, so they are all waiting together. A batch becomes available when
// the library looks for a key and the previous one is used up. When
// input_line waits and no batch is left, it raises code 62 (as at the end of
// redirected input), so that a test never hangs.
void type(std::string_view characters);
void type(std::initializer_list<terminal::Key> keys);
void press(terminal::Key key);
// Keys of all batches not yet taken by the library.
[[nodiscard]] std::size_t keys_left();

}  // namespace textrt::probe
