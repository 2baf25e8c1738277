// The console as the library's screen and keyboard units see it: the cells
// and their attribute, the cursor, the drawing on the terminal, the keys and
// the keyboard watch, the run's requests, the tones, and a child run with
// our streams or on a pseudo-terminal shown on the screen. One name for each
// operation, each a thin call into the unit of this folder that does it; the
// library's units include this header alone of textrt/terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textrt/codes.h"
#include "textrt/terminal/children/child_run.h"
#include "textrt/terminal/children/pty.h"
#include "textrt/terminal/console_device.h"
#include "textrt/terminal/keys.h"
#include "textrt/terminal/renderer.h"
#include "textrt/terminal/requests.h"
#include "textrt/terminal/screen_cells.h"
#include "textrt/terminal/terminal.h"
#include "textrt/terminal/tones.h"

namespace textrt::console {

// The screen: columns x rows cells; rows 1 to window_rows scroll.
inline constexpr int columns = terminal::screen_columns;
inline constexpr int rows = terminal::screen_rows;
inline constexpr int window_rows = terminal::window_rows;

// Cells (screen_cells.h). Writes outside the screen are ignored.
using Cell = terminal::Cell;
// Holds the screen lock for its life, for reads of the cells that belong
// together (the renderer's thread draws from them).
class Lock {
 public:
  Lock() : held_(terminal::screen_mutex()) {}

 private:
  terminal::ScreenLock held_;
};
inline const Cell& cell(int row, int column) { return terminal::cell(row, column); }
inline void put(int row, int column, unsigned char ch, unsigned char attr) {
  terminal::put_cell(row, column, ch, attr);
}
inline void blank(int row, int first_column, int last_column, unsigned char attr) {
  terminal::blank_cells(row, first_column, last_column, attr);
}
inline void clear(unsigned char attr) { terminal::clear_cells(attr); }
// Scrolls on the cells and on the terminal (renderer.h).
inline void scroll_window(unsigned char attr) { terminal::scroll_window(attr); }
inline void scroll_rows(int top, int bottom, unsigned char attr, int left = 1, int right = columns) {
  terminal::scroll_rows(top, bottom, attr, left, right);
}
// The attribute that writes and erasures use.
inline void set_attr(unsigned char attr) { terminal::set_attr(attr); }
inline unsigned char attr() { return terminal::current_attr(); }

// The cursor: rows and columns from 1, the column past 80 while a write in
// column 80 waits to wrap; and the look of the visible cursor.
inline void set_cursor(int row, int column) { terminal::set_cursor(row, column); }
inline int cursor_row() { return terminal::cursor_row(); }
inline int cursor_column() { return terminal::cursor_column(); }
using CursorLook = terminal::CursorLook;
inline void set_cursor_look(CursorLook look) { terminal::set_cursor_look(look); }

// Drawing (renderer.h): every change drawn now, or only when much waits.
inline void draw() { terminal::update_terminal(); }
inline void draw_if_much_pending() { terminal::update_terminal_if_much_pending(); }
// The screen and the console device in their start state, the cursor given.
inline void reset(int row, int column) {
  terminal::screen_reset(row, column);
  terminal::console_device_reset();
}
// Bytes through the console device onto the cells, as a terminal reads them.
inline void device_write(std::string_view bytes) { terminal::console_device_write(bytes); }

// The terminal (terminal.h).
using Start = terminal::TerminalStart;
inline Start open_terminal() { return terminal::terminal_open(); }
inline void restore_terminal() noexcept { terminal::terminal_restore(); }
inline bool on_terminal() { return terminal::terminal_active(); }
// The terminal's descriptor while it is open, else -1.
inline int terminal_fd() { return terminal::terminal_fd(); }

// Keys (keys.h).
using Key = terminal::Key;
namespace scan = terminal::scan;
constexpr Key char_key(unsigned char code) { return terminal::char_key(code); }
inline terminal::KeyQueue& keys() { return terminal::key_queue(); }
// The keyboard watch on the terminal; typed_ahead is input read before it.
inline void start_watch(std::string_view typed_ahead) { terminal::watch_start(terminal::terminal_fd(), typed_ahead); }
inline void stop_watch() { terminal::watch_stop(); }
inline bool watch_running() { return terminal::watch_running(); }
// While a command runs on the terminal the watch reads nothing and the
// terminal sends keys as a plain one does; then both come back.
inline void lend_keys_to_command() {
  terminal::watch_suspend();
  terminal::terminal_keys_for_command();
}
inline void take_keys_back() {
  terminal::terminal_keys_for_run();
  terminal::watch_resume();
}

// The run's requests (requests.h): break, pause, printer echo.
using Requests = terminal::Requests;
inline Requests& requests() { return terminal::requests(); }
// Whether the run's end or break goes on unwinding; each statement looks.
inline void set_unwinding(bool on) { terminal::RequestFlag(terminal::unwinding_bit).store(on); }

// Tones (tones.h) and the bell (renderer.h).
using WaitCheck = terminal::WaitCheck;
[[nodiscard]] inline Code sound(std::int16_t frequency, float duration, WaitCheck check = nullptr) {
  return terminal::sound_request(frequency, duration, check);
}
inline void wait_for_tones() { terminal::tones_wait_idle(); }
inline void stop_tones() noexcept { terminal::tones_stop(); }
inline void ring_bell() { terminal::ring_bell(); }

// Children (children/). run_child: with our standard streams;
// run_on_terminal: on a pseudo-terminal of pty_rows x pty_columns whose output goes
// to output and whose input comes from input_fd. Status as a shell gives it.
using StartResult = terminal::StartResult;
using Handed = terminal::Handed;
[[nodiscard]] inline StartResult run_child(const std::vector<std::string>& argv, const Handed& handed, int* status) {
  return terminal::run_child(argv, handed, status);
}
[[nodiscard]] inline StartResult run_on_terminal(const std::vector<std::string>& argv, int pty_rows, int pty_columns,
                                                 int input_fd, const std::function<void(std::string_view)>& output,
                                                 const Handed& handed, int* status) {
  return terminal::run_child_on_pty(argv, pty_rows, pty_columns, input_fd, output, handed, status);
}
// Passes a signal to the child being waited for; safe in a signal handler.
inline void pass_signal_to_child(int signal_number) { terminal::pass_signal_to_running_child(signal_number); }

}  // namespace textrt::console
