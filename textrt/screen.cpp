#include "textrt/screen.h"

#include <unistd.h>

#include <string>

#include "textrt/terminal/console.h"
#include "textrt/system/cp437.h"
#include "textrt/system/stream_text.h"
#include "textrt/system/utf8.h"
#include "textrt/system/write_all.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/keyboard.h"
#include "textrt/internal/printer_copy.h"
#include "textrt/internal/screen.h"
#include "textrt/internal/cursor.h"
#include "textrt/internal/text_window.h"
#include "textrt/run.h"

namespace textrt {
namespace {

constexpr int W = console::columns;
constexpr int H = console::rows;
constexpr int window = console::window_rows;

// The screen writer's state: one per process.
struct ScreenState {
  bool stdout_console = false;
  int output_fd = 1;
  Int16 foreground = 7;
  Int16 background = 0;
  bool started = false;  // the first screen operation has been done
  bool start_scroll = false;
  // Redirected standard output: the column a text is printed at (so that a
  // text that does not fit in the rest of the row starts on a new row), and
  // bytes not yet written.
  int stream_column = 1;
  std::string stream_out;
  // Whether the stream is the DOS byte stream (code page 437 bytes as they
  // are) rather than a stream of UTF-8, a log a person or a script reads.
  bool dos_stream = true;
  // The function-key line on row 25, and what it covers.
  bool key_line = false;
  console::Cell under_key_line[W];
};
ScreenState screen_state;

unsigned char attribute_of(Int16 foreground, Int16 background) {
  return static_cast<unsigned char>(((background % 8) << 4) | (foreground % 16) | (foreground >= 16 ? 0x80 : 0));
}

// ---------------------------------------------------------------------------
// Output that waits in buffers

void flush_stream() {
  if (screen_state.stream_out.empty()) return;
  // Output no one reads any more is lost; the run goes on to its end.
  (void)system::write_all(screen_state.output_fd, screen_state.stream_out);
  screen_state.stream_out.clear();
}

// ---------------------------------------------------------------------------
// The screen

void draw_key_line() {
  for (int key = 0; key < 10; ++key) {
    const int column = key * 8 + 1;
    console::put(H, column, static_cast<unsigned char>('0' + (key + 1) % 10), 0x07);
    for (int i = 1; i <= 6; ++i) console::put(H, column + i, ' ', 0x70);
    console::put(H, column + 7, ' ', 0x07);
  }
}

void clear_whole_screen() {
  console::clear(console::attr());
  if (screen_state.key_line) {
    for (int column = 1; column <= W; ++column) screen_state.under_key_line[column - 1] = console::cell(H, column);
    draw_key_line();
  }
  console::set_cursor(1, 1);
}

void cursor_right() {
  const int row = console::cursor_row();
  const int column = console::cursor_column();
  if (column < W) {
    console::set_cursor(row, column + 1);
  } else if (row < window) {
    console::set_cursor(row + 1, 1);
  }
}

void cursor_left() {
  const int row = console::cursor_row();
  const int column = console::cursor_column();
  if (column > 1) {
    console::set_cursor(row, column - 1);
  } else if (row > 1 && row < H) {
    console::set_cursor(row - 1, W);
  }
}

void cursor_up() {
  const int row = console::cursor_row();
  if (row > 1 && row < H) console::set_cursor(row - 1, console::cursor_column());
}

void cursor_down() {
  const int row = console::cursor_row();
  if (row < window) console::set_cursor(row + 1, console::cursor_column());
}

// ---------------------------------------------------------------------------
// Writing characters, on the screen or on redirected standard output
//
// Every character the print operations write goes one way: BEL (7) rings the
// bell as beep does, TAB (9) writes spaces up to the next multiple of 8, LF
// (10) and CR (13) end the line; on the screen VT (11) homes the cursor, FF
// (12) clears the screen, and 28 to 31 move the cursor right, left, up and
// down, while on a stream they are written as they are; every other byte is
// a glyph, written at the cursor in the current colours after a line end
// when the cursor stands past the text window's last column (80 unless the
// program narrowed it). A line end on the window's last row or below
// scrolls the window, and goes to its first column.

bool to_stream() { return !screen_state.stdout_console; }

int rule_column() { return to_stream() ? screen_state.stream_column : console::cursor_column(); }

// The first and last column a printed row has: the text window's on the
// screen, all 80 on a stream.
int row_start() { return to_stream() ? 1 : detail::window_left(); }
int row_end() { return to_stream() ? W : detail::window_right(); }

void bell_as_beep() {
  detail::flush_all();
  console::wait_for_tones();
  detail::standard_output("\a");
}

void print_rule(std::string_view text) {
  detail::start_printed_item(text.size());
  for (char c : text) detail::write_char(static_cast<unsigned char>(c));
}

// A glyph of code page 437 text as the stream takes it.
void append_to_stream(unsigned char c) {
  if (screen_state.dos_stream || c < 0x80) {
    screen_state.stream_out += static_cast<char>(c);
  } else {
    system::append_utf8(system::text_code_point(c), screen_state.stream_out);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The operations

void clear_screen(Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  clear_whole_screen();
  detail::end_operation();
}

void set_color(std::optional<Int16> foreground, std::optional<Int16> background, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  if (!foreground && !background) detail::fail(Code::illegal_function_call);
  if (foreground && (*foreground < 0 || *foreground > 31)) detail::fail(Code::illegal_function_call);
  if (background && (*background < 0 || *background > 15)) detail::fail(Code::illegal_function_call);
  if (foreground) screen_state.foreground = *foreground;
  if (background) screen_state.background = *background;
  console::set_attr(attribute_of(screen_state.foreground, screen_state.background));
}

void set_attribute(Int16 attribute, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  if (attribute < 0 || attribute > 255) detail::fail(Code::illegal_function_call);
  screen_state.foreground = static_cast<Int16>((attribute & 0x0F) + ((attribute & 0x80) != 0 ? 16 : 0));
  screen_state.background = static_cast<Int16>((attribute >> 4) & 0x07);
  console::set_attr(static_cast<unsigned char>(attribute));
}

Int16 current_attribute() { return console::attr(); }

void locate(std::optional<Int16> row, std::optional<Int16> column, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  if (row && (*row < 1 || *row > H || (*row == H && screen_state.key_line))) {
    detail::fail(Code::illegal_function_call);
  }
  if (column && (*column < 1 || *column > W)) detail::fail(Code::illegal_function_call);
  console::set_cursor(row ? *row : console::cursor_row(), column ? *column : console::cursor_column());
}

void print_text(const Text& text, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  print_rule(text.view());
  detail::end_operation();
}

void print_line(const Text& text, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  print_rule(text.view());
  detail::rule_line_end();
  detail::end_operation();
}

void print_number(Int16 number, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  const int value = number;
  std::string s = value < 0 ? "-" : " ";
  s += std::to_string(value < 0 ? -value : value);
  s += ' ';
  print_rule(s);
  detail::end_operation();
}

void beep(Place where) {
  detail::CallPlace place(where);
  detail::flush_all();
  console::wait_for_tones();
  detail::standard_output("\a");
}

void sound(Int16 frequency, float duration, Place where) {
  detail::CallPlace place(where);
  detail::flush_all();
  // A wait for the tone before honours a break: statement_check ends it.
  if (console::sound(frequency, duration, statement_check) != Code::none) {
    detail::fail(Code::illegal_function_call);
  }
}

namespace detail {

void screen_start() {
  close_printer();
  screen_state = ScreenState{};
  screen_state.stdout_console = ::isatty(1) == 1;
  screen_state.dos_stream = system::stream_text_of(1) == system::StreamText::dos;
  cursor_start();
  text_window_start();
  keyboard_start(KeyboardSetup{.stdin_console = ::isatty(0) == 1, .input_fd = 0, .script = nullptr});
  const console::Start start = console::open_terminal();
  console::reset(start.row, start.column);
  screen_state.start_scroll = start.row == H;
  if (start.opened) keyboard_watch_start(start.typed_ahead);
}

void screen_start_in_memory(const MemoryScreenSetup& setup) {
  close_printer();
  screen_state = ScreenState{};
  screen_state.stdout_console = setup.stdout_console;
  screen_state.output_fd = setup.output_fd;
  screen_state.dos_stream = setup.dos_stream;
  cursor_start();
  text_window_start();
  keyboard_start(
      KeyboardSetup{.stdin_console = setup.stdin_console, .input_fd = setup.input_fd, .script = setup.script});
  console::reset(setup.start_row, setup.start_column);
  screen_state.start_scroll = setup.start_row == H;
}

void screen_finish() {
  flush_stream();
  try {
    flush_printer();
  } catch (const Failure&) {
    // The run is over; what the printer did not take is lost.
  }
  close_printer();
  keyboard_watch_stop();
  console::restore_terminal();
}

bool stdout_is_console() { return screen_state.stdout_console; }

void standard_output(std::string_view bytes) {
  flush_stream();
  if (screen_state.stdout_console) {
    console_write(bytes);
    return;
  }
  // Output no one reads any more is lost; the run goes on to its end.
  if (screen_state.dos_stream) {
    (void)system::write_all(screen_state.output_fd, bytes);
    return;
  }
  (void)system::write_all(screen_state.output_fd, system::utf8_of_code_page(bytes));
}

bool stream_takes_utf8() { return to_stream() && !screen_state.dos_stream; }

void start_printed_item(std::size_t columns) {
  const int column = rule_column();
  const int room = row_end() - column + 1;
  if (columns > static_cast<std::size_t>(room) && column != row_start()) rule_line_end();
}

void stream_glyph(std::string_view utf8, unsigned char code_page) {
  if (rule_column() > row_end()) rule_line_end();
  screen_state.stream_out += utf8;
  ++screen_state.stream_column;
  echo_printer(std::string_view(reinterpret_cast<const char*>(&code_page), 1));
}

void flush_all() {
  flush_stream();
  flush_printer();
  console::draw();
}

void begin_screen_operation() {
  if (screen_state.started) return;
  screen_state.started = true;
  console::set_cursor_look(program_cursor_look());
  if (screen_state.start_scroll) {
    screen_state.start_scroll = false;
    console::scroll_window(console::attr());
    console::set_cursor(window, console::cursor_column());
  }
}

void end_operation() {
  flush_stream();
  flush_printer();
  console::draw_if_much_pending();
}

void write_char(unsigned char c) {
  switch (c) {
    case 7: bell_as_beep(); return;
    case 9:
      do rule_glyph(' ');
      while ((rule_column() - row_start()) % 8 != 0);
      return;
    case 10:
    case 13: rule_line_end(); return;
    default: break;
  }
  const bool cursor_code = c == 11 || c == 12 || (c >= 28 && c <= 31);
  if (!cursor_code) return rule_glyph(c);
  if (to_stream()) {
    // Cursor codes have no column on a stream: written as they are.
    screen_state.stream_out += static_cast<char>(c);
    return;
  }
  switch (c) {
    case 11: console::set_cursor(1, 1); return;
    case 12: clear_whole_screen(); return;
    case 28: cursor_right(); return;
    case 29: cursor_left(); return;
    case 30: cursor_up(); return;
    case 31: cursor_down(); return;
    default: return;
  }
}

void rule_glyph(unsigned char c) {
  if (rule_column() > row_end()) rule_line_end();
  if (to_stream()) {
    append_to_stream(c);
    ++screen_state.stream_column;
  } else {
    console::put(console::cursor_row(), console::cursor_column(), c, console::attr());
    console::set_cursor(console::cursor_row(), console::cursor_column() + 1);
  }
  echo_printer(std::string_view(reinterpret_cast<const char*>(&c), 1));
}

void rule_line_end() {
  if (to_stream()) {
    screen_state.stream_out += "\r\n";
    screen_state.stream_column = 1;
  } else {
    screen_line_end();
  }
  echo_printer("\r\n");
}

void screen_line_end() {
  int row = console::cursor_row();
  if (row >= window_bottom()) {
    console::scroll_rows(window_top(), window_bottom(), console::attr(), window_left(), window_right());
    row = window_bottom();
  } else {
    ++row;
  }
  console::set_cursor(row, window_left());
}

void toggle_key_line() {
  if (!screen_state.key_line) {
    for (int column = 1; column <= W; ++column) screen_state.under_key_line[column - 1] = console::cell(H, column);
    draw_key_line();
  } else {
    for (int column = 1; column <= W; ++column) {
      const console::Cell& c = screen_state.under_key_line[column - 1];
      console::put(H, column, c.ch, c.attr);
    }
  }
  screen_state.key_line = !screen_state.key_line;
}

bool key_line_shown() { return screen_state.key_line; }

bool screen_on_terminal() { return console::on_terminal(); }

void console_write(std::string_view bytes) {
  begin_screen_operation();
  console::device_write(bytes);
  console::draw();
}

void show_cursor_for_command() {
  begin_screen_operation();
  console::set_cursor_look(console::CursorLook::plain);
  flush_all();
}

void hide_cursor_after_command() {
  console::set_cursor_look(program_cursor_look());
  console::draw();
}

void cursor_after_command() {
  if (console::cursor_row() == H) screen_line_end();
}

}  // namespace detail
}  // namespace textrt
