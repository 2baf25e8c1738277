#include "textrt/screen.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "textrt/failures.h"
#include "textrt/host/keys.h"
#include "textrt/host/console_device.h"
#include "textrt/host/renderer.h"
#include "textrt/host/screen_cells.h"
#include "textrt/host/screen_probe.h"
#include "textrt/host/terminal.h"
#include "textrt/host/tones.h"

namespace textrt {
namespace {

using Clock = std::chrono::steady_clock;
using host::Key;

constexpr FailureCode illegal_function_call = 5;
constexpr FailureCode device_fault = 25;
constexpr FailureCode input_past_end = 62;

constexpr int W = host::screen_columns;
constexpr int H = host::screen_rows;
constexpr int window = host::window_rows;

constexpr std::size_t longest_line = 255;
constexpr std::size_t largest_group = 16;

// A poll_key loop that found nothing this many times in a row, each call
// close on the last, waits a little on the key queue instead of spinning.
constexpr int quiet_polls_before_waiting = 64;
constexpr auto close_poll = std::chrono::milliseconds(2);
// A key that arrives ends the wait at once: the wait's length costs no
// latency, only the time a break requested by a signal waits to be seen.
constexpr auto quiet_poll_wait = std::chrono::milliseconds(8);
// How often waits for keys look at the break request set by signals.
constexpr auto key_wait_slice = std::chrono::milliseconds(10);

struct State {
  bool stdin_console = false;
  bool stdout_console = false;
  int input_fd = 0;
  int output_fd = 1;
  bool scripted = false;  // keys come from the test hooks
  bool watch = false;     // the keyboard watch reads the terminal
  Int16 foreground = 7;
  Int16 background = 0;
  bool started = false;  // the first screen operation has been done
  bool start_scroll = false;
  // Redirected standard output: its column for the print rule, and bytes
  // not yet written.
  int stream_column = 1;
  std::string stream_out;
  // The function-key line on row 25, and what it covers.
  bool key_line = false;
  host::Cell under_key_line[W];
  int quiet_polls = 0;
  Clock::time_point last_poll{};
  // Redirected standard input: a byte read ahead, or none, or the end.
  int lookahead = no_byte;
  // The printer of the printer echo: -1 not opened yet, -2 none attached.
  int printer_fd = -1;
  std::string printer_out;

