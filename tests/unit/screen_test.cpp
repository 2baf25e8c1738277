// The screen in memory: the character rule, the print rule, scrolling,
// colours, the console device, redirected output and the renderer's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "textrt/system/cp437.h"
#include "textrt/terminal/renderer.h"
#include "textrt/terminal/requests.h"
#include "textrt/terminal/terminal.h"
#include "textrt/internal/screen.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/textrt.h"
#include "test_support.h"

using namespace textrt;

namespace {

Text T(std::string_view bytes) { return Text(bytes); }

// A text of n distinct-looking characters: a, b, c, ... z, a, ...
std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Marks every row of the window with its own letter in column 1.
void mark_rows() {
  for (int row = 1; row <= 25; ++row) {
    locate(static_cast<Int16>(row), 1);
    print_text(T(std::string(1, static_cast<char>('A' + row - 1))));
  }
}

class Screen : public ::testing::Test {
 protected:
  void SetUp() override { probe::reset(); }
};

struct PrintCase {
  int row, column, length;
  int first_row, first_column;  // where the first character lands
  int cursor_row, cursor_column;
};

TEST_F(Screen, PrintTextPlacesTextByThePrintRule) {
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
    const int last_column = c.cursor_column == 1 ? 80 : c.cursor_column - 1;
    EXPECT_EQ(probe::cell_char(last_row, last_column), static_cast<unsigned char>(text.back()));
  }
}

TEST_F(Screen, AfterThePendingWrapTheNextTextStartsANewRow) {
  locate(1, 71);
  print_text("0123456789");
  EXPECT_TRUE(probe::pending_wrap());
  EXPECT_EQ(probe::cell_char(1, 80), '9');
  print_text("x");
  EXPECT_EQ(probe::cell_char(2, 1), 'x');
  EXPECT_EQ(probe::cursor_row(), 2);
  EXPECT_EQ(probe::cursor_column(), 2);
}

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
  EXPECT_EQ(probe::cursor_row(), 5);
  EXPECT_EQ(probe::cursor_column(), 10);
  print_line("");
  EXPECT_EQ(probe::cursor_row(), 6);
  EXPECT_EQ(probe::cursor_column(), 1);
}

TEST_F(Screen, PrintLineOnRow24ScrollsTheWindowAndLeavesRow25) {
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
  print_text("abcdef");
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
    EXPECT_EQ(probe::cell_attr(24, column), 0x4E);
  }
}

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
  const ControlCase cases[] = {
      {9, 5, 1, 5, 9},    {9, 5, 8, 5, 9},     {9, 5, 9, 5, 17},   {9, 5, 80, 5, 81},
      {10, 5, 7, 6, 1},   {13, 5, 7, 6, 1},    {11, 9, 9, 1, 1},   {28, 5, 10, 5, 11},
      {28, 5, 80, 6, 1},  {28, 24, 80, 24, 80}, {28, 25, 80, 25, 80}, {29, 5, 10, 5, 9},
      {29, 5, 1, 4, 80},  {29, 1, 1, 1, 1},    {29, 25, 1, 25, 1}, {30, 5, 3, 4, 3},
      {30, 1, 3, 1, 3},   {30, 25, 3, 25, 3},  {31, 5, 3, 6, 3},   {31, 24, 3, 24, 3},
      {31, 25, 3, 25, 3},
  };
  for (const ControlCase& c : cases) {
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
  print_text("\tx");
  set_color(1, 2);
  print_text("\t");
  for (int column = 3; column <= 8; ++column) EXPECT_EQ(probe::cell_char(2, column), ' ');
  EXPECT_EQ(probe::cell_char(2, 9), 'x');
  for (int column = 10; column <= 16; ++column) EXPECT_EQ(probe::cell_attr(2, column), 0x21);
  EXPECT_EQ(probe::cursor_column(), 17);
}

TEST_F(Screen, BellCodeRingsAndChangesNothing) {
  locate(4, 4);
  print_text("\a");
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
  const int glyph_codes[] = {0, 1, 2, 3, 4, 5, 6, 8, 14, 15, 16, 20, 25, 26, 27, 127, 255};
  for (int code : glyph_codes) {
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
    EXPECT_EQ(code_of([&] { locate(row, column); }), 5);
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
    EXPECT_EQ(code_of([&] { set_color(fg, bg); }), 5);
    print_text("x");
    EXPECT_EQ(probe::cell_attr(probe::cursor_row(), probe::cursor_column() - 1), 0x53);
  }
}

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

