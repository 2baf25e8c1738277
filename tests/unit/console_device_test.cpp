// The console device: the PC's teletype output at the library's cursor, as
// standard output and commands write through it.
#include <gtest/gtest.h>

#include <string>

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

class ConsoleDevice : public ::testing::Test {
 protected:
  void SetUp() override { probe::reset(); }
};

TEST_F(ConsoleDevice, ActsOnControlsAndKeepsCellColours) {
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

TEST_F(ConsoleDevice, WrapsAfterColumn80AndScrollsFromRow24) {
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

TEST_F(ConsoleDevice, HonoursCursorAndEraseSequences) {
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

TEST_F(ConsoleDevice, ErasesInTheCurrentColours) {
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

TEST_F(ConsoleDevice, KeepsSequencesSplitOverWrites) {
  detail::console_write("\x1b[1");
  detail::console_write("2;3");
  detail::console_write("HZ\xe2\x95");
  detail::console_write("\x97");
  EXPECT_EQ(probe::cell_char(12, 3), 'Z');
  EXPECT_EQ(probe::cell_char(12, 4), 187);
}

}  // namespace
