// The terminal given back on every way out and taken again: a restore text
// prepared for the handler of the fatal signals and for process exit, and
// the thread that answers SIGWINCH, SIGTSTP and SIGCONT.
#pragma once

#include <termios.h>

#include <string>

namespace textrt::terminal {

// The row the shell's next line starts on once the terminal is given back:
// a fresh line below what the program showed, at or below the cursor's row
// (below it when the cursor is not in column 1) and below the lowest row
// that shows something (lowest_shown_row); 26 when that is the last row.
[[nodiscard]] int fresh_line_row();
// What gives the terminal back its defaults, the cursor left at column 1 of
// the fresh line, the terminal scrolled up a row when that lies below its
// last row.
[[nodiscard]] std::string restore_sequence();
// Prepares the restore text for the signal handler. Called after every
// update of the terminal; the text is made again only when something it
// holds has changed.
void publish_restore();
// The restoration for fatal signals and process exit, for the terminal fd
// whose modes were saved; and its removal, the handlers given back.
void install_restoration(int fd, const termios& saved);
void remove_restoration();
// Whether this is the process that installed the restoration (a forked
// child is not, and has no threads of ours).
[[nodiscard]] bool restoration_owner();
// SIGWINCH, SIGTSTP and SIGCONT blocked in the calling thread (and so in
// every thread it starts after), and the thread that takes them.
void block_terminal_signals();
void start_events();
void stop_events() noexcept;

}  // namespace textrt::terminal
