// The cells, the cursor and the text window: drawing any character at a
// place, reading cells, clearing to the end of a line, saving and restoring
// a rectangle, the visible cursor the program chooses, and the rows that
// printing scrolls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/terminal/screen_cells.h"
#include "textrt/terminal/terminal_signals.h"
#include "textrt/textrt.h"

using namespace textrt;

namespace {

class ScreenCells : public ::testing::Test {
 protected:
  void SetUp() override { probe::reset(); }
};

// Marks every row with its own letter in column 1.
void mark_rows() {
  for (int row = 1; row <= 25; ++row) draw_char(static_cast<Int16>(row), 1, static_cast<Int16>('A' + row - 1));
}

TEST_F(ScreenCells, DrawCharDrawsEveryCodeAsItsGlyphWithoutMovingTheCursor) {
  set_color(14, 1);
  locate(3, 5);
  for (int code = 0; code <= 255; ++code) {
    const Int16 row = static_cast<Int16>(1 + code / 80);
    const Int16 column = static_cast<Int16>(1 + code % 80);
    draw_char(row, column, static_cast<Int16>(code));
    ASSERT_EQ(probe::cell_char(row, column), code) << code;
    ASSERT_EQ(probe::cell_attr(row, column), 0x1E) << code;
  }
  EXPECT_EQ(probe::cursor_row(), 3);
  EXPECT_EQ(probe::cursor_column(), 5);
  EXPECT_EQ(probe::bells(), 0u) << "code 7 is drawn, not rung";
  // Nothing scrolls, even at the last cell of the screen.
  draw_char(25, 80, 30);
  EXPECT_EQ(probe::cell_char(25, 80), 30);
  EXPECT_EQ(probe::cell_char(1, 1), 0);
}

TEST_F(ScreenCells, DrawTextIsCutAtColumn80) {
  locate(10, 10);
  draw_text(2, 75, Text(std::string_view("\x07\x08\x09\x0a\x0b\x0c\x0d\x1eX", 9)));
  EXPECT_EQ(probe::row_text(2).substr(74), std::string("\x07\x08\x09\x0a\x0b\x0c", 6));
  EXPECT_EQ(probe::row_text(3), std::string(80, ' '));
  EXPECT_EQ(probe::cursor_row(), 10);
  EXPECT_EQ(probe::cursor_column(), 10);
}

TEST_F(ScreenCells, ReadCellGivesTheCodeAndColours) {
  set_color(28, 3);  // blinking light red on cyan
  locate(4, 7);
  print_text("Q");
  const ScreenCell c = read_cell(4, 7);
  EXPECT_EQ(c.code, 'Q');
  EXPECT_EQ(c.foreground, 28);
  EXPECT_EQ(c.background, 3);
  set_color(7, 12);  // a background of 8 to 15 shows as 0 to 7
  draw_char(4, 8, 219);
  EXPECT_EQ(read_cell(4, 8).background, 4);
  EXPECT_EQ(read_cell(4, 8).code, 219);
}

TEST_F(ScreenCells, PlacesOffTheScreenAreRefused) {
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"read row 0", [] { (void)read_cell(0, 1); }},
      {"read row 26", [] { (void)read_cell(26, 1); }},
      {"read column 0", [] { (void)read_cell(1, 0); }},
      {"read column 81", [] { (void)read_cell(1, 81); }},
      {"draw code -1", [] { draw_char(1, 1, -1); }},
      {"draw code 256", [] { draw_char(1, 1, 256); }},
      {"draw column 81", [] { draw_char(1, 81, 65); }},
      {"draw text row 26", [] { draw_text(26, 1, "x"); }},
      {"save swapped rows", [] { (void)save_cells(5, 1, 4, 10); }},
      {"save swapped columns", [] { (void)save_cells(1, 10, 4, 9); }},
      {"save off the screen", [] { (void)save_cells(1, 1, 26, 80); }},
      {"restore a block that does not add up", [] { restore_cells(CellBlock{.top = 1, .left = 1, .rows = 2, .columns = 2, .cells = {}}); }},
      {"restore off the screen",
       [] { restore_cells(CellBlock{.top = 25, .left = 80, .rows = 1, .columns = 2, .cells = {{}, {}}}); }},
      {"window row 0", [] { set_text_window(0, 10); }},
      {"window row 25", [] { set_text_window(1, 25); }},
      {"window upside down", [] { set_text_window(10, 9); }},
      {"window column 0", [] { set_text_window(1, 0, 10, 40); }},
      {"window column 81", [] { set_text_window(1, 10, 10, 81); }},
      {"window columns swapped", [] { set_text_window(1, 41, 10, 40); }},
      {"window of columns on row 25", [] { set_text_window(1, 1, 25, 40); }},
  };
  draw_char(1, 1, 'k');
  for (const Case& c : cases) EXPECT_EQ(code_of(c.call), Code::illegal_function_call) << c.what;
  EXPECT_EQ(probe::cell_char(1, 1), 'k');
  EXPECT_EQ(text_window_top(), 1);
  EXPECT_EQ(text_window_bottom(), 24);
  EXPECT_EQ(text_window_left(), 1);
  EXPECT_EQ(text_window_right(), 80);
}

