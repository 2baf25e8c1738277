// The renderer's bytes: cells to escape sequences, only what changed.
#include <gtest/gtest.h>

#include <string>

#include "textrt/system/cp437.h"
#include "textrt/terminal/drawing/terminal_picture.h"
#include "textrt/terminal/renderer.h"
#include "textrt/probe/renderer_probe.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/textrt.h"
#include "test_support.h"

using namespace textrt;

namespace {

// Puts a pipe where the terminal would be, so that a test can compare the exact bytes sent. Tests
// change the screen through the ordinary printing and colour calls, then sent_on_update draws the
// difference and takes what arrived. SetUp resets the screen before attaching the renderer, and
// TearDown detaches it while the pipe still exists.
class Rendered : public ::testing::Test {
 protected:
  void SetUp() override {
    probe::reset();
    probe::attach_renderer(out_.write_end());
  }
  void TearDown() override { probe::detach_renderer(); }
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
      // The low four bits are the foreground, the next three the background, and bit 0x80 is
      // blink. So 0x19 gives 0;94;44 and 0x99 gives 0;5;94;44.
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
    // Each glyph goes into the same cell; neighbouring cases differ, so each update has a change
    // to send.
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
  // D is absent because X replaced it. The search covers escape sequences too, so a cursor move
  // ending in one of these letters would also fail here.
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
  // Only the changed part is sent: 9 alters the foreground alone (94), 31 is 15 plus 16 for blink
  // (5;97), and going back to 15 just ends the blink (25).
  EXPECT_NE(bytes.find("a\x1b[94mb\x1b[5;97mc\x1b[25md"), std::string::npos) << testing::PrintToString(bytes);
  EXPECT_EQ(bytes.find(";1m"), std::string::npos);  // never bold
}

TEST_F(Rendered, ClearAndScrollUseTheTerminalsOwnOperations) {
  set_color(7, 1);
  clear_screen();
  std::string bytes = sent_on_update();
  // The colour must come before the erase, since terminals that erase with the current background
  // would otherwise fill with the old one.
  EXPECT_NE(bytes.find("\x1b[0;37;44m\x1b[2J"), std::string::npos) << testing::PrintToString(bytes);
  locate(24, 1);
  print_line("x");
  bytes = sent_on_update();
  // The line end on row 24 scrolls rows 1 to 24 only, leaving row 25 in place.
  EXPECT_NE(bytes.find("\x1b[1;24r"), std::string::npos) << testing::PrintToString(bytes);
  // ESC D moves the region up a line. The literal is split because D would otherwise be read as a
  // third hex digit.
  EXPECT_NE(bytes.find("\x1b" "D"), std::string::npos);
}

TEST_F(Rendered, BellIsSentAtOnce) {
  print_text("x");
  (void)sent_on_update();
  // No update follows, and the pipe was emptied before, so the bell must arrive by itself.
  beep();
  EXPECT_EQ(out_.take(), "\a");
}

}  // namespace
