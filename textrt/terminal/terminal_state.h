// The terminal of the run, as the terminal's units share it: the one that
// opens and gives it back (terminal.cpp), the one that answers its signals
// (terminal_signals.cpp); and its modes for the run (terminal_modes.cpp).
#pragma once

#include <termios.h>

namespace textrt::terminal {

struct Terminal {
  bool open = false;   // its modes are ours until terminal_restore
  int fd = -1;
  termios saved{};     // its modes to give back: before the run, or as a stop left them
  termios raw{};       // its modes for the run
  bool kitty_spoken = false;  // it answered the kitty keyboard protocol's query
  bool kitty = false;  // the kitty disambiguation mode is pushed
  bool kitty_before_stop = false;  // it was pushed when the run was stopped
};
extern Terminal current_terminal;

// Raw mode: no echo, no line editing, no signals from keys, no flow
// control, no CR/LF translation, eight-bit bytes one at a time.
[[nodiscard]] termios raw_modes(const termios& saved);
// Saves the modes of fd into saved and sets raw mode; false when either fails.
[[nodiscard]] bool enter_raw_mode(int fd, termios& saved);
[[nodiscard]] bool same_modes(const termios& a, const termios& b);

}  // namespace textrt::terminal
