// The screen in memory: the character rule, the print rule, scrolling,
// colours, and standard output on the console and redirected.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "textrt/internal/screen.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/textrt.h"
#include "test_support.h"

using namespace textrt;

namespace {

// The string_view carries its length, so a std::string converts whole, including one that holds
// zero bytes.
Text T(std::string_view bytes) { return Text(bytes); }

// A text of n distinct-looking characters: a, b, c, ... z, a, ...
std::string letters(int n) {
  // Index 79 gives 79 % 26 = 1, so letters(80) ends in b. The repeat every 26 characters lets a
  // test tell neighbouring columns apart.
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Marks every row of the window with its own letter in column 1.
void mark_rows() {
  // Row 1 gets A, row 24 gets X and row 25 gets Y, so after a scroll the letter in column 1 says
  // which old row now stands there. Each row is reached by locate and not by a line end, because a
  // line end on row 24 or 25 would scroll the rows already marked.
  for (int row = 1; row <= 25; ++row) {
    locate(static_cast<Int16>(row), 1);
    print_text(T(std::string(1, static_cast<char>('A' + row - 1))));
  }
}

class Screen : public ::testing::Test {
 protected:
  // The screen is state of the whole process, so each test starts from a fresh one: blank, grey on
  // black, cursor at row 1, column 1.
  void SetUp() override { probe::reset(); }
};

// A cursor_column of 81 stands for the pending wrap: column 80 has been written, and the cursor
// goes to the next row only when more text comes.
struct PrintCase {
  int row, column, length;
  int first_row, first_column;  // where the first character lands
  int cursor_row, cursor_column;
};

TEST_F(Screen, PrintTextPlacesTextByThePrintRule) {
  // Worked through: 200 characters from row 5, column 1 fill rows 5 and 6 with 160 and leave 40 on
  // row 7, so the cursor is in column 41. From row 3, column 40 there are 41 columns left, too few
  // for 100, so the text starts on row 4, puts 80 there and 20 on row 5, and ends in column 21.
  const PrintCase cases[] = {
      {1, 1, 80, 1, 1, 1, 81},    // a full row: pending wrap
      {1, 1, 81, 1, 1, 2, 2},     // one more goes on to the next row
      {1, 71, 10, 1, 71, 1, 81},  // ends in column 80
      {1, 75, 10, 2, 1, 2, 11},   // too long for the rest of the row: a new row
      {1, 80, 1, 1, 80, 1, 81},
      {5, 1, 200, 5, 1, 7, 41},   // flows over the following rows
      {3, 40, 100, 4, 1, 5, 21},  // longer than the row, not in column 1: new row first
  };
  for (const PrintCase& c : cases) {
    probe::reset();
    locate(static_cast<Int16>(c.row), static_cast<Int16>(c.column));
    const std::string text = letters(c.length);
    print_text(T(text));
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " length " << c.length);
    EXPECT_EQ(probe::cell_char(c.first_row, c.first_column), 'a');
    EXPECT_EQ(probe::cursor_row(), c.cursor_row);
    EXPECT_EQ(probe::cursor_column(), c.cursor_column);
    // The last character stands just before the cursor (or in column 80).
    const int last_row = c.cursor_column == 1 ? c.cursor_row - 1 : c.cursor_row;
    // The pending wrap needs no branch of its own here: 81 - 1 gives column 80, just as 41 - 1
    // gives 40.
    const int last_column = c.cursor_column == 1 ? 80 : c.cursor_column - 1;
    EXPECT_EQ(probe::cell_char(last_row, last_column), static_cast<unsigned char>(text.back()));
  }
}

TEST_F(Screen, AfterThePendingWrapTheNextTextStartsANewRow) {
  // Ten characters from column 71 end exactly in column 80 (71 + 10 - 1), which sets up the
  // pending wrap without moving to row 2.
  locate(1, 71);
  print_text("0123456789");
  EXPECT_TRUE(probe::pending_wrap());
  EXPECT_EQ(probe::cell_char(1, 80), '9');
  print_text("x");
  EXPECT_EQ(probe::cell_char(2, 1), 'x');
  EXPECT_EQ(probe::cursor_row(), 2);
  EXPECT_EQ(probe::cursor_column(), 2);
}

// The line end uses up the pending wrap instead of adding to it. If the wrap were carried out
// first and the line end after it, the cursor would be on row 5 with row 4 left blank.
TEST_F(Screen, PrintLineOfEightyBytesLeavesNoBlankRow) {
  locate(3, 1);
  print_line(T(letters(80)));
  EXPECT_EQ(probe::cursor_row(), 4);
  EXPECT_EQ(probe::cursor_column(), 1);
  print_text("next");
  EXPECT_EQ(probe::row_text(4).substr(0, 4), "next");
  EXPECT_EQ(probe::row_text(3), letters(80));
}

TEST_F(Screen, EmptyTextWritesNothingAndPrintLineOfItIsALineEnd) {
  locate(5, 10);
  print_text("");
  // An empty item must not trigger the move to a new row or change the column. The line end that
  // follows then starts from column 10 and still goes to column 1.
  EXPECT_EQ(probe::cursor_row(), 5);
  EXPECT_EQ(probe::cursor_column(), 10);
  print_line("");
  EXPECT_EQ(probe::cursor_row(), 6);
  EXPECT_EQ(probe::cursor_column(), 1);
}

TEST_F(Screen, PrintLineOnRow24ScrollsTheWindowAndLeavesRow25) {
  // The marks make the scroll visible: abc overwrites the X of row 24, then the line end moves
  // rows 2 to 24 up by one, so abc is found on row 23 and B on row 1.
  mark_rows();
  locate(24, 1);
  print_line("abc");
  EXPECT_EQ(probe::row_text(23).substr(0, 3), "abc");
  EXPECT_EQ(probe::cursor_row(), 24);
  EXPECT_EQ(probe::cursor_column(), 1);
  EXPECT_EQ(probe::cell_char(1, 1), 'B');   // row 1 was lost
  EXPECT_EQ(probe::cell_char(22, 1), 'W');  // old row 23
  EXPECT_EQ(probe::row_text(24), std::string(80, ' '));
  EXPECT_EQ(probe::cell_char(25, 1), 'Y');  // row 25 untouched
}

TEST_F(Screen, LineEndOnRow25ScrollsTheWindowAndMovesToRow24) {
  mark_rows();
  locate(25, 1);
  // There is no row 26 to go to, so the line end scrolls rows 1 to 24 instead. The X of row 24
  // moves to row 23, row 24 becomes blank for the cursor, and the Y of row 25 stays.
  print_line("");
  EXPECT_EQ(probe::cursor_row(), 24);
  EXPECT_EQ(probe::cursor_column(), 1);
  EXPECT_EQ(probe::cell_char(25, 1), 'Y');
  EXPECT_EQ(probe::cell_char(23, 1), 'X');
  EXPECT_EQ(probe::cell_char(24, 1), ' ');
}

TEST_F(Screen, TextWrappingOffRow25GoesOnOnRow24) {
  mark_rows();
  locate(25, 75);
  // Six characters from column 75 fill row 25 up to column 80. Nothing scrolls yet, since the wrap
  // is only pending; it is the g that scrolls the window and lands on row 24.
  print_text("abcdef");
  // row_text counts from 0 and columns from 1, so substr(74) begins at column 75.
  EXPECT_EQ(probe::row_text(25).substr(74), "abcdef");
  EXPECT_TRUE(probe::pending_wrap());
  print_text("g");
  EXPECT_EQ(probe::cell_char(24, 1), 'g');
  EXPECT_EQ(probe::cell_char(23, 1), 'X');
  EXPECT_EQ(probe::row_text(25).substr(74), "abcdef");
}

TEST_F(Screen, ScrolledRowIsBlankInTheCurrentColours) {
  set_color(14, 4);
  locate(24, 1);
  print_line("x");
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(probe::cell_char(24, column), ' ');
    // 0x4E is background 4 in the high half and foreground 14 in the low half. The whole new row
    // must have it, although the test printed a single character.
    EXPECT_EQ(probe::cell_attr(24, column), 0x4E);
  }
}

