// The renderer: brings a terminal up to the screen of cells, sending only
// the cells that differ from what it sent last, with explicit colours. The
// update thread (update_thread.h) draws what no wait has drawn within 20 ms.
#pragma once

#include <string_view>

#include "textrt/terminal/screen_cells.h"

namespace textrt::terminal {

// Brings the terminal up to date: draws every changed cell, shows the
// cursor as the screen wants it, and writes out everything pending.
void update_terminal();
// Brings the terminal up to date when much waits: many changed cells, many
// bytes, or a while since the last update.
void update_terminal_if_much_pending();

// Rows 2 to 24 move up one row and row 24 becomes blank in attr, on the
// cells and, by the terminal's own scroll, on the terminal.
void scroll_window(unsigned char attr);
// Rows top + 1 to bottom move up one row and row bottom becomes blank in
// attr, in the columns left to right; rows 1 to 24 of the whole width are
// the terminal's own scroll, other rows are drawn again.
void scroll_rows(int top, int bottom, unsigned char attr, int left = 1, int right = screen_columns);

// The console's bell. Counted, and sent to the terminal at once.
void ring_bell();

// The screen in its start state: no cell drawn, colours 7 on 0, the cursor
// given, the plain cursor look, no bell rung; the renderer forgets what it
// sent.
void screen_reset(int row, int column);

// For the terminal unit. start_renderer draws on the terminal fd from now
// on and calls after_update after every update; read_terminal_size takes
// the terminal's size (a terminal that changed size is drawn anew);
// stop_renderer draws no more.
//
// A terminal smaller than 80 x 25 shows, in place of the screen, a notice
// of the size the screen needs and the size it has; the program runs on,
// and once the terminal is large enough the whole screen is drawn again.
void start_renderer(int fd, void (*after_update)());
void read_terminal_size();
// The terminal reported a change of size (SIGWINCH): the notice, or the
// screen, brought up to date at once.
void terminal_size_changed();
// The terminal was given back for a while (the run was stopped): nothing is
// known any more of what it shows, its colours, cursor and scroll region.
void terminal_given_back();
// The whole screen drawn again, cells never written as blanks, on a
// terminal whose contents are lost (or the notice, on one too small).
void draw_whole_screen();
void stop_renderer();
// Whether the renderer draws: false without a terminal, or once the
// terminal went away.
bool renderer_drawing();
// The rows of the terminal drawn on, as it last reported them.
int terminal_rows();
bool scroll_region_set();
// Sends bytes at once, after what waits to be written.
void send_to_terminal(std::string_view bytes);

}  // namespace textrt::terminal