TEST_F(ScreenCells, ClearToLineEndBlanksFromTheCursorOn) {
  set_color(7, 0);
  locate(5, 1);
  print_text(Text(std::string(80, 'x')));  // pending wrap: nothing to clear
  clear_to_line_end();
  EXPECT_EQ(probe::row_text(5), std::string(80, 'x'));
  set_color(15, 2);
  locate(5, 30);
  clear_to_line_end();
  EXPECT_EQ(probe::row_text(5), std::string(29, 'x') + std::string(51, ' '));
  EXPECT_EQ(probe::cell_attr(5, 30), 0x2F);
  EXPECT_EQ(probe::cell_attr(5, 29), 0x07);
  EXPECT_EQ(probe::cursor_column(), 30);
}

TEST_F(ScreenCells, ABoxDrawnOverAListIsTakenAwayAgain) {
  mark_rows();
  set_color(2, 0);
  locate(12, 3);
  print_text("list line");
  const CellBlock under = save_cells(10, 2, 14, 40);
  EXPECT_EQ(under.rows, 5);
  EXPECT_EQ(under.columns, 39);
  set_color(15, 4);
  for (Int16 row = 10; row <= 14; ++row) draw_text(row, 2, Text(std::string(39, '#')));
  EXPECT_EQ(probe::cell_char(12, 3), '#');
  restore_cells(under);
  EXPECT_EQ(probe::row_text(12).substr(0, 12), "L list line ");
  EXPECT_EQ(probe::cell_attr(12, 3), 0x02);
  EXPECT_EQ(probe::cell_char(12, 1), 'L');
  EXPECT_EQ(probe::cell_char(10, 2), ' ');
  EXPECT_EQ(probe::cell_attr(10, 2), 0x07);
}

TEST_F(ScreenCells, TheCursorsPlace) {
  locate(7, 79);
  EXPECT_EQ(cursor_row(), 7);
  EXPECT_EQ(cursor_column(), 79);
  print_text("ab");
  EXPECT_EQ(cursor_column(), 81) << "the pending wrap";
  print_text("c");
  EXPECT_EQ(cursor_row(), 8);
  EXPECT_EQ(cursor_column(), 2);
}

TEST_F(ScreenCells, TheVisibleCursorIsThePrograms) {
  clear_screen();
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::hidden);
  EXPECT_FALSE(cursor_shown());
  show_cursor();
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::underline);
  EXPECT_TRUE(cursor_shown());
  show_cursor(CursorShape::block);
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::block);
  // input_line shows its own and gives the program's back.
  show_cursor(CursorShape::underline);
  probe::type("\x12x\r");  // Ins: the insert mode's block while it waits
  EXPECT_EQ(input_line("").str(), "x");
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::underline);
  hide_cursor();
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::hidden);
  probe::type("y\r");
  EXPECT_EQ(input_line("").str(), "y");
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::hidden);
}

TEST_F(ScreenCells, PrintingScrollsTheTextWindowAlone) {
  mark_rows();
  set_text_window(5, 10);
  EXPECT_EQ(probe::cursor_row(), 5);
  EXPECT_EQ(probe::cursor_column(), 1);
  for (int i = 0; i < 8; ++i) print_line(Text("line " + std::to_string(i)));
  // Lines 0 to 7 went through rows 5 to 10: the last five and the blank row
  // of the cursor are left.
  EXPECT_EQ(probe::row_text(5).substr(0, 6), "line 3");
  EXPECT_EQ(probe::row_text(9).substr(0, 6), "line 7");
  EXPECT_EQ(probe::row_text(10), std::string(80, ' '));
  EXPECT_EQ(probe::cursor_row(), 10);
  for (int row : {1, 4, 11, 24, 25}) EXPECT_EQ(probe::cell_char(row, 1), 'A' + row - 1) << row;
  // A line end below the window scrolls the window and comes back into it.
  locate(25, 1);
  print_line("");
  EXPECT_EQ(probe::cursor_row(), 10);
  EXPECT_EQ(probe::row_text(5).substr(0, 6), "line 4");
  EXPECT_EQ(probe::cell_char(25, 1), 'Y');
  clear_text_window();
  EXPECT_EQ(probe::row_text(7), std::string(80, ' '));
  EXPECT_EQ(probe::cell_char(4, 1), 'D');
  EXPECT_EQ(probe::cell_char(11, 1), 'K');
  EXPECT_EQ(probe::cursor_row(), 5);
  reset_text_window();
  EXPECT_EQ(text_window_top(), 1);
  EXPECT_EQ(text_window_bottom(), 24);
  locate(24, 1);
  print_line("");
  EXPECT_EQ(probe::cell_char(1, 1), 'B') << "rows 1 to 24 scroll again";
}