// The cursor's place before the code is printed, and the place expected after it.
struct ControlCase {
  int code;
  int row, column;
  int cursor_row, cursor_column;
};

// Codes that move the cursor when printed: 9 writes spaces up to the next
// column that is one more than a multiple of 8, at least one (from column 80
// to the pending wrap, 81); 10 and 13 end the line; 11 goes to row 1,
// column 1; 28 moves right one, and from column 80 to column 1 of the next
// row, except on rows 24 and 25, where it stays; 29 moves left one, and from
// column 1 to column 80 of the row above, except on rows 1 and 25, where it
// stays; 30 moves up one row and 31 down one row inside the text window,
// 30 not from row 1 or row 25, 31 not from row 24 or row 25.
TEST_F(Screen, ControlCodesMoveTheCursorWithinTheTextWindow) {
  // Tab stops are columns 9, 17, 25 and so on: from column 8 one space reaches 9, while from
  // column 9, itself a stop, eight spaces lead to 17. Rows 24 and 25 appear for code 28 because
  // neither may scroll or leave its area through a cursor move.
  const ControlCase cases[] = {
      {9, 5, 1, 5, 9},    {9, 5, 8, 5, 9},     {9, 5, 9, 5, 17},   {9, 5, 80, 5, 81},
      {10, 5, 7, 6, 1},   {13, 5, 7, 6, 1},    {11, 9, 9, 1, 1},   {28, 5, 10, 5, 11},
      {28, 5, 80, 6, 1},  {28, 24, 80, 24, 80}, {28, 25, 80, 25, 80}, {29, 5, 10, 5, 9},
      {29, 5, 1, 4, 80},  {29, 1, 1, 1, 1},    {29, 25, 1, 25, 1}, {30, 5, 3, 4, 3},
      {30, 1, 3, 1, 3},   {30, 25, 3, 25, 3},  {31, 5, 3, 6, 3},   {31, 24, 3, 24, 3},
      {31, 25, 3, 25, 3},
  };
  for (const ControlCase& c : cases) {
    // A fresh screen for each case keeps a pending wrap, such as the one the tab from column 80
    // leaves, out of the next case.
    probe::reset();
    locate(static_cast<Int16>(c.row), static_cast<Int16>(c.column));
    print_text(char_from_code(static_cast<Int16>(c.code)));
    SCOPED_TRACE(testing::Message() << "code " << c.code << " at " << c.row << "," << c.column);
    EXPECT_EQ(probe::cursor_row(), c.cursor_row);
    EXPECT_EQ(probe::cursor_column(), c.cursor_column);
  }
}

