// input_line on the screen, driven by scripted keys: the prompt and the line
// at the cursor, the redraw, long lines over the following rows and the
// window, the cursor's shape by the mode, and the function key line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "textrt/terminal/renderer.h"
#include "textrt/terminal/requests.h"
#include "textrt/terminal/terminal.h"
#include "textrt/probe/renderer_probe.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/textrt.h"
#include "scripted_keys.h"
#include "test_support.h"

using namespace textrt;
using terminal::Key;
using namespace scripted_keys;

namespace {

// The screen while editing

TEST(InputLineScreen, PromptIsWrittenAtTheCursorAndTheLineFollowsIt) {
  // Row and column are 1-based while substr counts from 0, so column 5 is index 4. The prompt
  // fills columns 5 to 10 and the typed bytes columns 11 to 13. Enter then leaves the cursor at
  // the start of row 4, not under the prompt.
  probe::reset();
  locate(3, 5);
  script("abc", enter);
  EXPECT_EQ(input_line("Name: ").str(), "abc");
  EXPECT_EQ(probe::row_text(3).substr(4, 9), "Name: abc");
  EXPECT_EQ(probe::cursor_row(), 4);
  EXPECT_EQ(probe::cursor_column(), 1);
}

TEST(InputLineScreen, ChangesAreRedrawnAndVanishedBytesBlanked) {
  probe::reset();
  set_color(14, 1);
  locate(2, 1);
  // Insert turns "abcdef" into "XYabcdef", 8 bytes, and three Backspaces at the end leave 5.
  // Columns 6 to 8 held the vanished bytes and have to be overwritten with spaces, or "def" would
  // stay visible.
  script("abcdef", home, ins, "XY", end, backspace, backspace, backspace, enter);
  EXPECT_EQ(input_line("").str(), "XYabc");
  EXPECT_EQ(probe::row_text(2).substr(0, 9), "XYabc    ");
  // The attribute is the background times 16 plus the foreground: 1 * 16 + 14 = 0x1E.
  EXPECT_EQ(probe::cell_attr(2, 1), 0x1E);
  EXPECT_EQ(probe::cell_attr(2, 8), 0x1E);  // blanked in the current colours
}

TEST(InputLineScreen, EscBlanksTheLineOnTheScreen) {
  // Esc empties the line but does not end it, so the row is looked at after Enter, and all 80
  // columns must be blank.
  probe::reset();
  locate(6, 10);
  script("some text", esc, enter);
  EXPECT_EQ(input_line("").str(), "");
  EXPECT_EQ(probe::row_text(6), std::string(80, ' '));
}

TEST(InputLineScreen, ALongLineFlowsOverTheFollowingRows) {
  probe::reset();
  // Columns 75 to 80 hold 6 bytes. The finished line has 12, so "ab0123" stays on row 5 and
  // "456789" moves to row 6. The insert happens on row 5 yet must push on the bytes that already
  // flowed to row 6.
  locate(5, 75);
  std::string typed;
  for (int i = 0; i < 10; ++i) typed += static_cast<char>('0' + i);
  script(typed, home, ins, "ab", enter);
  EXPECT_EQ(input_line("").str(), "ab" + typed);
  EXPECT_EQ(probe::row_text(5).substr(74), "ab0123");
  EXPECT_EQ(probe::row_text(6).substr(0, 7), "456789 ");
}

// Enter moves to the row below the editing position, not below the last row of the line. The line
// has 16 + 6 * 15 = 106 bytes, 80 on row 5 and 26 on row 6. Enter at the end goes to row 7; after
// Home the position is on row 5 and Enter goes to row 6, though text stands there.
TEST(InputLineScreen, EnterEndsTheRowOfTheEditingPosition) {
  struct {
    std::function<void()> keys;
    int row;
  } cases[] = {
      {[] { script(std::string(16, 'a')); for (int i = 0; i < 6; ++i) script(std::string(15, 'a')); script(enter); }, 7},
      {[] { script(std::string(16, 'a')); for (int i = 0; i < 6; ++i) script(std::string(15, 'a')); script(home, enter); }, 6},
  };
  for (const auto& c : cases) {
    probe::reset();
    locate(5, 1);
    c.keys();  // 106 bytes: rows 5 and 6
    EXPECT_EQ(input_line("").size(), 106u);
    EXPECT_EQ(probe::cursor_row(), c.row);
    EXPECT_EQ(probe::cursor_column(), 1);
  }
}

TEST(InputLineScreen, ALineGrowingPastRow24ScrollsTheWindow) {
  probe::reset();
  locate(23, 1);
  print_text("mark");
  locate(24, 70);
  // No Enter is scripted, so the call ends with a failure and the screen keeps the state in the
  // middle of editing. The 18 bytes split into 11 and 7. One scroll lifts "mark" from row 23 to 22
  // and the first 11 bytes to row 23, and the cursor stands after the 7th byte of row 24.
  script("0123456789", "abcdefgh");
  // Columns 70 to 80 take 11 bytes; the 12th needs a row below 24.
  EXPECT_EQ(code_of([] { input_line(""); }), Code::input_past_end_of_file);  // the keys ran out: look at the screen
  EXPECT_EQ(probe::row_text(22).substr(0, 4), "mark");
  EXPECT_EQ(probe::row_text(23).substr(69), "0123456789a");
  EXPECT_EQ(probe::row_text(24).substr(0, 8), "bcdefgh ");
  EXPECT_EQ(probe::cursor_row(), 24);
  EXPECT_EQ(probe::cursor_column(), 8);
}

TEST(InputLineScreen, ALineStartingOnRow25GoesOnOnTheWindow) {
  probe::reset();
  // Row 25 lies outside the part that scrolls: its six bytes from column 75 stay where they are,
  // while the rest of the line goes on in row 24.
  locate(25, 75);
  script("abcdefghij", enter);
  EXPECT_EQ(input_line("").str(), "abcdefghij");
  EXPECT_EQ(probe::row_text(25).substr(74), "abcdef");
  EXPECT_EQ(probe::row_text(23).substr(0, 4), "ghij");  // row 24, then the line end scrolled
}

TEST(InputLineScreen, CursorIsShownAsTheModeSaysWhileWaitingAndHiddenAfter) {
  int fds[2];
  // The write end is still open when the pipe is read, so a blocking read would wait forever once
  // the pipe is empty. With O_NONBLOCK it returns -1 and the loop ends.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  probe::reset();
  probe::attach_renderer(fds[1]);
  script("a", ins, "b", enter);
  EXPECT_EQ(input_line("").str(), "ab");
  terminal::update_terminal();
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  probe::detach_renderer();
  ::close(fds[0]);
  ::close(fds[1]);
  // The underline shape stands for overwrite mode and the block for insert. Searching for each
  // shape followed directly by the show sequence finds a cursor that was really visible, and rfind
  // takes the last hide, which must come after both.
  const auto underline = bytes.find("\x1b[4 q\x1b[?25h");
  const auto block = bytes.find("\x1b[2 q\x1b[?25h");
  const auto hidden = bytes.rfind("\x1b[?25l");
  ASSERT_NE(underline, std::string::npos) << testing::PrintToString(bytes);
  ASSERT_NE(block, std::string::npos);
  ASSERT_NE(hidden, std::string::npos);
  EXPECT_LT(underline, block);
  EXPECT_LT(block, hidden);
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::hidden);
}

