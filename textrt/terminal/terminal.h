// The terminal the screen is drawn on: its modes for the run, the start-up
// questions and their replies, and its restoration on every way out.
#pragma once

#include <string>

namespace textrt::terminal {

// terminal_open takes the controlling terminal into raw mode, asks where
// its cursor is and whether it speaks the kitty keyboard protocol (pushing
// its disambiguation mode when it does), starts the renderer on it, and
// installs the restoration for fatal signals and process exit.
struct TerminalStart {
  bool opened = false;
  int row = 1;
  int column = 1;
  bool kitty = false;
  std::string typed_ahead;  // input that came with the replies: keys
};
TerminalStart terminal_open();
// Draws what is pending, then gives the terminal back its modes, a visible
// cursor of default shape, default colours and the cursor at the library's
// cursor; pops the kitty keyboard mode. Does nothing the second time.
void terminal_restore() noexcept;
// While a command runs on the library's pseudo-terminal, the terminal sends
// keys as a plain terminal does (the kitty keyboard mode popped), so that
// the command reads them, Ctrl+C among them, as it would anywhere; after the
// command the mode is pushed again. Nothing to do on other terminals.
void terminal_keys_for_command();
void terminal_keys_for_run();
// Whether the screen is drawn on a terminal.
bool terminal_active();
// The terminal's descriptor while it is open, else -1.
int terminal_fd();

// Replies of a terminal to the start-up questions, taken out of bytes.
// Returns true once the device attributes reply (the last one asked) has
// come. What is not a reply stays in bytes, as keys typed ahead.
struct StartReplies {
  int row = 0;  // 0 when no cursor position came
  int column = 0;
  bool kitty = false;
};
bool take_start_replies(std::string& bytes, StartReplies& replies);

}  // namespace textrt::terminal