TEST_F(Screen, TabWritesSpacesInTheCurrentColours) {
  locate(2, 3);
  // From column 3 the tab fills columns 3 to 8 and the x lands in column 9. The second tab starts
  // in column 10 and fills up to column 16, which leaves the cursor in 17.
  print_text("\tx");
  set_color(1, 2);
  print_text("\t");
  for (int column = 3; column <= 8; ++column) EXPECT_EQ(probe::cell_char(2, column), ' ');
  EXPECT_EQ(probe::cell_char(2, 9), 'x');
  // Blank cells already hold spaces, so the colours show that the tab really wrote them: 0x21 is
  // background 2, foreground 1, where an untouched cell would have 0x07.
  for (int column = 10; column <= 16; ++column) EXPECT_EQ(probe::cell_attr(2, column), 0x21);
  EXPECT_EQ(probe::cursor_column(), 17);
}

TEST_F(Screen, BellCodeRingsAndChangesNothing) {
  locate(4, 4);
  print_text("\a");
  // The bell is counted by the probe, and the cursor and the row prove that no glyph was written
  // for code 7.
  EXPECT_EQ(probe::bells(), 1u);
  EXPECT_EQ(probe::cursor_column(), 4);
  EXPECT_EQ(probe::row_text(4), std::string(80, ' '));
}

