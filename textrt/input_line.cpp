#include "textrt/input_line.h"

#include <algorithm>
#include <string>

#include "textrt/terminal/keys.h"
#include "textrt/terminal/requests.h"
#include "textrt/terminal/console_device.h"
#include "textrt/terminal/renderer.h"
#include "textrt/terminal/screen_cells.h"
#include "textrt/terminal/terminal.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/keyboard.h"
#include "textrt/internal/printer_copy.h"
#include "textrt/internal/screen.h"
#include "textrt/internal/screen_look.h"
#include "textrt/run.h"

namespace textrt {
namespace {

using terminal::Key;

constexpr int W = terminal::screen_columns;
constexpr int H = terminal::screen_rows;
constexpr int window = terminal::window_rows;

constexpr std::size_t longest_line = 255;
constexpr std::size_t largest_group = 16;

// What a key does in the line editor.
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
    case terminal::scan::left: return Edit::left;
    case terminal::scan::right: return Edit::right;
    case terminal::scan::home: return Edit::home;
    case terminal::scan::end: return Edit::end;
    case terminal::scan::ctrl_left: return Edit::word_left;
    case terminal::scan::ctrl_right: return Edit::word_right;
    case terminal::scan::ctrl_end: return Edit::kill_to_end;
    case terminal::scan::insert: return Edit::toggle_insert;
    case terminal::scan::del: return Edit::del;
    case terminal::scan::f11:
    case terminal::scan::f12: return Edit::nothing;
    default:
      if (key.scan >= terminal::scan::f1 && key.scan <= terminal::scan::f10) return Edit::nothing;
      return Edit::bell;
  }
}

// On redirected input a line feed ends the line as a carriage return does
// (a line of `echo NAME |` ends with one); on the console Ctrl+J does nothing.
Edit edit_of_typed(Key key) {
  if (key == terminal::char_key(10) && !detail::stdin_is_console()) return Edit::enter;
  return edit_of(key);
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
  line.head_row = terminal::cursor_row();
  line.head_column = terminal::cursor_column();
  line.body_row = std::min(line.head_row + 1, H);
  return line;
}

int head_length(const Line& line) { return W + 1 - line.head_column; }

Spot spot_of(const Line& line, std::size_t index) {
  const int i = static_cast<int>(index);
  const int head = head_length(line);
  if (i < head) return Spot{.row = line.head_row, .column = line.head_column + i};
  const int rest = i - head;
  return Spot{.row = line.body_row + rest / W, .column = 1 + rest % W};
}

// Scrolls the window until the cell of index lies in it, as printing there
// would have.
void make_room(Line& line, std::size_t index) {
  while (spot_of(line, index).row > window && static_cast<int>(index) >= head_length(line)) {
    terminal::scroll_window(terminal::current_attr());
    if (line.head_row <= window) --line.head_row;
    --line.body_row;
  }
}

void redraw(Line& line, std::size_t from, std::size_t old_length) {
  const std::size_t last = std::max(line.pos, line.bytes.empty() ? 0 : line.bytes.size() - 1);
  make_room(line, last);
  const unsigned char attr = terminal::current_attr();
  for (std::size_t i = from; i < line.bytes.size(); ++i) {
    const Spot s = spot_of(line, i);
    terminal::put_cell(s.row, s.column, static_cast<unsigned char>(line.bytes[i]), attr);
  }
  for (std::size_t i = line.bytes.size(); i < old_length; ++i) {
    const Spot s = spot_of(line, i);
    terminal::put_cell(s.row, s.column, ' ', attr);
  }
}

void editor_bell() { terminal::ring_bell(); }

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
    case Edit::toggle_key_line: detail::toggle_key_line(); break;
    case Edit::break_key:
      terminal::requests().break_request.store(true);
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
  while (group.size() < largest_group && detail::peek_key(next) && edit_of(next) == Edit::type) {
    detail::drop_peeked_key();
    group += static_cast<char>(next.code);
  }
  return group;
}

void show_edit_cursor(Line& line) {
  make_room(line, line.pos);
  const Spot s = spot_of(line, line.pos);
  terminal::set_cursor(s.row, s.column);
  terminal::set_cursor_look(line.insert ? terminal::CursorLook::block : terminal::CursorLook::underline);
}

// Gives the visible cursor back the look the program chose (hidden unless
// it showed one) on every way out of input_line.
struct HiddenCursorOnExit {
  ~HiddenCursorOnExit() { terminal::set_cursor_look(detail::program_cursor_look()); }
};

void echo_finished_line(const std::string& bytes) {
  if (!detail::stdout_is_console()) {
    for (char c : bytes) detail::rule_glyph(static_cast<unsigned char>(c));
    detail::rule_line_end();
  } else {
    detail::echo_printer(bytes);
    detail::echo_printer("\r\n");
  }
}

}  // namespace


Text input_line(const Text& prompt, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  for (char c : prompt.view()) detail::write_char(static_cast<unsigned char>(c));
  HiddenCursorOnExit hidden_on_exit;
  Line line = line_at_cursor();
  while (true) {
    show_edit_cursor(line);
    const Key key = detail::next_key();
    const Edit e = edit_of_typed(key);
    if (e == Edit::type) {
      type_bytes(line, collect_group(key));
    } else if (apply_edit(line, e)) {
      if (key.code == 13) detail::line_end_was_return();
      break;
    }
  }
  const Spot s = spot_of(line, line.pos);
  terminal::set_cursor(s.row, s.column);
  detail::screen_line_end();
  terminal::set_cursor_look(detail::program_cursor_look());
  echo_finished_line(line.bytes);
  detail::end_operation();
  return Text(line.bytes);
}

}  // namespace textrt
