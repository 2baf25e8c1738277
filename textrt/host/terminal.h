// The screen of cells, its renderer on a Linux terminal, the terminal's modes
// with their restoration on every way out, and the console device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace textrt::host {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
// Rows 1 to 24 form the text window, the only rows that scroll.
inline constexpr int window_rows = 24;
// The cursor column after a character was written in column 80.
inline constexpr int pending_wrap_column = screen_columns + 1;

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;
  // False while the cell still shows whatever the terminal showed at the
  // start of the run; such cells are never drawn over.
  bool drawn = false;
};

// The screen as the program sees it: the truth that the terminal is brought
// up to. Rows and columns count from 1.
struct Screen {
  Cell cells[screen_rows][screen_columns];
  int row = 1;
  int column = 1;  // 81 in the pending-wrap column
  unsigned char attr = 0x07;
};

// The model is the main thread's. A flusher thread of this unit draws
// changes that no wait has drawn within 20 ms; the functions below take the
// lock they share. Cells change only through them, so that the renderer
// learns of every change.
void set_cursor(int row, int column);
void set_attr(unsigned char attr);
int cursor_row();
int cursor_column();
unsigned char current_attr();

// Cells.
const Cell& cell(int row, int column);
void put_cell(int row, int column, unsigned char ch, unsigned char attr);
// Writes a character and keeps the colour the cell had.
void put_char(int row, int column, unsigned char ch);
void blank_cells(int row, int first_column, int last_column, unsigned char attr);
// Every cell a space in attr.
void clear_cells(unsigned char attr);
// Rows 2 to 24 move up one row; row 24 becomes blank in attr. Row 25 stays.
void scroll_window(unsigned char attr);

// The model in its start state: no cell drawn, colours 7 on 0, the cursor
// given. The renderer forgets what it sent.
void screen_reset(int row, int column);

// The console's bell. Counted, and sent to the terminal at once.
void ring_bell();
std::uint64_t bells_rung();

// The visible cursor. `plain` is the terminal's own default cursor, shown.
enum class CursorLook { hidden, underline, block, plain };
void set_cursor_look(CursorLook look);
CursorLook cursor_look();

// Brings the terminal up to date and writes out everything pending.
void flush();
// Flushes when many cells changed or much output waits since the last flush.
void flush_if_much_pending();

// The terminal. terminal_open takes the controlling terminal into raw mode,
// asks where its cursor is and whether it speaks the kitty keyboard
// protocol (pushing its disambiguation mode when it does), and installs the
// restoration for fatal signals and process exit.
struct TerminalStart {
  bool opened = false;
  int row = 1;
  int column = 1;
  bool kitty = false;
  std::string typed_ahead;  // input that came with the replies: keys
};
TerminalStart terminal_open();
// Draws what is pending, then gives the terminal back its modes, a visible
// cursor of default shape, default colours and the cursor at the library's
// cursor; pops the kitty keyboard mode. Does nothing the second time.
void terminal_restore() noexcept;
bool terminal_active();
int terminal_fd();

// Test hook: the renderer writes to fd as to a terminal of 80 x 25 that
// answered no query; no modes are touched.
void attach_renderer(int fd);
void detach_renderer();

// Replies of a terminal to the start-up queries, taken out of bytes. Returns
// true once the device attributes reply (the last one asked) has come.
struct StartReplies {
  int row = 0;  // 0 when no cursor position came
  int column = 0;
  bool kitty = false;
};
bool take_start_replies(std::string& bytes, StartReplies& replies);

// The console device: the PC's teletype output at the library's cursor.
// CR, LF (scrolling rows 1 to 24 from row 24), BS, BEL and TAB act; other
// bytes are drawn as glyphs and advance, wrapping after column 80; a cell
// written keeps its colour. UTF-8 is decoded to code page 437 ('?' for what
// has no glyph there). Escape sequences move the cursor (CUP, HVP, CUU, CUD,
// CUF, CUB, CNL, CPL, CHA, VPA, IND, NEL, RI, DECSC, DECRC) and erase (ED, EL);
// all others are dropped. Keeps its parsing state between calls.
void console_write(std::string_view bytes);
void console_reset();

// Code page 437.
// The UTF-8 of the glyph a byte is drawn with (0 and 255 as a space).
std::string_view glyph_utf8(unsigned char code);
// The byte whose glyph is this code point, or -1.
int cp437_from_code_point(char32_t code_point);

// The SGR parameters that draw an attribute: "0;5;FG;BG" style, all explicit.
std::string sgr_parameters(unsigned char attr);

}  // namespace textrt::host