TEST_F(Screen, FormFeedClearsAndOtherLowCodesAreGlyphs) {
  locate(3, 3);
  print_text("zz");
  print_text("\f");
  EXPECT_EQ(probe::cell_char(3, 3), ' ');
  EXPECT_EQ(probe::cursor_row(), 1);
  // Codes 7, 9 to 13 and 28 to 31 are absent because they act on the screen or the bell instead of
  // showing a glyph.
  const int glyph_codes[] = {0, 1, 2, 3, 4, 5, 6, 8, 14, 15, 16, 20, 25, 26, 27, 127, 255};
  for (int code : glyph_codes) {
    // Going back to the same cell for each code makes column 11 the right cursor column every
    // time, whatever the code before it did.
    locate(10, 10);
    print_text(char_from_code(static_cast<Int16>(code)));
    EXPECT_EQ(probe::cell_char(10, 10), code) << code;
    EXPECT_EQ(probe::cursor_column(), 11) << code;
  }
}

TEST_F(Screen, OutOfRangeLocateRaisesFiveAndKeepsTheCursor) {
  const std::pair<std::optional<Int16>, std::optional<Int16>> cases[] = {
      {0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, 5}, {0, std::nullopt}, {std::nullopt, 81}, {std::nullopt, 0},
  };
  locate(7, 9);
  for (const auto& [row, column] : cases) {
    EXPECT_EQ(code_of([&] { locate(row, column); }), Code::illegal_function_call);
    EXPECT_EQ(probe::cursor_row(), 7);
    EXPECT_EQ(probe::cursor_column(), 9);
  }
  locate(std::nullopt, 20);
  EXPECT_EQ(probe::cursor_row(), 7);
  EXPECT_EQ(probe::cursor_column(), 20);
  locate(25, std::nullopt);
  EXPECT_EQ(probe::cursor_row(), 25);
  EXPECT_EQ(probe::cursor_column(), 20);
}

TEST_F(Screen, OutOfRangeSetColorRaisesFiveAndKeepsTheColours) {
  set_color(3, 5);
  const std::pair<std::optional<Int16>, std::optional<Int16>> cases[] = {
      {32, std::nullopt}, {-1, std::nullopt}, {7, 16}, {7, -1}, {std::nullopt, 16},
      {40, 2}, {std::nullopt, std::nullopt},
  };
  for (const auto& [fg, bg] : cases) {
    EXPECT_EQ(code_of([&] { set_color(fg, bg); }), Code::illegal_function_call);
    print_text("x");
    EXPECT_EQ(probe::cell_attr(probe::cursor_row(), probe::cursor_column() - 1), 0x53);
  }
}

// The low four bits are the foreground modulo 16, the next three the background modulo 8, and the
// top bit blinks for foregrounds from 16 up. So 20 on 8 is 0x80 + 0 + 4 = 0x84, and 9 on 12 is 4 *
// 16 + 9 = 0x49.
TEST_F(Screen, AttributeFollowsTheFormula) {
  struct {
    Int16 fg, bg;
    unsigned char attr;
  } cases[] = {{7, 0, 0x07}, {15, 1, 0x1F}, {16, 0, 0x80}, {31, 15, 0xFF}, {9, 12, 0x49}, {0, 7, 0x70}, {20, 8, 0x84}};
  for (const auto& c : cases) {
    set_color(c.fg, c.bg);
    locate(1, 1);
    print_text("x");
    EXPECT_EQ(probe::cell_attr(1, 1), c.attr) << c.fg << " on " << c.bg;
  }
}

