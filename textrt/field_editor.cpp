// The field editor: a field of a form edited in place with the keys of the
// line editor, a width, a limit, the characters it takes, keys that leave
// it, and a time limit or an idle call.
#include "textrt/field_editor.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "textrt/terminal/console.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/keyboard.h"
#include "textrt/internal/line_keys.h"
#include "textrt/internal/screen.h"
#include "textrt/internal/cursor.h"

namespace textrt {
namespace {

using Clock = std::chrono::steady_clock;
using detail::Edit;
using detail::key_text;
using console::Key;

constexpr int longest_field = 32767;

// The field as it is being edited: its line, the rules of its field, and
// the first byte it shows.
struct Editing : detail::EditedLine {
  const Field& field;
  unsigned char attr;
  detail::LineRules rules;
  std::size_t offset = 0;
};

void check_field(const Field& f) {
  const bool placed = f.row >= 1 && f.row <= console::rows && f.column >= 1 &&
                      f.column <= console::columns && f.width >= 1 &&
                      f.column + f.width - 1 <= console::columns;
  if (!placed || f.limit < 1 || f.limit > longest_field || f.fill < 0 || f.fill > 255 || f.idle_interval < 1) {
    detail::fail(Code::illegal_function_call);
  }
}

// Draws what the field shows, the editing position kept in sight, and puts
// the visible cursor there.
void draw(Editing& e) {
  const auto width = static_cast<std::size_t>(e.field.width);
  if (e.pos < e.offset) e.offset = e.pos;
  if (e.pos >= e.offset + width) e.offset = e.pos - width + 1;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t at = e.offset + i;
    const auto ch = at < e.bytes.size() ? static_cast<unsigned char>(e.bytes[at]) : static_cast<unsigned char>(e.field.fill);
    console::put(e.field.row, e.field.column + static_cast<int>(i), ch, e.attr);
  }
  console::set_cursor(e.field.row, e.field.column + static_cast<int>(e.pos - e.offset));
  console::set_cursor_look(e.insert ? console::CursorLook::block : console::CursorLook::underline);
}

// The next key, with the field's idle calls and time limit while none
// comes; false when the time limit ended the wait.
bool next_key(Editing& e, Clock::time_point& last_key, Key& key) {
  const Field& f = e.field;
  if (f.time_limit < 0 && !f.idle) {
    key = detail::next_key();
    return true;
  }
  while (true) {
    auto wait = f.idle ? std::chrono::milliseconds(f.idle_interval) : std::chrono::milliseconds::max();
    if (f.time_limit >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          last_key + std::chrono::milliseconds(f.time_limit) - Clock::now());
      if (left.count() <= 0) return false;
      wait = std::min(wait, left);
    }
    if (detail::next_key_within(wait, key)) {
      last_key = Clock::now();
      return true;
    }
    if (f.idle) {
      f.idle();
      draw(e);
    }
  }
}

// Gives the cursor back its place and the program's look on every way out.
class CursorKept {
 public:
  CursorKept() : row_(console::cursor_row()), column_(console::cursor_column()) {}
  ~CursorKept() {
    console::set_cursor(row_, column_);
    console::set_cursor_look(detail::program_cursor_look());
  }
  CursorKept(const CursorKept&) = delete;
  CursorKept& operator=(const CursorKept&) = delete;

 private:
  int row_;
  int column_;
};

}  // namespace

FieldEdit edit_field(const Field& field, Place where) {
  detail::CallPlace place(where);
  detail::begin_screen_operation();
  check_field(field);
  CursorKept kept;
  Editing e{detail::EditedLine{.bytes = std::string(field.start.view().substr(0, static_cast<std::size_t>(field.limit))),
                                .pos = 0,
                                .insert = false},
            field,
            console::attr(),
            detail::LineRules{.limit = static_cast<std::size_t>(field.limit), .allowed = field.allowed.view()}};
  Clock::time_point last_key = Clock::now();
  Text ended_by;
  while (true) {
    draw(e);
    Key key;
    if (!next_key(e, last_key, key)) break;
    const Text text = key_text(key);
    if (std::find(field.exit_keys.begin(), field.exit_keys.end(), text) != field.exit_keys.end()) {
      ended_by = text;
      break;
    }
    const Edit edit = detail::edit_of_typed(key);
    if (edit == Edit::enter) {
      if (key.code == 13) detail::line_end_was_return();
      ended_by = key_text(console::char_key(13));
      break;
    }
    if (edit == Edit::type) {
      (void)detail::type_into(e, std::string(1, static_cast<char>(key.code)), e.rules);
    } else {
      (void)detail::apply_edit(e, edit, e.rules);
    }
  }
  // The field shows its text from the start again.
  e.pos = 0;
  e.offset = 0;
  draw(e);
  detail::end_operation();
  return FieldEdit{.text = Text(e.bytes), .key = ended_by};
}

}  // namespace textrt
