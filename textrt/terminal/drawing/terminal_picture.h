// What a terminal shows, as far as the renderer knows (its cells, colours,
// cursor and scroll region), and the bytes that bring it up to the screen of
// cells: only the cells that differ from what was sent, with explicit
// colours, the cheapest way the renderer knows.
#pragma once

#include <string>

#include "textrt/terminal/screen_cells.h"

namespace textrt::terminal {

// The SGR parameters that draw an attribute, every one explicit:
// "0;FG;BG", or "0;5;FG;BG" when it blinks.
std::string sgr_parameters(unsigned char attr);

// What the terminal shows in a cell, as far as the renderer knows.
struct SentCell {
  unsigned char ch = 0;
  unsigned char attr = 0;
  bool known = false;
};

// The terminal's current colours.
struct Sgr {
  bool known = false;
  int fg = 0;
  int bg = 0;
  bool blink = false;
};

struct TerminalPicture {
  int rows = screen_rows;  // the terminal's size, as it last reported it
  int columns = screen_columns;
  bool region_set = false;  // the scroll region 1-24 is set on the terminal
  int at_row = 0;           // the terminal's cursor; 0 when not known
  int at_column = 0;
  Sgr sgr{};
  CursorLook shown_look = CursorLook::plain;
  SentCell sent[screen_rows][screen_columns]{};
  std::string out{};  // bytes not yet written

  // The bytes that draw the changed cells of a row.
  void render_row(int row);
  // The terminal erased in the background of attr, every cell known blank.
  void clear_terminal(unsigned char attr);
  // The terminal scrolls rows 1 to 24 itself, and what it shows moves with them.
  void scroll_window();
  // The cursor moved to a cell, by the shortest sequence.
  void move_to(int row, int column);
  // The cursor shown as the screen wants it.
  void show_look();
  // Nothing is known of what any cell shows.
  void forget_cells();
  // Nothing is known of what the terminal shows and of its state: colours,
  // cursor, scroll region; the cursor look is taken as `shown`.
  void forget_state(CursorLook shown);

 private:
  enum class Shows { glyph, background_only };
  SentCell& sent_at(int row, int column) { return sent[row - 1][column - 1]; }
  void emit_number(int n);
  void emit_sgr_change(const std::string& parameters);
  void emit_sgr(unsigned char attr, Shows what);
  void put_glyph(int row, int column, const Cell& c);
  int erase_blank_tail(int row, int limit);
  bool cheap_to_rewrite(const Cell& c) const;
  void bridge_gap(int row, int column);
};

}  // namespace textrt::terminal
