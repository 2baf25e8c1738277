// The keys of the line editor, shared by input_line and the field editor.
#include "textrt/internal/line_keys.h"

#include "textrt/internal/keyboard.h"

namespace textrt::detail {
namespace {

bool word_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

Edit edit_of(terminal::Key key) {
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

Edit edit_of_typed(terminal::Key key) {
  if (key == terminal::char_key(10) && !stdin_is_console()) return Edit::enter;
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

std::size_t previous_word(const std::string& line, std::size_t pos) {
  std::size_t i = pos;
  while (i > 0 && !word_byte(static_cast<unsigned char>(line[i - 1]))) --i;
  while (i > 0 && word_byte(static_cast<unsigned char>(line[i - 1]))) --i;
  return i;
}

std::size_t next_word(const std::string& line, std::size_t pos) {
  std::size_t i = pos;
  while (i < line.size() && word_byte(static_cast<unsigned char>(line[i]))) ++i;
  while (i < line.size() && !word_byte(static_cast<unsigned char>(line[i]))) ++i;
  return i;
}

}  // namespace textrt::detail