// Runs the steps with the renderer writing to a pipe and returns the bytes it wrote. If no pipe
// can be made the result is empty; last_shape then says "none", which matches no expected shape,
// so the test fails instead of passing unnoticed.
std::string rendered_while(const std::function<void()>& steps) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return "";
  probe::attach_renderer(fds[1]);
  steps();
  terminal::update_terminal();
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  probe::detach_renderer();
  ::close(fds[0]);
  ::close(fds[1]);
  return bytes;
}

// The shape the cursor last had while a key was awaited.
std::string last_shape(const std::string& bytes) {
  const auto underline = bytes.rfind("\x1b[4 q");
  const auto block = bytes.rfind("\x1b[2 q");
  // npos is the largest value of its type, so a missing shape would win the comparison at the end.
  // Both must be checked for it first.
  if (underline == std::string::npos && block == std::string::npos) return "none";
  if (block == std::string::npos) return "underline";
  if (underline == std::string::npos) return "block";
  return underline > block ? "underline" : "block";
}

TEST(InputLineScreen, ModeAfterEachKeyShowsInTheCursorShape) {
  const std::pair<Key, const char*> cases[] = {
      {left, "underline"},  {right, "underline"}, {home, "underline"},      {end, "underline"},
      {ctrl_left, "underline"}, {ctrl_right, "underline"}, {ctrl_end, "underline"}, {esc, "underline"},
      {ch(21), "underline"}, {ch(10), "underline"}, {ch(11), "underline"}, {ch(14), "underline"},
      {ch(2), "underline"}, {ch(6), "underline"}, {ch(5), "underline"}, {ch(28), "underline"},
      {ch(29), "underline"}, {backspace, "block"}, {del, "block"}, {tab, "block"}, {up, "block"},
      {f1, "block"}, {ch(20), "block"},
  };
  for (const auto& [key, shape] : cases) {
    probe::reset();
    // Each case starts from insert mode. The wait for Enter follows the tested key, so the last
    // shape written tells the mode that key left behind: underline if it switched to overwrite,
    // block if insert was kept.
    script("abc", ins, key, enter);
    const std::string bytes = rendered_while([] { input_line(""); });
    EXPECT_EQ(last_shape(bytes), shape) << int(key.code) << "/" << int(key.scan);
  }
}