TEST_F(Screen, OmittedColourKeepsItsValueAndCellsKeepTheirs) {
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
  const std::pair<Int16, const char*> cases[] = {
      {52, " 52 "}, {-7, "-7 "}, {0, " 0 "}, {-32768, "-32768 "}, {32767, " 32767 "}, {1, " 1 "},
  };
  for (const auto& [number, text] : cases) {
    probe::reset();
    print_number(number);
    const std::string expected = text;
    EXPECT_EQ(probe::row_text(1).substr(0, expected.size()), expected) << number;
    EXPECT_EQ(probe::cursor_column(), static_cast<int>(expected.size()) + 1) << number;
  }
}

TEST_F(Screen, PrintNumberIsOneItemOfThePrintRule) {
  locate(1, 78);
  print_number(-123);  // five columns do not fit in three
  EXPECT_EQ(probe::row_text(2).substr(0, 5), "-123 ");
}

TEST_F(Screen, ClearScreenBlanksInTheCurrentColours) {
  const std::pair<std::pair<Int16, Int16>, unsigned char> cases[] = {
      {{7, 1}, 0x17}, {{31, 0}, 0x8F}, {{2, 12}, 0x42}};
  for (const auto& [colours, attr] : cases) {
    mark_rows();
    set_color(colours.first, colours.second);
    clear_screen();
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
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
  probe::reset({.start_row = 25, .start_column = 10});
  (void)poll_key();  // not a screen operation
  EXPECT_EQ(probe::cursor_row(), 25);
  print_text("x");
  EXPECT_EQ(probe::cell_char(24, 10), 'x');
  EXPECT_EQ(probe::cursor_row(), 24);
  EXPECT_EQ(probe::cursor_column(), 11);
}

// ---------------------------------------------------------------------------
// The printer echo

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/textrt-printer-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = name;
  }
  void TearDown() override {
    terminal::requests().printer_echo.store(false);
    ::unsetenv("TEXTRT_PRINTER");
    probe::reset();
    ::unlink(path_.c_str());
  }
  std::string printed() const { return read_file(path_); }
  std::string path_;
};

TEST_F(Printer, WhileTheEchoIsOnWrittenCharactersGoToThePrinter) {
  ::setenv("TEXTRT_PRINTER", path_.c_str(), 1);
  probe::reset();
  print_text("before ");
  terminal::requests().printer_echo.store(true);
  print_line("abc");
  print_text("\t!");
  locate(10, 1);
  print_number(7);
  terminal::requests().printer_echo.store(false);
  print_text("after");
  EXPECT_EQ(printed(), "abc\r\n        ! 7 ");
  EXPECT_EQ(probe::row_text(1).substr(0, 10), "before abc");  // the screen as ever
}

TEST_F(Printer, APrinterThatCannotBeWrittenIsADeviceFault) {
  ::setenv("TEXTRT_PRINTER", "/nonexistent-folder/printer", 1);
  probe::reset();
  terminal::requests().printer_echo.store(true);
  EXPECT_EQ(code_of([] { print_text("x"); }), 25);
}

TEST_F(Printer, WithoutAPrinterTheEchoGoesNowhere) {
  ::unsetenv("TEXTRT_PRINTER");
  probe::reset();
  terminal::requests().printer_echo.store(true);
  EXPECT_EQ(code_of([] { print_line("x"); }), 0);
  EXPECT_EQ(probe::cell_char(1, 1), 'x');
}

// ---------------------------------------------------------------------------
// The console device

TEST_F(Screen, ConsoleDeviceActsOnControlsAndKeepsCellColours) {
  set_color(2, 0);
  clear_screen();
  set_color(5, 1);
  locate(3, 5);
  detail::console_write("ab\rc\n\x08x\ty\a");
  EXPECT_EQ(probe::row_text(3).substr(0, 6), "c   ab");
  EXPECT_EQ(probe::cell_attr(3, 1), 0x02);  // written over: the colour stays
  // LF went down a row in the same column, BS moved left, TAB to column 9.
  EXPECT_EQ(probe::cell_char(4, 1), 'x');
  EXPECT_EQ(probe::cell_char(4, 9), 'y');
  EXPECT_EQ(probe::bells(), 1u);
  EXPECT_EQ(probe::cursor_row(), 4);
  EXPECT_EQ(probe::cursor_column(), 10);
}

