// The terminal of the run, as the terminal's units share it: the one that
// opens and gives it back (terminal.cpp), the one that answers its signals
// (terminal_signals.cpp).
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

}  // namespace textrt::terminal
