// The keys of the line editor, shared by input_line and the field editor.
#include "textrt/internal/line_keys.h"

#include <algorithm>

#include "textrt/terminal/console.h"
#include "textrt/internal/keyboard.h"
#include "textrt/internal/screen.h"
#include "textrt/run.h"

namespace textrt::detail {
namespace {

// Only ASCII letters and digits belong to a word, so spaces, punctuation, the underscore and bytes
// from 128 up all separate words for previous_word and next_word.
bool word_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

// A nonzero code decides alone; the scan is looked at only when the code is 0.
Edit edit_of(console::Key key) {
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
    case console::scan::left: return Edit::left;
    case console::scan::right: return Edit::right;
    case console::scan::home: return Edit::home;
    case console::scan::end: return Edit::end;
    case console::scan::ctrl_left: return Edit::word_left;
    case console::scan::ctrl_right: return Edit::word_right;
    case console::scan::ctrl_end: return Edit::kill_to_end;
    case console::scan::insert: return Edit::toggle_insert;
    case console::scan::del: return Edit::del;
    case console::scan::f11:
    case console::scan::f12: return Edit::nothing;
    default:
      // This range test needs the scan values of f1 to f10 to be consecutive; f11 and f12 have
      // cases of their own above.
      if (key.scan >= console::scan::f1 && key.scan <= console::scan::f10) return Edit::nothing;
      return Edit::bell;
  }
}

// In redirected input a line feed ends the line, as a carriage return does. At the console the
// same code stays ctrl_j.
Edit edit_of_typed(console::Key key) {
  if (key == console::char_key(10) && !stdin_is_console()) return Edit::enter;
  return edit_of(key);
}

// The edits that end insert mode. toggle_insert must stay out: apply_edit clears the mode before
// its switch, so the toggle would then turn it on every time.
bool back_to_overwrite(Edit e) {
  switch (e) {
    case Edit::left: case Edit::right: case Edit::home: case Edit::end: case Edit::word_left:
    case Edit::word_right: case Edit::kill_to_end: case Edit::clear: case Edit::ctrl_j: case Edit::enter:
      return true;
    default:
      return false;
  }
}

LineChange type_into(EditedLine& line, std::string_view bytes, const LineRules& rules) {
  const std::size_t length = line.bytes.size();
  // With 10 bytes, the cursor at 8 and 5 bytes typed, inserting gives 15 and overwriting gives
  // max(10, 13) = 13.
  const std::size_t grown = line.insert ? length + bytes.size() : std::max(length, line.pos + bytes.size());
  const bool taken = rules.allowed.empty() || std::all_of(bytes.begin(), bytes.end(), [&rules](char c) {
    return rules.allowed.find(c) != std::string_view::npos;
  });
  if (!taken || grown > rules.limit) {
    console::ring_bell();
    return {};
  }
  const std::size_t from = line.pos;
  if (line.insert) {
    line.bytes.insert(line.pos, bytes);
  } else {
    // Only bytes that exist are replaced and the rest extends the line: in the example above 2
    // bytes give way to 5.
    line.bytes.replace(line.pos, std::min(bytes.size(), length - line.pos), bytes);
  }
  line.pos += bytes.size();
  return LineChange{.changed = true, .from = from, .old_length = length};
}

namespace {

// The callers make sure that index is inside the line, since a change is reported in any case.
LineChange delete_at(EditedLine& line, std::size_t index) {
  const std::size_t length = line.bytes.size();
  line.bytes.erase(index, 1);
  return LineChange{.changed = true, .from = index, .old_length = length};
}

// The cursor moves to the cut, so it cannot be left past the new end. A cut at the end removes
// nothing but still counts as a change.
LineChange cut_from(EditedLine& line, std::size_t index) {
  const std::size_t length = line.bytes.size();
  line.bytes.resize(index);
  line.pos = index;
  return LineChange{.changed = true, .from = index, .old_length = length};
}

}  // namespace

// Carries out the edits that need only the line. For type, enter and ctrl_j the bytes stay
// untouched and the caller has the rest to do, though enter and ctrl_j have already ended insert
// mode.
LineChange apply_edit(EditedLine& line, Edit e, const LineRules& rules) {
  if (back_to_overwrite(e)) line.insert = false;
  switch (e) {
    case Edit::backspace:
      // The cursor steps back first, so from 3 the byte at 2 goes and the cursor stays at 2.
      if (line.pos > 0) return delete_at(line, --line.pos);
      // At the start of the line there is no byte before the cursor, so the first byte goes
      // instead.
      if (!line.bytes.empty()) return delete_at(line, 0);
      return {};
    case Edit::del:
      if (line.pos < line.bytes.size()) return delete_at(line, line.pos);
      return {};
    case Edit::left:
      if (line.pos > 0) --line.pos;
      return {};
    case Edit::right:
      if (line.pos < line.bytes.size()) {
        ++line.pos;
        return {};
      }
      // At the end the cursor moves on by typing a space, which the limit or the allowed bytes may
      // refuse.
      return type_into(line, " ", rules);
    case Edit::home: line.pos = 0; return {};
    case Edit::end: line.pos = line.bytes.size(); return {};
    case Edit::word_left: line.pos = previous_word(line.bytes, line.pos); return {};
    case Edit::word_right: line.pos = next_word(line.bytes, line.pos); return {};
    case Edit::kill_to_end: return cut_from(line, line.pos);
    case Edit::clear: return cut_from(line, 0);
    // Spaces up to the next multiple of 8: 3 from position 5, a full 8 from position 8. In
    // overwrite mode they replace the bytes there.
    case Edit::tab: return type_into(line, std::string(8 - line.pos % 8, ' '), rules);
    case Edit::toggle_insert: line.insert = !line.insert; return {};
    case Edit::toggle_key_line: toggle_key_line(); return {};
    case Edit::break_key:
      // Stored before statement_check, so that this very check can find the request.
      console::requests().break_request.store(true);
      statement_check();
      return {};
    case Edit::bell: console::ring_bell(); return {};
    case Edit::type:
    case Edit::enter:
    case Edit::ctrl_j:
    case Edit::nothing: return {};
  }
  return {};
}

// Skips separators to the left, then the word before them: in "ab  cd" 6 gives 4, and 4 gives 0.
std::size_t previous_word(const std::string& line, std::size_t pos) {
  std::size_t i = pos;
  while (i > 0 && !word_byte(static_cast<unsigned char>(line[i - 1]))) --i;
  while (i > 0 && word_byte(static_cast<unsigned char>(line[i - 1]))) --i;
  return i;
}

// Leaves the word under the cursor, then skips separators: in "ab  cd" 0 gives 4, and 4 gives 6,
// the end of the line.
std::size_t next_word(const std::string& line, std::size_t pos) {
  std::size_t i = pos;
  while (i < line.size() && word_byte(static_cast<unsigned char>(line[i]))) ++i;
  while (i < line.size() && !word_byte(static_cast<unsigned char>(line[i]))) ++i;
  return i;
}

}  // namespace textrt::detail