TEST_F(Screen, ConsoleDeviceWrapsAfterColumn80AndScrollsFromRow24) {
  mark_rows();
  locate(24, 78);
  detail::console_write("abcd");
  EXPECT_EQ(probe::row_text(23).substr(77), "abc");
  EXPECT_EQ(probe::cell_char(24, 1), 'd');
  EXPECT_EQ(probe::cell_char(1, 1), 'B');
  detail::console_write("\r\n");
  EXPECT_EQ(probe::cell_char(23, 1), 'd');
  EXPECT_EQ(probe::cursor_row(), 24);
  EXPECT_EQ(probe::cell_char(25, 1), 'Y');
}

struct DeviceCase {
  const char* bytes;
  int row, column;         // cursor afterwards
  int check_row, check_column;
  unsigned char expected;  // the cell's character afterwards
};

TEST_F(Screen, ConsoleDeviceHonoursCursorAndEraseSequences) {
  const DeviceCase cases[] = {
      {"\x1b[5;10HZ", 5, 11, 5, 10, 'Z'},
      {"\x1b[5;10H\x1b[2AZ", 3, 11, 3, 10, 'Z'},
      {"\x1b[5;10H\x1b[BZ", 6, 11, 6, 10, 'Z'},
      {"\x1b[5;10H\x1b[3CZ", 5, 14, 5, 13, 'Z'},
      {"\x1b[5;10H\x1b[4DZ", 5, 7, 5, 6, 'Z'},
      {"\x1b[5;10H\x1b[20GZ", 5, 21, 5, 20, 'Z'},
      {"\x1b[5;10H\x1b[8dZ", 8, 11, 8, 10, 'Z'},
      {"\x1b[5;10H\x1b[2EZ", 7, 2, 7, 1, 'Z'},
      {"\x1b[99;99HZ", 25, 81, 25, 80, 'Z'},
      {"\x1b[HZ", 1, 2, 1, 1, 'Z'},
      {"\x1b[31;1mR\x1b[0m", 1, 2, 1, 1, 'R'},         // colours dropped
      {"\x1b]0;title\x07T", 1, 2, 1, 1, 'T'},          // a title dropped
      {"\x1b[?25l\x1b(BQ", 1, 2, 1, 1, 'Q'},           // modes dropped
      {"\xc3\xa9", 1, 2, 1, 1, 130},                   // e acute
      {"\xe2\x95\x94", 1, 2, 1, 1, 201},               // box drawings
      {"\xe2\x82\xac", 1, 2, 1, 1, '?'},               // euro sign: no glyph
      {"\xff", 1, 2, 1, 1, '?'},                       // not UTF-8
      {"\xe2\x98\xba", 1, 2, 1, 1, 1},                 // smiling face
  };
  for (const DeviceCase& c : cases) {
    probe::reset();
    locate(1, 1);
    print_text(T(letters(80)));
    locate(1, 1);
    detail::console_write(c.bytes);
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(probe::cursor_row(), c.row);
    EXPECT_EQ(probe::cursor_column(), c.column);
    EXPECT_EQ(probe::cell_char(c.check_row, c.check_column), c.expected);
  }
}

TEST_F(Screen, ConsoleDeviceErasesInTheCurrentColours) {
  for (int row = 1; row <= 25; ++row) {
    locate(static_cast<Int16>(row), 1);
    print_text(T(letters(80)));
  }
  set_color(7, 4);
  locate(3, 10);
  detail::console_write("\x1b[K");
  EXPECT_EQ(probe::row_text(3), letters(9) + std::string(71, ' '));
  EXPECT_EQ(probe::cell_attr(3, 80), 0x47);
  locate(4, 10);
  detail::console_write("\x1b[1K");
  EXPECT_EQ(probe::row_text(4), std::string(10, ' ') + letters(80).substr(10));
  locate(5, 10);
  detail::console_write("\x1b[2K");
  EXPECT_EQ(probe::row_text(5), std::string(80, ' '));
  locate(20, 5);
  detail::console_write("\x1b[J");
  EXPECT_EQ(probe::row_text(20), letters(4) + std::string(76, ' '));
  EXPECT_EQ(probe::row_text(25), std::string(80, ' '));
  EXPECT_EQ(probe::row_text(19), letters(80));
  detail::console_write("\x1b[2J");
  EXPECT_EQ(probe::row_text(1), std::string(80, ' '));
  EXPECT_EQ(probe::cursor_row(), 20);  // ED leaves the cursor
}