TEST_F(Screen, TheAttributeByteSetsAndGivesTheColours) {
  // attribute: the set_color it stands for, and what read_cell gives
  struct Case {
    Int16 attribute;
    Int16 foreground;
    Int16 background;
  };
  const Case cases[] = {{0x07, 7, 0}, {0x1E, 14, 1}, {0x9F, 31, 1}, {0x70, 0, 7}, {0xFF, 31, 7}, {0x00, 0, 0}};
  for (const Case& c : cases) {
    set_attribute(c.attribute);
    EXPECT_EQ(current_attribute(), c.attribute);
    locate(2, 1);
    print_text("y");
    EXPECT_EQ(probe::cell_attr(2, 1), c.attribute);
    const ScreenCell cell = read_cell(2, 1);
    EXPECT_EQ((std::pair<int, int>{cell.foreground, cell.background}), (std::pair<int, int>{c.foreground, c.background}));
    // set_color gives the same attribute.
    set_color(c.foreground, c.background);
    EXPECT_EQ(current_attribute(), c.attribute);
  }
  // A background of 8 to 15 shows as 0 to 7; the attribute says so.
  set_color(7, 12);
  EXPECT_EQ(current_attribute(), 0x47);
  // set_color with one colour keeps the other one set_attribute gave.
  set_attribute(0x1E);
  set_color(std::nullopt, 2);
  EXPECT_EQ(current_attribute(), 0x2E);
  for (Int16 wrong : {-1, 256}) {
    EXPECT_EQ(code_of([&] { set_attribute(wrong); }), Code::illegal_function_call) << wrong;
  }
  EXPECT_EQ(current_attribute(), 0x2E);
}

TEST_F(Screen, OmittedColourKeepsItsValueAndCellsKeepTheirs) {
  // The attribute goes 0x64, then 0x69 with foreground 9, 0x29 with background 2, and 0xAF with
  // foreground 31 (0x80 + 0x20 + 0x0F). The cells are read after all four prints, so a colour
  // change that altered cells already written would show.
  set_color(4, 6);
  print_text("a");
  set_color(9);
  print_text("b");
  set_color(std::nullopt, 2);
  print_text("c");
  set_color(31);
  print_text("d");
  EXPECT_EQ(probe::cell_attr(1, 1), 0x64);
  EXPECT_EQ(probe::cell_attr(1, 2), 0x69);
  EXPECT_EQ(probe::cell_attr(1, 3), 0x29);
  EXPECT_EQ(probe::cell_attr(1, 4), 0xAF);  // blinking white
}

TEST_F(Screen, PrintNumberWritesSignDigitsAndASpace) {
  // A number that is not negative has a space where the sign would be. -32768 is in the table
  // because its positive counterpart does not fit in an Int16, so digits made by negating in that
  // type would overflow.
  const std::pair<Int16, const char*> cases[] = {
      {52, " 52 "}, {-7, "-7 "}, {0, " 0 "}, {-32768, "-32768 "}, {32767, " 32767 "}, {1, " 1 "},
  };
  for (const auto& [number, text] : cases) {
    probe::reset();
    print_number(number);
    const std::string expected = text;
    EXPECT_EQ(probe::row_text(1).substr(0, expected.size()), expected) << number;
    // Printing starts in column 1, so the cursor ends one past the text: the four characters of 52
    // with its two spaces leave it in column 5.
    EXPECT_EQ(probe::cursor_column(), static_cast<int>(expected.size()) + 1) << number;
  }
}

TEST_F(Screen, PrintNumberIsOneItemOfThePrintRule) {
  locate(1, 78);
  print_number(-123);  // five columns do not fit in three
  // The sign, the digits and the trailing space move to the new row together; none of them stays
  // behind in columns 78 to 80.
  EXPECT_EQ(probe::row_text(2).substr(0, 5), "-123 ");
}

TEST_F(Screen, ClearScreenBlanksInTheCurrentColours) {
  const std::pair<std::pair<Int16, Int16>, unsigned char> cases[] = {
      {{7, 1}, 0x17}, {{31, 0}, 0x8F}, {{2, 12}, 0x42}};
  for (const auto& [colours, attr] : cases) {
    // Without letters on the screen a clear that did nothing to the characters would pass. The
    // marks use the colours of the case before, so the attributes have to change too.
    mark_rows();
    set_color(colours.first, colours.second);
    clear_screen();
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        // ASSERT ends the test at the first wrong cell; EXPECT could report up to 2000 cells twice
        // over.
        ASSERT_EQ(probe::cell_char(row, column), ' ');
        ASSERT_EQ(probe::cell_attr(row, column), attr);
      }
    }
    EXPECT_EQ(probe::cursor_row(), 1);
    EXPECT_EQ(probe::cursor_column(), 1);
  }
}

