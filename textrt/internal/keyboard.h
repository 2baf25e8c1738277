// What the keyboard unit offers the other units of the library: where keys
// come from (the keyboard watch, redirected standard input, or the test
// hooks' script), the keys of the line editor, the key wait of the end of a
// run, and the keyboard around a command.
#pragma once

#include <chrono>
#include <string_view>

#include "textrt/terminal/console.h"
#include "textrt/text.h"

namespace textrt::detail {

// The hook point of the test hooks' scripted keys. While a script is given,
// keys come from it in batches typed at once instead of from the keyboard
// watch, and a wait for a key the script does not hold ends at once (in
// input_line with code 62, as at the end of redirected input), so that a
// test never hangs.
struct KeyScript {
  // Puts the next batch into the key queue; false when no batch is left.
  bool (*type_next_batch)();
  // Whether a batch is left.
  bool (*batches_left)();
};

struct KeyboardSetup {
  bool stdin_console = false;
  int input_fd = 0;  // read when standard input is not the console
  const KeyScript* script = nullptr;
};
// Start of the keyboard: no key waiting, nothing read ahead, no watch.
void keyboard_start(const KeyboardSetup& setup);
// The keyboard watch on the terminal; typed_ahead is input that came before.
void keyboard_watch_start(std::string_view typed_ahead);
// The watch removed at the end of the run.
void keyboard_watch_stop();

// Whether standard input is the console, fixed at the start of the run.
[[nodiscard]] bool stdin_is_console();

// A key as a text: its code, or a 0 and its scan code for an extended key.
[[nodiscard]] Text key_text(console::Key key);

// The next key for input_line; waits, honouring the break request and the
// pause. Redirected input gives keys by code; its end raises code 62.
[[nodiscard]] console::Key next_key();
// The next key for the field editor, as next_key gives it, waiting at most
// the time given: false when none came in time. With the test hooks' script
// used up it waits the time and gives none.
[[nodiscard]] bool next_key_within(std::chrono::milliseconds time, console::Key& key);
// input_line ended its line at a carriage return: on redirected input, a
// line feed right after it belongs to that line end (CR LF ends one line)
// and is dropped by the next read.
void line_end_was_return();
// A key that is already waiting, left in place; and taking it.
[[nodiscard]] bool peek_key(console::Key& key);
void drop_peeked_key();

// The key wait of the end of a run.
void discard_typed_keys();
void wait_for_key_at_end();

// The keyboard watch removed while a command runs, and put back after it;
// meanwhile the terminal sends keys as a plain terminal does (no kitty mode).
// While suspended, nothing reads the terminal; terminal_input_fd() is the
// descriptor run_command forwards from (-1 when there is no terminal).
void keyboard_suspend();
void keyboard_resume();
[[nodiscard]] int terminal_input_fd();

}  // namespace textrt::detail