TEST_F(Screen, ConsoleDeviceKeepsSequencesSplitOverWrites) {
  detail::console_write("\x1b[1");
  detail::console_write("2;3");
  detail::console_write("HZ\xe2\x95");
  detail::console_write("\x97");
  EXPECT_EQ(probe::cell_char(12, 3), 'Z');
  EXPECT_EQ(probe::cell_char(12, 4), 187);
}

// ---------------------------------------------------------------------------
// Standard output

TEST_F(Screen, StandardOutputOnTheConsoleGoesThroughTheConsoleDevice) {
  Pipe out;
  probe::reset({.output_fd = out.write_end()});
  locate(4, 1);
  detail::standard_output("\r\nFile not found");
  EXPECT_EQ(probe::row_text(5).substr(0, 14), "File not found");
  EXPECT_EQ(out.take(), "");
}

TEST_F(Screen, RedirectedStandardOutputTakesThePrintOperations) {
  struct Case {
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
    Pipe out;
    probe::reset({.stdout_console = false, .output_fd = out.write_end()});
    c.steps();
    EXPECT_EQ(out.take(), c.bytes);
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
  EXPECT_EQ(probe::cursor_row(), 5);
  EXPECT_EQ(probe::cursor_column(), 6);
  EXPECT_EQ(out.take(), "on the stream");
  beep();
  EXPECT_EQ(out.take(), "\a");
}

// ---------------------------------------------------------------------------
// The renderer's bytes

class Rendered : public ::testing::Test {
 protected:
  void SetUp() override {
    probe::reset();
    terminal::attach_renderer(out_.write_end());
  }
  void TearDown() override { terminal::detach_renderer(); }
  std::string sent_on_update() {
    terminal::update_terminal();
    return out_.take();
  }
  Pipe out_;
};

TEST(SgrMap, ColoursAreSentByTheColourTheyShow) {
  // PC colour n: SGR 30 + m / 90 + m with m = 0, 4, 2, 6, 1, 5, 3, 7.
  const int fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int f = 0; f < 16; ++f) {
    for (int b = 0; b < 8; ++b) {
      const unsigned char attr = static_cast<unsigned char>(b << 4 | f);
      EXPECT_EQ(terminal::sgr_parameters(attr), "0;" + std::to_string(fg[f]) + ";" + std::to_string(bg[b]));
      EXPECT_EQ(terminal::sgr_parameters(attr | 0x80),
                "0;5;" + std::to_string(fg[f]) + ";" + std::to_string(bg[b]));
    }
  }
}

TEST_F(Rendered, GreyOnBlackIsSentExplicitly) {
  print_text("A");
  const std::string bytes = sent_on_update();
  EXPECT_NE(bytes.find("\x1b[0;37;40mA"), std::string::npos) << testing::PrintToString(bytes);
  EXPECT_NE(bytes.find("\x1b[?25l"), std::string::npos);
}

TEST_F(Rendered, EveryByteIsDrawnAsItsGlyphInUtf8) {
  const std::pair<int, const char*> cases[] = {
      {1, "\u263a"}, {3, "\u2665"}, {8, "\u25d8"}, {27, "\u2190"}, {127, "\u2302"}, {130, "\u00e9"},
      {179, "\u2502"}, {186, "\u2551"}, {201, "\u2554"}, {205, "\u2550"}, {219, "\u2588"}, {225, "\u00df"},
      {254, "\u25a0"}, {'A', "A"},
  };
  for (const auto& [code, utf8] : cases) {
    locate(1, 1);
    print_text(char_from_code(static_cast<Int16>(code)));
    EXPECT_NE(sent_on_update().find(utf8), std::string::npos) << code;
  }
  EXPECT_EQ(system::glyph_utf8(0), " ");
  EXPECT_EQ(system::glyph_utf8(255), " ");
}