// A window of columns: printing flows, wraps, tabs and scrolls within it;
// the cells beside it stay.
TEST_F(ScreenCells, PrintingFlowsWithinAWindowOfColumns) {
  mark_rows();
  for (int row = 1; row <= 25; ++row) draw_char(static_cast<Int16>(row), 80, '|');
  set_text_window(3, 21, 6, 30);
  EXPECT_EQ((std::vector<int>{text_window_top(), text_window_left(), text_window_bottom(), text_window_right()}),
            (std::vector<int>{3, 21, 6, 30}));
  EXPECT_EQ(probe::cursor_row(), 3);
  EXPECT_EQ(probe::cursor_column(), 21);
  // what is printed: where the text stands, and where the cursor is after
  struct Step {
    std::function<void()> print;
    int row, column;
    const char* cells;  // the window's ten columns of row
    int cursor_row, cursor_column;
  };
  const Step steps[] = {
      {[] { print_text("abcdefghij"); }, 3, 21, "abcdefghij", 3, 31},           // fills the row: the pending wrap
      {[] { print_text("k"); }, 4, 21, "k         ", 4, 22},                   // wraps to the window's first column
      {[] { print_text("longer one"); }, 5, 21, "longer one", 5, 31},          // does not fit: a new row
      {[] { print_line(""); }, 5, 21, "longer one", 6, 21},                    // the line end to the first column
      {[] { print_text("\tx"); }, 6, 21, "        x ", 6, 30},                // a tab: eight columns from the left
      {[] { print_line("y"); }, 5, 21, "        xy", 6, 21},                   // on the last row: the window scrolls
  };
  for (const Step& step : steps) {
    step.print();
    EXPECT_EQ(probe::row_text(step.row).substr(20, 10), step.cells) << step.cells;
    EXPECT_EQ(probe::cursor_row(), step.cursor_row) << step.cells;
    EXPECT_EQ(probe::cursor_column(), step.cursor_column) << step.cells;
  }
  // Beside the window nothing moved: the row letters and the bars stay.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(probe::cell_char(row, 1), 'A' + row - 1) << row;
    EXPECT_EQ(probe::cell_char(row, 80), '|') << row;
  }
  clear_text_window();
  for (int row = 3; row <= 6; ++row) EXPECT_EQ(probe::row_text(row).substr(20, 10), std::string(10, ' ')) << row;
  EXPECT_EQ(probe::cell_char(4, 1), 'D');
  EXPECT_EQ(probe::cursor_column(), 21);
  // The window of rows alone has every column again.
  set_text_window(3, 6);
  EXPECT_EQ(text_window_left(), 1);
  EXPECT_EQ(text_window_right(), 80);
  reset_text_window();
}

// Where the shell's next line starts once the run is over: a fresh line
// below what the program showed, at or below the cursor.
TEST_F(ScreenCells, TheFreshLineLiesBelowWhatTheProgramShowed) {
  struct Case {
    const char* what;
    std::function<void()> draw;
    int row;  // the fresh line's row; 26 is below the screen
  };
  const Case cases[] = {
      {"nothing drawn", [] {}, 1},
      {"a line printed", [] { print_line("hello"); }, 2},
      {"a text without its line end", [] { print_text("Name: "); }, 2},
      {"the pending wrap on row 3", [] { locate(3, 1); print_text(std::string(80, 'x')); }, 4},
      {"drawn lower than the cursor", [] { draw_text(20, 5, "status"); locate(4, 1); }, 21},
      {"blanks in the default colours show nothing", [] { locate(10, 1); print_text("        "); locate(2, 1); }, 2},
      {"blanks on blue show", [] { set_color(7, 1); clear_screen(); }, 26},
      {"the bottom row drawn", [] { locate(25, 1); print_text("row 25"); locate(5, 1); }, 26},
      {"the cursor parked in the last cell", [] { locate(25, 80); }, 26},
      {"the cursor at the start of row 25", [] { locate(25, 1); }, 25},
  };
  for (const Case& c : cases) {
    probe::reset();
    c.draw();
    EXPECT_EQ(terminal::fresh_line_row(), c.row) << c.what;
  }
}

}  // namespace
