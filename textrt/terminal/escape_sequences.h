// Every escape sequence the screen sends to the terminal, each with what it
// does. The renderer draws with them; the terminal unit asks its start-up
// questions and gives the terminal back its defaults with them. A sequence
// that carries numbers is written as the introducer, the numbers parted by
// the separator, and its final byte: CSI 5 ; 12 H.
#pragma once

#include <string_view>

namespace textrt::terminal::esc {

// CSI, the control sequence introducer that starts every sequence below.
inline constexpr std::string_view csi = "\x1b[";
// Parts two numbers of a sequence.
inline constexpr char separator = ';';

// Final bytes of the sequences that carry numbers.
// CUP, cursor position: CSI row ; column H; a column 1 may be left out.
inline constexpr char cursor_position = 'H';
// CUF, cursor forward: CSI n C; n = 1 may be left out.
inline constexpr char cursor_forward = 'C';
// SGR, select graphic rendition: CSI parameters m, with the parameters below.
inline constexpr char graphic_rendition = 'm';

// SGR parameters.
inline constexpr int sgr_reset = 0;               // default colours, no blink
inline constexpr int sgr_blink = 5;
inline constexpr int sgr_blink_off = 25;
inline constexpr int sgr_foreground = 30;         // + colour 0 to 7: foreground
inline constexpr int sgr_bright_foreground = 90;  // + colour 0 to 7: bright foreground, not bold
inline constexpr int sgr_background = 40;         // + colour 0 to 7: background

// SGR 0: the terminal's default colours.
inline constexpr std::string_view default_colours = "\x1b[0m";
// CUP without numbers: the cursor to row 1, column 1.
inline constexpr std::string_view cursor_home = "\x1b[H";
// EL 0: erases from the cursor to the end of its row, in the current background.
inline constexpr std::string_view erase_to_row_end = "\x1b[K";
// ED 2: erases the whole display, in the current background.
inline constexpr std::string_view erase_display = "\x1b[2J";
// DECSTBM 1;24: the scroll region is rows 1 to 24, the text window.
inline constexpr std::string_view scroll_region_window = "\x1b[1;24r";
// DECSTBM without numbers: the scroll region is the whole screen again.
inline constexpr std::string_view scroll_region_reset = "\x1b[r";
// IND: the cursor down one row; on the region's last row the region scrolls up.
inline constexpr std::string_view index_down = "\x1b" "D";
// DECTCEM: the cursor hidden, and shown.
inline constexpr std::string_view hide_cursor = "\x1b[?25l";
inline constexpr std::string_view show_cursor = "\x1b[?25h";
// DECSCUSR 4, 2 and 0: a steady underline cursor, a steady block, the
// terminal's default shape.
inline constexpr std::string_view underline_cursor = "\x1b[4 q";
inline constexpr std::string_view block_cursor = "\x1b[2 q";
inline constexpr std::string_view default_cursor = "\x1b[0 q";
// BEL: rings the terminal's bell.
inline constexpr std::string_view bell = "\a";

// The start-up questions, with the final byte of each reply.
// DSR 6: where is the cursor? Reply CSI row ; column R.
inline constexpr std::string_view ask_cursor_position = "\x1b[6n";
inline constexpr char cursor_position_reply = 'R';
// The kitty keyboard protocol's flags query; only a terminal that speaks the
// protocol replies, CSI ? flags u.
inline constexpr std::string_view ask_keyboard_flags = "\x1b[?u";
inline constexpr char keyboard_flags_reply = 'u';
// DA1, the primary device attributes; every terminal replies, CSI ? ... c.
inline constexpr std::string_view ask_device_attributes = "\x1b[c";
inline constexpr char device_attributes_reply = 'c';

// kitty keyboard protocol: pushes flag 1, disambiguation (Esc, Ctrl and Alt
// combinations come as CSI u), and pops it again.
inline constexpr std::string_view push_disambiguation = "\x1b[>1u";
inline constexpr std::string_view pop_keyboard_flags = "\x1b[<u";

}  // namespace textrt::terminal::esc