TEST_F(Rendered, OnlyCellsThatDifferAreSent) {
  locate(2, 1);
  print_text("ABCDEF");
  (void)sent_on_update();
  locate(2, 1);
  print_text("ABCXEF");
  const std::string second = sent_on_update();
  EXPECT_NE(second.find('X'), std::string::npos);
  for (char c : std::string("ABCDEF")) EXPECT_EQ(second.find(c), std::string::npos) << c;
  EXPECT_EQ(sent_on_update(), "");  // nothing changed: nothing sent
}

TEST_F(Rendered, ColourChangesSendOnlyWhatChanged) {
  set_color(7, 0);
  print_text("a");
  set_color(9, 0);
  print_text("b");
  set_color(31, 0);
  print_text("c");
  set_color(15, 0);
  print_text("d");
  const std::string bytes = sent_on_update();
  EXPECT_NE(bytes.find("a\x1b[94mb\x1b[5;97mc\x1b[25md"), std::string::npos) << testing::PrintToString(bytes);
  EXPECT_EQ(bytes.find(";1m"), std::string::npos);  // never bold
}

TEST_F(Rendered, ClearAndScrollUseTheTerminalsOwnOperations) {
  set_color(7, 1);
  clear_screen();
  std::string bytes = sent_on_update();
  EXPECT_NE(bytes.find("\x1b[0;37;44m\x1b[2J"), std::string::npos) << testing::PrintToString(bytes);
  locate(24, 1);
  print_line("x");
  bytes = sent_on_update();
  EXPECT_NE(bytes.find("\x1b[1;24r"), std::string::npos) << testing::PrintToString(bytes);
  EXPECT_NE(bytes.find("\x1b" "D"), std::string::npos);
}

TEST_F(Rendered, BellIsSentAtOnce) {
  print_text("x");
  (void)sent_on_update();
  beep();
  EXPECT_EQ(out_.take(), "\a");
}

}  // namespace

// ---------------------------------------------------------------------------
// A run on a pseudo-terminal: raw mode, start-up queries, restoration on
// every way out.

namespace {

const std::string demo = std::string(TEXTRT_TEST_PROGRAMS) + "/screen_demo";

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

// A program on a pseudo-terminal of 80 x 25 that is its controlling
// terminal, run as a shell runs a job: the session leader waits for it,
// and it is the foreground process group of its own (a group a stop
// signal can stop: the group of a session leader whose parent is outside
// the session is orphaned, and the system drops SIGTSTP sent to it). The
// test side answers the start-up queries like a terminal.
class PtyProgram {
 public:
  using Size = TerminalSize;
  explicit PtyProgram(const std::vector<std::string>& argv, std::string position = "\x1b[1;1R",
                      bool kitty = false, Size terminal = {})
      : position_(std::move(position)), kitty_(kitty) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(terminal.rows);
    size.ws_col = static_cast<unsigned short>(terminal.columns);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    ::tcgetattr(slave_, &before_);
    pid_ = ::fork();
    if (pid_ == 0) run_as_job(argv);
  }
  ~PtyProgram() {
    if (status_ == unknown) {
      if (program() > 0) ::kill(program(), SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  // Reads until the output holds needle (after position from).
  bool wait_for(std::string_view needle, std::chrono::milliseconds time = std::chrono::milliseconds(5000),
                std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (output.find(needle, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      read_some(10);
    }
    return true;
  }

  void type(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void signal(int number) { ::kill(program(), number); }
  // A new size of the terminal: the program gets SIGWINCH, as from a
  // terminal window.
  void resize(Size terminal) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(terminal.rows);
    size.ws_col = static_cast<unsigned short>(terminal.columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  void set_modes(const termios& modes) { ::tcsetattr(slave_, TCSANOW, &modes); }
  // Reads until the program has stopped (true), or the time is up.
  bool wait_stopped(std::chrono::milliseconds time = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
      if (process_state(program()) == 'T') {
        while (read_some(20)) {
        }
        return true;
      }
      read_some(10);
    }
    return false;
  }
  termios modes() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
  }
  const termios& modes_before() const { return before_; }

  // Waits for the end; the exit status, or minus the signal that ended it.
  int finish(std::chrono::milliseconds time = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (status_ == unknown && std::chrono::steady_clock::now() < deadline) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        break;
      }
      read_some(10);
    }
    while (read_some(20)) {
    }
    return status_;
  }

  std::string output;

 private:
  static constexpr int unknown = 1000;

  // In the forked child: a session of its own on the terminal, the program
  // started in a group of its own in the foreground, and the child's end
  // the same as the program's.
  [[noreturn]] void run_as_job(const std::vector<std::string>& argv) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      sigset_t quiet;
      sigemptyset(&quiet);
      sigaddset(&quiet, SIGTTOU);
      ::sigprocmask(SIG_BLOCK, &quiet, nullptr);
      ::tcsetpgrp(slave_, ::getpid());
      ::sigprocmask(SIG_UNBLOCK, &quiet, nullptr);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::close(master_);
      ::close(slave_);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::setpgid(job, job);
    ::close(master_);
    ::close(slave_);
    int raw = 0;
    while (::waitpid(job, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(raw)) {
      ::signal(WTERMSIG(raw), SIG_DFL);
      ::raise(WTERMSIG(raw));
    }
    ::_exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 1);
  }

  // The program: the terminal's foreground process group, once it is.
  pid_t program() {
    if (job_ <= 0) {
      const pid_t group = ::tcgetpgrp(master_);
      if (group > 0 && group != pid_) job_ = group;
    }
    return job_;
  }

  static char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
  }