  static constexpr int no_byte = -1;
  static constexpr int end_of_input = -2;
};
State state;

// Scripted keys of the test hooks, in batches typed at once.
std::deque<std::vector<Key>> batches;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

unsigned char attribute_of(Int16 foreground, Int16 background) {
  return static_cast<unsigned char>(((background % 8) << 4) | (foreground % 16) | (foreground >= 16 ? 0x80 : 0));
}

// ---------------------------------------------------------------------------
// Output that waits in buffers

void flush_stream() {
  if (state.stream_out.empty()) return;
  write_all(state.output_fd, state.stream_out);
  state.stream_out.clear();
}

void echo_printer(std::string_view bytes) {
  if (detail::requests().printer_echo.load(std::memory_order_relaxed)) state.printer_out.append(bytes);
}

// The printer is the file TEXTRT_PRINTER names, appended to; without the
// variable no printer is attached and the echo goes nowhere.
void flush_printer() {
  if (state.printer_out.empty()) return;
  const std::string bytes = std::move(state.printer_out);
  state.printer_out.clear();
  if (state.printer_fd == -1) {
    const char* name = std::getenv("TEXTRT_PRINTER");
    if (name == nullptr || *name == '\0') {
      state.printer_fd = -2;
    } else {
      const int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0) detail::fail(device_fault);
      state.printer_fd = fd;
    }
  }
  if (state.printer_fd < 0) return;
  if (!write_all(state.printer_fd, bytes)) detail::fail(device_fault);
}

// Everything written so far reaches its stream, printer and terminal.
void flush_all() {
  flush_stream();
  flush_printer();
  host::update_terminal();
}

// The end of a print operation: streams written, the terminal when much waits.
void end_operation() {
  flush_stream();
  flush_printer();
  host::update_terminal_if_much_pending();
}

// ---------------------------------------------------------------------------
// The screen

// The first screen operation hides the visible cursor and, when the run
// started on row 25, scrolls the window up one row.
void begin_screen_operation() {
  if (state.started) return;
  state.started = true;
  host::set_cursor_look(host::CursorLook::hidden);
  if (state.start_scroll) {
    state.start_scroll = false;
    host::scroll_window(host::current_attr());
    host::set_cursor(window, host::cursor_column());
  }
}

void screen_line_end() {
  int row = host::cursor_row();
  if (row >= window) {
    host::scroll_window(host::current_attr());
    row = window;
  } else {
    ++row;
  }
  host::set_cursor(row, 1);
}

void draw_key_line() {
  for (int key = 0; key < 10; ++key) {
    const int column = key * 8 + 1;
    host::put_cell(H, column, static_cast<unsigned char>('0' + (key + 1) % 10), 0x07);
    for (int i = 1; i <= 6; ++i) host::put_cell(H, column + i, ' ', 0x70);
    host::put_cell(H, column + 7, ' ', 0x07);
  }
}

void toggle_key_line() {
  if (!state.key_line) {
    for (int column = 1; column <= W; ++column) state.under_key_line[column - 1] = host::cell(H, column);
    draw_key_line();
  } else {
    for (int column = 1; column <= W; ++column) {
      const host::Cell& c = state.under_key_line[column - 1];
      host::put_cell(H, column, c.ch, c.attr);
    }
  }
  state.key_line = !state.key_line;
}

void clear_whole_screen() {
  host::clear_cells(host::current_attr());
  if (state.key_line) {
    for (int column = 1; column <= W; ++column) state.under_key_line[column - 1] = host::cell(H, column);
    draw_key_line();
  }
  host::set_cursor(1, 1);
}

void cursor_right() {
  const int row = host::cursor_row();
  const int column = host::cursor_column();
  if (column < W) {
    host::set_cursor(row, column + 1);
  } else if (row < window) {
    host::set_cursor(row + 1, 1);
  }
}

void cursor_left() {
  const int row = host::cursor_row();
  const int column = host::cursor_column();
  if (column > 1) {
    host::set_cursor(row, column - 1);
  } else if (row > 1 && row < H) {
    host::set_cursor(row - 1, W);
  }
}

void cursor_up() {
  const int row = host::cursor_row();
  if (row > 1 && row < H) host::set_cursor(row - 1, host::cursor_column());
}

void cursor_down() {
  const int row = host::cursor_row();
  if (row < window) host::set_cursor(row + 1, host::cursor_column());
}

// ---------------------------------------------------------------------------
// The character rule, on the screen or on redirected standard output

bool to_stream() { return !state.stdout_console; }

int rule_column() { return to_stream() ? state.stream_column : host::cursor_column(); }

void rule_line_end() {
  if (to_stream()) {
    state.stream_out += "\r\n";
    state.stream_column = 1;
  } else {
    screen_line_end();
  }
  echo_printer("\r\n");
}

void rule_glyph(unsigned char c) {
  if (rule_column() > W) rule_line_end();
  if (to_stream()) {
    state.stream_out += static_cast<char>(c);
    ++state.stream_column;
  } else {
    host::put_cell(host::cursor_row(), host::cursor_column(), c, host::current_attr());
    host::set_cursor(host::cursor_row(), host::cursor_column() + 1);
  }
  echo_printer(std::string_view(reinterpret_cast<const char*>(&c), 1));
}

void bell_as_beep() {
  flush_all();
  host::tones_wait_idle();
  detail::standard_output("\a");
}

void write_char(unsigned char c) {
  switch (c) {
    case 7: bell_as_beep(); return;
    case 9:
      do rule_glyph(' ');
      while ((rule_column() - 1) % 8 != 0);
      return;
    case 10:
    case 13: rule_line_end(); return;
    default: break;
  }
  const bool cursor_code = c == 11 || c == 12 || (c >= 28 && c <= 31);
  if (!cursor_code) return rule_glyph(c);
  if (to_stream()) {
    // Cursor codes have no column on a stream: written as they are.
    state.stream_out += static_cast<char>(c);
    return;
  }
  switch (c) {
    case 11: host::set_cursor(1, 1); return;
    case 12: clear_whole_screen(); return;
    case 28: cursor_right(); return;
    case 29: cursor_left(); return;
    case 30: cursor_up(); return;
    case 31: cursor_down(); return;
    default: return;
  }
}

void print_rule(std::string_view text) {
  const int column = rule_column();
  const int room = W - column + 1;
  if (static_cast<int>(text.size()) > room && column != 1) rule_line_end();
  for (char c : text) write_char(static_cast<unsigned char>(c));
}

// ---------------------------------------------------------------------------
// Keys

Text key_text(Key key) {
  if (key.code != 0) {
    const char one = static_cast<char>(key.code);
    return Text(std::string_view(&one, 1));
  }
  const char two[2] = {0, static_cast<char>(key.scan)};
  return Text(std::string_view(two, 2));
}

// Takes the oldest waiting key. Scripted keys: the next batch is typed when
// the queue is empty.
bool take_waiting_key(Key& key) {
  if (host::key_queue().pop(key)) return true;
  if (!state.scripted || batches.empty()) return false;
  for (const Key& k : batches.front()) host::key_queue().push(k);
  batches.pop_front();
  return host::key_queue().pop(key);
}

// The next byte of redirected standard input, or -1 at its end.
int read_input_byte() {
  if (state.lookahead >= 0) {
    const int byte = state.lookahead;
    state.lookahead = State::no_byte;
    return byte;
  }
  if (state.lookahead == State::end_of_input) return -1;
  while (true) {
    unsigned char byte = 0;
    const ssize_t n = ::read(state.input_fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    state.lookahead = State::end_of_input;
    return -1;
  }
}

// A byte of redirected input that is already there, without waiting.
bool peek_input_byte(int& byte) {
  if (state.lookahead == State::no_byte) {
    pollfd p{state.input_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    state.lookahead = read_input_byte();
    if (state.lookahead < 0) state.lookahead = State::end_of_input;
  }
  byte = state.lookahead;
  return byte >= 0;
}

// Redirected input gives keys by code; a 0 byte is the code 0.
Key stream_key(int byte) { return host::char_key(static_cast<unsigned char>(byte)); }

// The next key for input_line; waits, honouring the break request and the
// pause.
Key next_key() {
  flush_all();
  if (!state.stdin_console) {
    const int byte = read_input_byte();
    if (byte < 0) detail::fail(input_past_end);
    return stream_key(byte);
  }
  while (true) {
    Key key;
    if (take_waiting_key(key)) return key;
    statement_check();
    if (state.scripted) detail::fail(input_past_end);
    host::key_queue().wait_for(key_wait_slice);
  }
}

// A key that is already waiting, left in place.
bool peek_key(Key& key) {
  if (!state.stdin_console) {
    int byte = 0;
    if (!peek_input_byte(byte)) return false;
    key = stream_key(byte);
    return true;
  }
  return host::key_queue().peek(key);
}

void drop_peeked_key() {
  if (!state.stdin_console) {
    state.lookahead = State::no_byte;
    return;
  }
  Key ignored;
  host::key_queue().pop(ignored);
}

// ---------------------------------------------------------------------------
// The line editor of input_line

enum class Edit {
  type, enter, backspace, del, left, right, home, end, word_left, word_right, kill_to_end, clear,
  tab, toggle_insert, toggle_key_line, ctrl_j, nothing, break_key, bell,
};

Edit edit_of(Key key) {
  if (key.code != 0) {
    switch (key.code) {
      case 13: return Edit::enter;
      case 8: return Edit::backspace;
      case 29: return Edit::left;
      case 28: return Edit::right;
      case 11: return Edit::home;
      case 14: return Edit::end;
      case 2: return Edit::word_left;
      case 6: return Edit::word_right;
      case 5: return Edit::kill_to_end;
      case 27:
      case 21: return Edit::clear;
      case 9: return Edit::tab;
      case 18: return Edit::toggle_insert;
      case 20: return Edit::toggle_key_line;
      case 10: return Edit::ctrl_j;
      case 3: return Edit::break_key;
      case 7:
      case 12:
      case 30:
      case 31: return Edit::bell;
      default: return Edit::type;  // 32 to 255, and 1, 4, 15, 16, 17, 19, 22 to 26
    }
  }
  switch (key.scan) {
    case host::scan::left: return Edit::left;
    case host::scan::right: return Edit::right;
    case host::scan::home: return Edit::home;
    case host::scan::end: return Edit::end;
    case host::scan::ctrl_left: return Edit::word_left;
    case host::scan::ctrl_right: return Edit::word_right;
    case host::scan::ctrl_end: return Edit::kill_to_end;
    case host::scan::insert: return Edit::toggle_insert;
    case host::scan::del: return Edit::del;
    case host::scan::f11:
    case host::scan::f12: return Edit::nothing;
    default:
      if (key.scan >= host::scan::f1 && key.scan <= host::scan::f10) return Edit::nothing;
      return Edit::bell;
  }
}

bool back_to_overwrite(Edit e) {
  switch (e) {
    case Edit::left: case Edit::right: case Edit::home: case Edit::end: case Edit::word_left:
    case Edit::word_right: case Edit::kill_to_end: case Edit::clear: case Edit::ctrl_j: case Edit::enter:
      return true;
    default:
      return false;
  }
}

bool word_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The line being edited and where it stands on the screen: its first part
// from head_row, head_column to the end of that row, the rest from column 1
// of body_row on. A line that starts on row 25 goes on on the window's rows.
struct Line {
  std::string bytes;
  std::size_t pos = 0;
  bool insert = false;
  int head_row = 1;
  int head_column = 1;
  int body_row = 2;
};

struct Spot {
  int row;
  int column;
};

Line line_at_cursor() {
  Line line;
  line.head_row = host::cursor_row();
  line.head_column = host::cursor_column();
  line.body_row = std::min(line.head_row + 1, H);
  return line;
}

int head_length(const Line& line) { return W + 1 - line.head_column; }

Spot spot_of(const Line& line, std::size_t index) {
  const int i = static_cast<int>(index);
  const int head = head_length(line);
  if (i < head) return {line.head_row, line.head_column + i};
  const int rest = i - head;
  return {line.body_row + rest / W, 1 + rest % W};
}

// Scrolls the window until the cell of index lies in it, as printing there
// would have.
void make_room(Line& line, std::size_t index) {
  while (spot_of(line, index).row > window && static_cast<int>(index) >= head_length(line)) {
    host::scroll_window(host::current_attr());
    if (line.head_row <= window) --line.head_row;
    --line.body_row;
  }
}

void redraw(Line& line, std::size_t from, std::size_t old_length) {
  const std::size_t last = std::max(line.pos, line.bytes.empty() ? 0 : line.bytes.size() - 1);
  make_room(line, last);
  const unsigned char attr = host::current_attr();
  for (std::size_t i = from; i < line.bytes.size(); ++i) {
    const Spot s = spot_of(line, i);
    host::put_cell(s.row, s.column, static_cast<unsigned char>(line.bytes[i]), attr);
  }
  for (std::size_t i = line.bytes.size(); i < old_length; ++i) {
    const Spot s = spot_of(line, i);
    host::put_cell(s.row, s.column, ' ', attr);
  }
}

void editor_bell() { host::ring_bell(); }

// Types bytes at the position: all of them, or none with one bell when the
// line would grow past 255 bytes.
void type_bytes(Line& line, std::string_view bytes) {
  const std::size_t length = line.bytes.size();
  const std::size_t grown = line.insert ? length + bytes.size() : std::max(length, line.pos + bytes.size());
  if (grown > longest_line) {
    editor_bell();
    return;
  }
  const std::size_t from = line.pos;
  if (line.insert) {
    line.bytes.insert(line.pos, bytes);
  } else {
    line.bytes.replace(line.pos, std::min(bytes.size(), length - line.pos), bytes);
  }
  line.pos += bytes.size();
  redraw(line, from, length);
}

void delete_at(Line& line, std::size_t index) {
  const std::size_t length = line.bytes.size();
  line.bytes.erase(index, 1);
  redraw(line, index, length);
}

void cut_from(Line& line, std::size_t index) {
  const std::size_t length = line.bytes.size();
  line.bytes.resize(index);
  line.pos = index;
  redraw(line, index, length);
}

std::size_t previous_word(const Line& line) {
  std::size_t i = line.pos;
  while (i > 0 && !word_byte(static_cast<unsigned char>(line.bytes[i - 1]))) --i;
  while (i > 0 && word_byte(static_cast<unsigned char>(line.bytes[i - 1]))) --i;
  return i;
}

std::size_t next_word(const Line& line) {
  std::size_t i = line.pos;
  while (i < line.bytes.size() && word_byte(static_cast<unsigned char>(line.bytes[i]))) ++i;
  while (i < line.bytes.size() && !word_byte(static_cast<unsigned char>(line.bytes[i]))) ++i;
  return i;
}

// Acts on one key other than a character key; true on Enter.
bool apply_edit(Line& line, Edit e) {
  if (back_to_overwrite(e)) line.insert = false;
  switch (e) {
    case Edit::enter: return true;
    case Edit::backspace:
      if (line.pos > 0) {
        --line.pos;
        delete_at(line, line.pos);
      } else if (!line.bytes.empty()) {
        delete_at(line, 0);
      }
      break;
    case Edit::del:
      if (line.pos < line.bytes.size()) delete_at(line, line.pos);
      break;
    case Edit::left:
      if (line.pos > 0) --line.pos;
      break;
    case Edit::right:
      if (line.pos < line.bytes.size()) {
        ++line.pos;
      } else {
        type_bytes(line, " ");
      }
      break;
    case Edit::home: line.pos = 0; break;
    case Edit::end: line.pos = line.bytes.size(); break;
    case Edit::word_left: line.pos = previous_word(line); break;
    case Edit::word_right: line.pos = next_word(line); break;
    case Edit::kill_to_end: cut_from(line, line.pos); break;
    case Edit::clear: cut_from(line, 0); break;
    case Edit::tab: type_bytes(line, std::string(8 - line.pos % 8, ' ')); break;
    case Edit::toggle_insert: line.insert = !line.insert; break;
    case Edit::toggle_key_line: toggle_key_line(); break;
    case Edit::break_key:
      detail::requests().break_request.store(true);
      statement_check();
      break;
    case Edit::bell: editor_bell(); break;
    case Edit::type:
    case Edit::ctrl_j:
    case Edit::nothing: break;
  }
  return false;
}

// A character key and the character keys already waiting behind it, up to
// 16 in all, as one group.
std::string collect_group(Key first) {
  std::string group(1, static_cast<char>(first.code));
  Key next;
  while (group.size() < largest_group && peek_key(next) && edit_of(next) == Edit::type) {
    drop_peeked_key();
    group += static_cast<char>(next.code);
  }
  return group;
}

void show_edit_cursor(Line& line) {
  make_room(line, line.pos);
  const Spot s = spot_of(line, line.pos);
  host::set_cursor(s.row, s.column);
  host::set_cursor_look(line.insert ? host::CursorLook::block : host::CursorLook::underline);
}

// Hides the visible cursor on every way out of input_line.
struct HiddenCursorOnExit {
  ~HiddenCursorOnExit() { host::set_cursor_look(host::CursorLook::hidden); }
};

void echo_finished_line(const std::string& bytes) {
  if (to_stream()) {
    for (char c : bytes) rule_glyph(static_cast<unsigned char>(c));
    rule_line_end();
  } else {
    echo_printer(bytes);
    echo_printer("\r\n");
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The operations

void clear_screen(Place where) {
  detail::CallPlace place(where);
  begin_screen_operation();
  clear_whole_screen();
  end_operation();
}

void set_color(std::optional<Int16> foreground, std::optional<Int16> background, Place where) {
  detail::CallPlace place(where);
  begin_screen_operation();
  if (!foreground && !background) detail::fail(illegal_function_call);
  if (foreground && (*foreground < 0 || *foreground > 31)) detail::fail(illegal_function_call);
  if (background && (*background < 0 || *background > 15)) detail::fail(illegal_function_call);
  if (foreground) state.foreground = *foreground;
  if (background) state.background = *background;
  host::set_attr(attribute_of(state.foreground, state.background));
}

void locate(std::optional<Int16> row, std::optional<Int16> column, Place where) {
  detail::CallPlace place(where);
  begin_screen_operation();
  if (row && (*row < 1 || *row > H || (*row == H && state.key_line))) detail::fail(illegal_function_call);
  if (column && (*column < 1 || *column > W)) detail::fail(illegal_function_call);
  host::set_cursor(row ? *row : host::cursor_row(), column ? *column : host::cursor_column());
}

void print_text(const Text& text, Place where) {
  detail::CallPlace place(where);
  begin_screen_operation();
  print_rule(text.view());
  end_operation();
}

void print_line(const Text& text, Place where) {
  detail::CallPlace place(where);
  begin_screen_operation();
  print_rule(text.view());
  rule_line_end();
  end_operation();
}

void print_number(Int16 number, Place where) {
  detail::CallPlace place(where);
  begin_screen_operation();
  const int value = number;
  std::string s = value < 0 ? "-" : " ";
  s += std::to_string(value < 0 ? -value : value);
  s += ' ';
  print_rule(s);
  end_operation();
}

Text poll_key(Place where) {
  detail::CallPlace place(where);
  flush_all();
  if (!state.stdin_console) {
    const int byte = read_input_byte();
    if (byte < 0) end_program();
    const char one = static_cast<char>(byte);
    return Text(std::string_view(&one, 1));
  }
  Key key;
  if (take_waiting_key(key)) {
    state.quiet_polls = 0;
    return key_text(key);
  }
  const Clock::time_point now = Clock::now();
  state.quiet_polls = now - state.last_poll < close_poll ? state.quiet_polls + 1 : 0;
  if (state.quiet_polls >= quiet_polls_before_waiting && !state.scripted &&
      host::key_queue().wait_for(quiet_poll_wait) && take_waiting_key(key)) {
    state.quiet_polls = 0;
    state.last_poll = Clock::now();
    return key_text(key);
  }
  state.last_poll = Clock::now();
  return Text();
}

Text input_line(const Text& prompt, Place where) {
  detail::CallPlace place(where);
  begin_screen_operation();
  for (char c : prompt.view()) write_char(static_cast<unsigned char>(c));
  HiddenCursorOnExit hidden_on_exit;
  Line line = line_at_cursor();
  while (true) {
    show_edit_cursor(line);
    const Key key = next_key();
    const Edit e = edit_of(key);
    if (e == Edit::type) {
      type_bytes(line, collect_group(key));
    } else if (apply_edit(line, e)) {
      break;
    }
  }
  const Spot s = spot_of(line, line.pos);
  host::set_cursor(s.row, s.column);
  screen_line_end();
  host::set_cursor_look(host::CursorLook::hidden);
  echo_finished_line(line.bytes);
  end_operation();
  return Text(line.bytes);
}

void beep(Place where) {
  detail::CallPlace place(where);
  flush_all();
  host::tones_wait_idle();
  detail::standard_output("\a");
}

void sound(Int16 frequency, float duration, Place where) {
  detail::CallPlace place(where);
  flush_all();
  host::sound_request(frequency, duration);
}

namespace detail {

void screen_start() {
  state = State{};
  batches.clear();
  state.stdin_console = ::isatty(0) == 1;
  state.stdout_console = ::isatty(1) == 1;
  host::key_queue().clear();
  const host::TerminalStart start = host::terminal_open();
  host::screen_reset(start.row, start.column);
  host::console_reset();
  state.start_scroll = start.row == H;
  if (start.opened) {
    host::watch_start(host::terminal_fd(), start.typed_ahead);
    state.watch = true;
  }
}

void screen_finish() {
  flush_stream();
  try {
    flush_printer();
  } catch (const Failure&) {
    // The run is over; what the printer did not take is lost.
  }
  if (state.printer_fd >= 0) ::close(state.printer_fd);
  state.printer_fd = -1;
  if (state.watch) host::watch_stop();
  state.watch = false;
  host::terminal_restore();
}

bool stdin_is_console() { return state.stdin_console; }
bool stdout_is_console() { return state.stdout_console; }

void standard_output(std::string_view bytes) {
  flush_stream();
  if (state.stdout_console) {
    console_write(bytes);
    return;
  }
  write_all(state.output_fd, bytes);
}

void discard_typed_keys() { host::key_queue().clear(); }

void wait_for_any_key() {
  flush_all();
  while (true) {
    Key key;
    if (take_waiting_key(key)) return;
    if (state.scripted ? batches.empty() : !host::watch_running()) return;  // no keyboard to wait for
    if (requests().break_from_signal.load()) return;
    host::key_queue().wait_for(key_wait_slice);
  }
}

bool screen_on_terminal() { return host::terminal_active(); }

void console_write(std::string_view bytes) {
  begin_screen_operation();
  host::console_write(bytes);
  host::update_terminal();
}

void keyboard_suspend() {
  if (state.watch) host::watch_suspend();
}

void keyboard_resume() {
  if (state.watch) host::watch_resume();
}

int terminal_input_fd() { return host::terminal_fd(); }

void show_cursor_for_command() {
  begin_screen_operation();
  host::set_cursor_look(host::CursorLook::plain);
  flush_all();
}

void hide_cursor_after_command() {
  host::set_cursor_look(host::CursorLook::hidden);
  host::update_terminal();
}

void cursor_after_command() {
  if (host::cursor_row() == H) screen_line_end();
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Test hooks

namespace probe {

void reset(const Setup& setup) {
  host::detach_renderer();
  if (state.printer_fd >= 0) ::close(state.printer_fd);
  state = State{};
  state.stdin_console = setup.stdin_console;
  state.stdout_console = setup.stdout_console;
  state.input_fd = setup.input_fd;
  state.output_fd = setup.output_fd;
  state.scripted = true;
  batches.clear();
  host::key_queue().clear();
  host::screen_reset(setup.start_row, setup.start_column);
  host::console_reset();
  state.start_scroll = setup.start_row == H;
  detail::Requests& r = detail::requests();
  r.break_request.store(false);
  r.paused.store(false);
  r.printer_echo.store(false);
  r.break_from_signal.store(false);
}

unsigned char cell_char(int row, int column) { return host::cell(row, column).ch; }
unsigned char cell_attr(int row, int column) { return host::cell(row, column).attr; }

std::string row_text(int row) {
  std::string s;
  for (int column = 1; column <= W; ++column) s += static_cast<char>(host::cell(row, column).ch);
  return s;
}

int cursor_row() { return host::cursor_row(); }
int cursor_column() { return host::cursor_column(); }
bool pending_wrap() { return host::cursor_column() == host::pending_wrap_column; }
host::CursorLook visible_cursor() { return host::cursor_look(); }
std::uint64_t bells() { return host::bells_rung(); }
bool key_line_shown() { return state.key_line; }

void type(std::string_view characters) {
  std::vector<Key> keys;
  for (char c : characters) keys.push_back(host::char_key(static_cast<unsigned char>(c)));
  batches.push_back(std::move(keys));
}

void type(std::initializer_list<Key> keys) { batches.emplace_back(keys); }

void press(Key key) { batches.push_back({key}); }

std::size_t keys_left() {
  std::size_t count = host::key_queue().size();
  for (const auto& batch : batches) count += batch.size();
  return count;
}

}  // namespace probe
}  // namespace textrt
