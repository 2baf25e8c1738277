// The keys of the line editor, which input_line and the field editor
// share: what each key does, the moves over words, and the modes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textrt/terminal/console.h"

namespace textrt::detail {

// What a key does in the line editor.
enum class Edit {
  type, enter, backspace, del, left, right, home, end, word_left, word_right, kill_to_end, clear,
  tab, toggle_insert, toggle_key_line, ctrl_j, nothing, break_key, bell,
};

// The key table of the line editor: character keys type (codes 32 to 255
// and 1, 4, 15, 16, 17, 19, 22 to 26); Enter, Backspace, Del, Left and 29,
// Right and 28, Home and Ctrl+K, End and Ctrl+N, Ctrl+Left and Ctrl+B,
// Ctrl+Right and Ctrl+F, Ctrl+End and Ctrl+E, Esc and Ctrl+U (clear), Tab,
// Ins and Ctrl+R, Ctrl+T (the function-key line), Ctrl+J (nothing), Ctrl+C
// (a break); F1 to F12 do nothing; every other key rings the bell.
[[nodiscard]] Edit edit_of(console::Key key);
// The same for a key typed: on redirected input a line feed ends the line
// as a carriage return does (a line of `echo NAME |` ends with one); on
// the console Ctrl+J does nothing.
[[nodiscard]] Edit edit_of_typed(console::Key key);
// Whether the key's edit switches the mode back to overwrite before it
// acts: the moves, Ctrl+End, Esc, Ctrl+U, Ctrl+J and Enter.
[[nodiscard]] bool back_to_overwrite(Edit e);

// A line being edited, as the line editor keeps it: its bytes, the
// editing position (0 to the line's length) and the mode.
struct EditedLine {
  std::string bytes;
  std::size_t pos = 0;
  bool insert = false;
};
// Which bytes a line takes (empty: every one) and how long it may grow.
struct LineRules {
  std::size_t limit = 255;
  std::string_view allowed = {};
};
// What an edit changed of a line's bytes, for the editor to draw again:
// from which byte on, over the length the line had; nothing when only the
// position or the mode moved.
struct LineChange {
  bool changed = false;
  std::size_t from = 0;
  std::size_t old_length = 0;
};
// Types bytes at the position (overwriting, or inserting in insert mode)
// and moves past them: all of them, or none with one bell when one is not
// allowed or the line would pass its limit.
LineChange type_into(EditedLine& line, std::string_view bytes, const LineRules& rules);
// Acts on an edit other than typing and Enter as the key table says: the
// moves, the deletions, Tab (spaces, typed), Ins, Ctrl+T (the function-key
// line), Ctrl+C (a break request, acted on at once) and the bell; the mode
// goes back to overwrite first where the table says so.
LineChange apply_edit(EditedLine& line, Edit e, const LineRules& rules);

// A word is a run of the letters A to Z and a to z and the digits 0 to 9.
// The start of the word before pos, and the start of the next word (or the
// end of the line).
[[nodiscard]] std::size_t previous_word(const std::string& line, std::size_t pos);
[[nodiscard]] std::size_t next_word(const std::string& line, std::size_t pos);

}  // namespace textrt::detail