  bool read_some(int milliseconds) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(n));
    answer_queries();
    return true;
  }

  void answer_queries() {
    if (!answered_ && output.find("\x1b[c") != std::string::npos) {
      std::string replies;
      if (output.find("\x1b[6n") != std::string::npos) replies += position_;
      if (kitty_ && output.find("\x1b[?u") != std::string::npos) replies += "\x1b[?0u";
      replies += "\x1b[?62;22c";
      type(replies);
      answered_ = true;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;  // the session leader
  pid_t job_ = -1;  // the program
  int status_ = unknown;
  termios before_{};
  std::string position_;
  bool kitty_;
  bool answered_ = false;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(OnATerminal, RawModeForTheRunAndModesGivenBackAtTheEnd) {
  PtyProgram program({demo, "poll"});
  ASSERT_TRUE(program.wait_for("polling")) << testing::PrintToString(program.output);
  const termios during = program.modes();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (IXON | ICRNL | INLCR), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
  EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
  const std::string tail = program.output.substr(program.output.rfind("polling"));
  EXPECT_NE(tail.find("\x1b[0m\x1b[0 q"), std::string::npos) << testing::PrintToString(tail);
  EXPECT_TRUE(tail.ends_with("\x1b[?25h")) << testing::PrintToString(tail);
}

TEST(OnATerminal, FatalSignalsGiveTheTerminalBack) {
  const std::pair<const char*, int> cases[] = {
      {"SEGV", SIGSEGV}, {"ABRT", SIGABRT}, {"BUS", SIGBUS}, {"FPE", SIGFPE}, {"ILL", SIGILL}};
  for (const auto& [name, number] : cases) {
    PtyProgram program({demo, "crash", name});
    EXPECT_EQ(program.finish(), -number) << name;
    EXPECT_TRUE(same_modes(program.modes(), program.modes_before())) << name;
    const std::size_t crashing = program.output.find("crashing");
    ASSERT_NE(crashing, std::string::npos) << name << testing::PrintToString(program.output);
    const std::string tail = program.output.substr(crashing);
    EXPECT_NE(tail.find("\x1b[0m\x1b[0 q"), std::string::npos) << name << testing::PrintToString(tail);
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << name;
  }
}

// Every other signal whose default action ends the process ends it the same
// way, by that signal, the terminal given back first: modes, defaults, a
// visible cursor, the kitty mode popped.
TEST(OnATerminal, SignalsThatEndTheProcessGiveTheTerminalBackFirst) {
  const int signals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU, SIGIO,
                         SIGPWR,  SIGSTKFLT, SIGQUIT, SIGTRAP, SIGSYS, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (const int number : signals) {
    SCOPED_TRACE(testing::Message() << "signal " << number);
    PtyProgram program({demo, "poll"}, "\x1b[1;1R", true);
    ASSERT_TRUE(program.wait_for("polling"));
    const std::size_t running = program.output.size();
    program.signal(number);
    EXPECT_EQ(program.finish(), -number);
    EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
    const std::string tail = program.output.substr(running);
    EXPECT_NE(tail.find("\x1b[<u\x1b[0m\x1b[0 q"), std::string::npos) << testing::PrintToString(tail);
    EXPECT_TRUE(tail.ends_with("\x1b[?25h")) << testing::PrintToString(tail);
  }
}

TEST(OnATerminal, SigtermEndsTheRunAsABreakWithoutTheKeyWait) {
  PtyProgram program({demo, "poll"});
  ASSERT_TRUE(program.wait_for("polling"));
  program.signal(SIGTERM);
  EXPECT_EQ(program.finish(), 0);
  EXPECT_NE(program.output.find("*Break*"), std::string::npos);
  EXPECT_EQ(program.output.find("Hit any key"), std::string::npos);
  EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
}

TEST(OnATerminal, BreakKeysBreakAndTheKeyWaitTakesOneKey) {
  for (const char* typed : {"\x03", "\x1c"}) {  // Ctrl+C, Ctrl+backslash
    SCOPED_TRACE(testing::PrintToString(std::string(typed)));
    PtyProgram program({demo, "poll"});
    ASSERT_TRUE(program.wait_for("polling"));
    program.type(typed);
    ASSERT_TRUE(program.wait_for("Hit any key to return to system")) << testing::PrintToString(program.output);
    EXPECT_NE(program.output.find("*Break*"), std::string::npos);
    EXPECT_EQ(program.output.find("key 3 "), std::string::npos) << "the break key reached poll_key";
    // Keys typed before the wait begins are discarded: type after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    program.type("k");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
  }
}

TEST(OnATerminal, PauseStopsAtTheNextStatementAndItsKeyIsConsumed) {
  PtyProgram program({demo, "poll"});
  ASSERT_TRUE(program.wait_for("polling"));
  program.type("\x13");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  program.type("a");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  program.type("b");
  ASSERT_TRUE(program.wait_for("key 98")) << testing::PrintToString(program.output);
  EXPECT_EQ(program.output.find("key 97"), std::string::npos);
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
}

TEST(OnATerminal, DrawingStartsAtTheCursorTheTerminalReports) {
  PtyProgram program({demo, "poll"}, "\x1b[7;12R");
  ASSERT_TRUE(program.wait_for("polling"));
  const std::size_t place = program.output.find("\x1b[7;12H");
  ASSERT_NE(place, std::string::npos) << testing::PrintToString(program.output);
  EXPECT_LT(place, program.output.find("polling"));
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
  EXPECT_NE(program.output.rfind("\x1b[8;1H"), std::string::npos);  // the cursor left after the line
}

TEST(OnATerminal, StartOnRow25ScrollsTheWindowFirst) {
  PtyProgram program({demo, "poll"}, "\x1b[25;3R");
  ASSERT_TRUE(program.wait_for("polling"));
  const std::string& out = program.output;
  // The window scrolled (region 1-24, index on row 24) before the text.
  const std::size_t scroll = out.find("\x1b[1;24r\x1b[24H\x1b" "D");
  ASSERT_NE(scroll, std::string::npos) << testing::PrintToString(out);
  EXPECT_LT(scroll, out.find("polling"));
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
}

TEST(OnATerminal, KittyKeyboardModeIsPushedUsedAndPopped) {
  for (const char* typed : {"\x1b[99;5u", "\x1b[92;5u"}) {  // Ctrl+C, Ctrl+backslash
    SCOPED_TRACE(testing::PrintToString(std::string(typed)));
    PtyProgram program({demo, "poll"}, "\x1b[1;1R", true);
    ASSERT_TRUE(program.wait_for("polling"));
    EXPECT_NE(program.output.find("\x1b[>1u"), std::string::npos);
    program.type("\x1b[27u");  // Esc
    ASSERT_TRUE(program.wait_for("key 27"));
    program.type(typed);
    ASSERT_TRUE(program.wait_for("Hit any key to return to system")) << testing::PrintToString(program.output);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    program.type("k");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_NE(program.output.find("\x1b[<u"), std::string::npos);
  }
}

// The command reads the keys of a plain terminal: the kitty keyboard mode
// is popped while it runs and pushed again after it.
TEST(OnATerminal, KittyKeyboardModeIsPoppedWhileACommandRuns) {
  ::setenv("TEXTRT_DRIVES", "D=/usr/bin", 1);
  ::setenv("COMSPEC", "D:\\TRUE", 1);
  PtyProgram program({demo, "command"}, "\x1b[1;1R", true);
  ::unsetenv("COMSPEC");
  ::unsetenv("TEXTRT_DRIVES");
  ASSERT_TRUE(program.wait_for("after")) << testing::PrintToString(program.output);
  const std::string& out = program.output;
  const std::size_t before = out.find("before");
  const std::size_t popped = out.find("\x1b[<u", before);
  const std::size_t pushed = out.find("\x1b[>1u", popped);
  ASSERT_NE(popped, std::string::npos) << testing::PrintToString(out);
  ASSERT_NE(pushed, std::string::npos) << testing::PrintToString(out);
  EXPECT_LT(pushed, out.find("after"));
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
  EXPECT_NE(program.output.find("\x1b[<u", pushed), std::string::npos) << "not popped at the end";
}

// A terminal smaller than 80 x 25 shows what the screen needs and what the
// terminal has, never a screen cut off; the program runs on, and when the
// terminal has grown the whole screen is drawn.
TEST(OnATerminal, ASmallTerminalShowsTheNoticeUntilItGrows) {
  PtyProgram program({demo, "poll"}, "\x1b[1;1R", false, {.rows = 20, .columns = 60});
  ASSERT_TRUE(program.wait_for("The screen needs 80 x 25, this terminal is 60 x 20"))
      << testing::PrintToString(program.output);
  program.type("a");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(program.output.find("polling"), std::string::npos) << "a screen cut off was drawn";
  program.resize({.rows = 22, .columns = 90});
  ASSERT_TRUE(program.wait_for("this terminal is 90 x 22")) << testing::PrintToString(program.output);
  program.resize({.rows = 25, .columns = 80});
  ASSERT_TRUE(program.wait_for("key 97")) << testing::PrintToString(program.output);
  const std::size_t grown = program.output.rfind("this terminal is 90 x 22");
  EXPECT_GT(program.output.find("polling"), grown);
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
  EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
}

// SIGTSTP gives the terminal back before the process stops: its modes, a
// visible cursor, default colours, the kitty mode popped. SIGCONT, after
// that stop or after any other (SIGSTOP), takes raw mode again, pushes the
// kitty mode again and draws the whole screen; modes the shell set
// meanwhile are the ones given back at the end.
TEST(OnATerminal, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  struct Case {
    int stop;
    bool kitty;
  } cases[] = {{SIGTSTP, false}, {SIGTSTP, true}, {SIGSTOP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.stop << (c.kitty ? ", kitty" : ""));
    PtyProgram program({demo, "poll"}, "\x1b[1;1R", c.kitty);
    ASSERT_TRUE(program.wait_for("polling"));
    const termios raw = program.modes();
    const std::size_t running = program.output.size();
    program.signal(c.stop);
    ASSERT_TRUE(program.wait_stopped());
    const std::string given_back = program.output.substr(running);
    if (c.stop == SIGTSTP) {
      EXPECT_TRUE(same_modes(program.modes(), program.modes_before())) << "not given back while stopped";
      EXPECT_NE(given_back.find("\x1b[0m\x1b[0 q"), std::string::npos) << testing::PrintToString(given_back);
      EXPECT_TRUE(given_back.ends_with("\x1b[?25h")) << testing::PrintToString(given_back);
      EXPECT_EQ(given_back.find("\x1b[<u") != std::string::npos, c.kitty) << testing::PrintToString(given_back);
    } else {
      EXPECT_TRUE(same_modes(program.modes(), raw));
    }
    // What a shell does while the job is stopped: modes of its own.
    termios shell = program.modes_before();
    shell.c_cc[VERASE] = 0x08;
    program.set_modes(shell);
    const std::size_t stopped = program.output.size();
    program.signal(SIGCONT);
    ASSERT_TRUE(program.wait_for("polling", std::chrono::milliseconds(5000), stopped))
        << "the screen was not drawn again: " << testing::PrintToString(program.output.substr(stopped));
    const std::string taken_back = program.output.substr(stopped);
    EXPECT_EQ(taken_back.find("\x1b[>1u") != std::string::npos, c.kitty) << testing::PrintToString(taken_back);
    EXPECT_EQ(program.modes().c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "raw mode not taken again";
    program.type("a");
    ASSERT_TRUE(program.wait_for("key 97"));
    program.type("q");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_TRUE(same_modes(program.modes(), shell)) << "the modes the shell set are not given back";
  }
}

}  // namespace