TEST(InputLineScreen, CtrlTSwitchesTheFunctionKeyLine) {
  probe::reset();
  locate(25, 1);
  print_text("under");
  locate(3, 1);
  script(ch(20), "a", enter);
  EXPECT_EQ(input_line("").str(), "a");
  EXPECT_TRUE(probe::key_line_shown());
  EXPECT_EQ(probe::cell_char(25, 1), '1');
  // The keys stand 8 columns apart, so the tenth begins at 1 + 9 * 8 = 73 and the second at column
  // 9.
  EXPECT_EQ(probe::cell_char(25, 73), '0');
  // While the key line is shown, row 25 is refused to locate; row 24 is still allowed.
  EXPECT_EQ(code_of([] { locate(25, 1); }), Code::illegal_function_call);
  EXPECT_EQ(code_of([] { locate(24, 1); }), Code::none);
  // The clear also empties the covered row 25. That is why "under" does not come back when the
  // second Ctrl+T takes the key line away.
  clear_screen();
  EXPECT_EQ(probe::cell_char(25, 9), '2');  // redrawn, not blanked
  EXPECT_EQ(probe::cell_char(1, 1), ' ');
  script(ch(20), enter);
  EXPECT_EQ(input_line("").str(), "");
  EXPECT_FALSE(probe::key_line_shown());
  EXPECT_EQ(probe::row_text(25), std::string(80, ' '));  // what the clear left under it
  EXPECT_EQ(code_of([] { locate(25, 1); }), Code::none);
}

TEST(InputLineScreen, KeyLineOffGivesBackWhatItCovered) {
  probe::reset();
  locate(25, 1);
  print_text("under");
  locate(3, 1);
  // Both switches happen inside one input_line call with no clear between them, so the covered
  // text must be kept and put back.
  script(ch(20), ch(20), enter);
  EXPECT_EQ(input_line("").str(), "");
  EXPECT_EQ(probe::row_text(25).substr(0, 5), "under");
}

}  // namespace
