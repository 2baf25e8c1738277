// The terminal: its replies to the start-up questions, and a run on a
// pseudo-terminal (raw mode and the modes given back, the start-up queries,
// the keyboard mode, the small-terminal notice; the signals, breaks, stop
// and continue: terminal_signals_test.cpp).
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

#include "textrt/terminal/terminal.h"
#include "test_support.h"

#include "terminal_fixture.h"

using namespace terminal_fixture;

namespace {

// The terminal's replies to the start-up questions, taken out of what it sends.
TEST(StartReplies, AreTakenOutAndTheRestIsTypedInput) {
  struct Case {
    std::string bytes;
    bool done;
    int row, column;
    bool kitty;
    std::string left;
  } cases[] = {
      {"\x1b[12;40R\x1b[?1u\x1b[?62;22c", true, 12, 40, true, ""},
      {"a\x1b[5;1Rb\x1b[?62c", true, 5, 1, false, "ab"},
      {"\x1b[12;4", false, 0, 0, false, "\x1b[12;4"},
      {"\x1b[A\x1b[3;3R", false, 3, 3, false, "\x1b[A"},
      {"\x1b\x1b[?64;1c", true, 0, 0, false, "\x1b"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    textrt::terminal::StartReplies replies;
    EXPECT_EQ(textrt::terminal::take_start_replies(bytes, replies), c.done) << testing::PrintToString(c.bytes);
    EXPECT_EQ(replies.row, c.row);
    EXPECT_EQ(replies.column, c.column);
    EXPECT_EQ(replies.kitty, c.kitty);
    EXPECT_EQ(bytes, c.left);
  }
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

}  // namespace
