// The field editor: a field of a form edited in place, with a width, a
// length limit, a start value, the characters it takes, keys that leave it,
// and a time limit or an idle call (a clock in a corner goes on while the
// user types). Its keys are those of input_line's line editor.
#pragma once

#include "textrt/place.h"

#include <cstdint>
#include <functional>
#include <vector>

#include "textrt/text.h"

namespace textrt {

struct Field {
  Int16 row = 1;     // where the field stands: row 1 to 25,
  Int16 column = 1;  // column 1 to 80,
  Int16 width = 10;  // and how many columns it shows (to column 80 at most)
  Int16 limit = 255;  // the longest text, 1 to 32767 bytes; a longer one scrolls in the field
  Text start = {};    // the text it starts with, cut to the limit
  // The characters it takes, "0123456789." say; empty: every character
  // the line editor types. Another character rings the bell.
  Text allowed = {};
  // The code the unused part of the field shows: 32 (a space), or 250 (·),
  // 95 (_) and so on.
  Int16 fill = 32;
  // Keys that end the edit, as poll_key gives them, besides Enter: Tab
  // (char_from_code(9)), Esc, Up (the bytes 0 and 72), F10... A key
  // listed here leaves the field before the line editor acts on it.
  std::vector<Text> exit_keys = {};
  // The milliseconds without a key after which the edit ends by itself;
  // negative: no such limit.
  std::int32_t time_limit = -1;
  // Called while no key comes, every idle_interval milliseconds (1 or
  // more): where a program draws its clock. It may draw anything and
  // change the colours; the field is drawn again in its own after it.
  std::function<void()> idle = {};
  std::int32_t idle_interval = 250;
};

struct FieldEdit {
  Text text;  // the field's text
  // The key that ended the edit: Enter (char_from_code(13)), one of the
  // exit keys, or the empty text when the time limit ended it.
  Text key;
};

// Edits the field and returns its text and the key that left it. The field
// is drawn in the colours current when it is called, its text from the
// start and the fill after it; the visible cursor stands at the editing
// position (an underline, a block in insert mode) and is given back as the
// program had it; the cursor is left where it was. The keys: character
// keys type (overwrite or insert mode; beyond the limit, or not allowed,
// the bell), Backspace, Del, Left, Right (a space at the end), Home, End,
// Ctrl+Left, Ctrl+Right, Ctrl+End, Esc (clears), Tab (spaces to the next
// multiple of 8), Ins, Ctrl+T, with the same Ctrl keys as input_line, and
// Enter ends. A break ends the run while it waits; the pause holds it. On
// redirected standard input keys are its bytes (a line feed ends it as
// Enter does) and its end raises Code::input_past_end_of_file (62). Raises
// Code::illegal_function_call (5) for a place off the screen, a width below
// 1 or past column 80, a limit outside 1 to 32767, a fill outside 0 to 255
// or an idle interval below 1.
FieldEdit edit_field(const Field& field, Place where = Place::current());

}  // namespace textrt