TEST_F(Screen, StartsInGreyOnBlackWithTheCursorHiddenByTheFirstScreenOperation) {
  probe::reset({.start_row = 9, .start_column = 33});
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::plain);
  print_text("x");
  EXPECT_EQ(probe::cell_char(9, 33), 'x');
  EXPECT_EQ(probe::cell_attr(9, 33), 0x07);
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::hidden);
}

TEST_F(Screen, StartOnRow25ScrollsAtTheFirstScreenOperation) {
  // The scroll that moves a start on row 25 to row 24 is put off until a screen operation, so
  // reading a key must leave the cursor on row 25. The column is kept: the x lands in column 10.
  probe::reset({.start_row = 25, .start_column = 10});
  (void)poll_key();  // not a screen operation
  EXPECT_EQ(probe::cursor_row(), 25);
  print_text("x");
  EXPECT_EQ(probe::cell_char(24, 10), 'x');
  EXPECT_EQ(probe::cursor_row(), 24);
  EXPECT_EQ(probe::cursor_column(), 11);
}

// ---------------------------------------------------------------------------
// Standard output

TEST_F(Screen, StandardOutputOnTheConsoleGoesThroughTheConsoleDevice) {
  // The pipe is given as the output descriptor, so a byte that went around the console device
  // would turn up in it; it must stay empty.
  Pipe out;
  probe::reset({.output_fd = out.write_end()});
  locate(4, 1);
  detail::standard_output("\r\nFile not found");
  EXPECT_EQ(probe::row_text(5).substr(0, 14), "File not found");
  EXPECT_EQ(out.take(), "");
}

TEST_F(Screen, RedirectedStandardOutputTakesThePrintOperations) {
  struct Case {
    // The stream has a column count of its own under the same rules as the screen. A tab after ab
    // adds six spaces to reach column 9, and abc after 79 characters does not fit in the one
    // column left, so CR LF comes first. standard_output passes its bytes on without either rule.
    std::function<void()> steps;
    std::string bytes;
  } cases[] = {
      {[] { print_text("ab"); }, "ab"},
      {[] { print_line("x"); }, "x\r\n"},
      {[] { print_text("a\nb\rc"); }, "a\r\nb\r\nc"},
      {[] { print_text("ab\tc"); }, "ab      c"},
      {[] { print_number(-12); }, "-12 "},
      {[] { print_text(T(std::string("\xc9\xcd\xbb", 3))); }, "\xc9\xcd\xbb"},  // code page 437 bytes as they are
      {[] { print_text(T(std::string(79, 'x'))); print_text("abc"); }, std::string(79, 'x') + "\r\nabc"},
      {[] { print_text(T(std::string(80, 'x'))); print_text("y"); }, std::string(80, 'x') + "\r\ny"},
      {[] { print_text(T(std::string(85, 'x'))); }, std::string(80, 'x') + "\r\n" + std::string(5, 'x')},
      {[] { print_text("a"); detail::standard_output("*Break*"); }, "a*Break*"},
  };
  for (const Case& c : cases) {
    // A new pipe for each case means take returns the bytes of that case alone.
    Pipe out;
    probe::reset({.stdout_console = false, .output_fd = out.write_end()});
    c.steps();
    EXPECT_EQ(out.take(), c.bytes);
    // Print operations that go to the stream must leave the screen untouched.
    EXPECT_EQ(probe::row_text(1), std::string(80, ' '));
  }
}

TEST_F(Screen, RedirectedStandardOutputLeavesLocateColoursAndClearOnTheScreen) {
  Pipe out;
  probe::reset({.stdout_console = false, .output_fd = out.write_end()});
  set_color(7, 1);
  clear_screen();
  locate(5, 6);
  print_text("on the stream");
  EXPECT_EQ(probe::cell_attr(10, 10), 0x17);
  // The cursor is still where locate put it, because the printed text advanced the stream's column
  // and not the screen's cursor.
  EXPECT_EQ(probe::cursor_row(), 5);
  EXPECT_EQ(probe::cursor_column(), 6);
  EXPECT_EQ(out.take(), "on the stream");
  // The first take has emptied the pipe, so the bell byte is all that can be in it now.
  beep();
  EXPECT_EQ(out.take(), "\a");
}

}  // namespace
