#include "textrt/input_line.h"

#include <algorithm>
#include <string>

#include "textrt/terminal/console.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/keyboard.h"
#include "textrt/internal/line_keys.h"
#include "textrt/internal/printer_copy.h"
#include "textrt/internal/screen.h"
#include "textrt/internal/cursor.h"

namespace textrt {
namespace {

using console::Key;
using detail::Edit;
using detail::edit_of;
using detail::edit_of_typed;

constexpr int W = console::columns;
constexpr int H = console::rows;
constexpr int window = console::window_rows;

constexpr std::size_t longest_line = 255;
constexpr std::size_t largest_group = 16;

// The line being edited and where it stands on the screen: its first part
// from head_row, head_column to the end of that row, the rest from column 1
// of body_row on. A line that starts on row 25 goes on on the window's rows.
struct Line : detail::EditedLine {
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
  line.head_row = console::cursor_row();
  line.head_column = console::cursor_column();
  line.body_row = std::min(line.head_row + 1, H);
  return line;
}

// At least 1: column 1 gives W cells, column W gives one.
int head_length(const Line& line) { return W + 1 - line.head_column; }

// With head_column 5 the head holds W - 4 bytes, so index W - 4 lands on body_row, column 1.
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
    console::scroll_window(console::attr());
    if (line.head_row <= window) --line.head_row;
    --line.body_row;
  }
}

void redraw(Line& line, std::size_t from, std::size_t old_length) {
  const std::size_t last = std::max(line.pos, line.bytes.empty() ? 0 : line.bytes.size() - 1);
  make_room(line, last);
  const unsigned char attr = console::attr();
  for (std::size_t i = from; i < line.bytes.size(); ++i) {
    const Spot s = spot_of(line, i);
    console::put(s.row, s.column, static_cast<unsigned char>(line.bytes[i]), attr);
  }
  for (std::size_t i = line.bytes.size(); i < old_length; ++i) {
    const Spot s = spot_of(line, i);
    console::put(s.row, s.column, ' ', attr);
  }
}

// The line's rules: 255 bytes of any value.
constexpr detail::LineRules line_rules{.limit = longest_line, .allowed = {}};

// Draws again what an edit changed.
void show_change(Line& line, const detail::LineChange& change) {
  if (change.changed) redraw(line, change.from, change.old_length);
}

void type_bytes(Line& line, std::string_view bytes) { show_change(line, detail::type_into(line, bytes, line_rules)); }

// Acts on one key other than a character key; true on Enter.
bool apply_edit(Line& line, Edit e) {
  if (e == Edit::enter) {
    line.insert = false;
    return true;
  }
  show_change(line, detail::apply_edit(line, e, line_rules));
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
  console::set_cursor(s.row, s.column);
  console::set_cursor_look(line.insert ? console::CursorLook::block : console::CursorLook::underline);
}

// Gives the visible cursor back the look the program chose (hidden unless
// it showed one) on every way out of input_line.
struct HiddenCursorOnExit {
  ~HiddenCursorOnExit() { console::set_cursor_look(detail::program_cursor_look()); }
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
  console::set_cursor(s.row, s.column);
  detail::screen_line_end();
  console::set_cursor_look(detail::program_cursor_look());
  echo_finished_line(line.bytes);
  detail::end_operation();
  return Text(line.bytes);
}

}  // namespace textrt
