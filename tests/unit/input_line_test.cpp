// input_line driven by scripted keys: the key table, the modes, the 255-byte
// limit, groups of waiting keys, a break, and redirected input (on the
// screen: input_line_screen_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "textrt/terminal/renderer.h"
#include "textrt/terminal/requests.h"
#include "textrt/terminal/terminal.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/textrt.h"
#include "scripted_keys.h"
#include "test_support.h"

using namespace textrt;
using terminal::Key;
using namespace scripted_keys;

namespace {

// The keys are a function and not a list, so that they are scripted only when the case runs, after
// the reset before it.
struct Case {
  const char* what;
  std::function<void()> keys;
  std::string line;
};

// The reset must come before the keys, so that each case starts fresh. With no keys left at the
// end, the line was ended by the scripted Enter and nothing behind it was missed.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    probe::reset();
    c.keys();
    EXPECT_EQ(input_line("").str(), c.line) << c.what;
    EXPECT_EQ(probe::keys_left(), 0u) << c.what;
  }
}

// Typing overwrites unless a case switches to insert. Tab is worked out from the position: after
// "ab" it adds 6 spaces to reach 8, and at position 1 of "abcdefghij" it replaces the 7 bytes
// "bcdefgh". The word keys count punctuation as a gap: in "a.b-cd" two steps back from the end
// stop at "c", then at "b".
TEST(InputLine, CharacterAndEditingKeysChangeTheLine) {
  run_cases({
      {"character keys", [] { script("hello", enter); }, "hello"},
      {"control codes typed as characters",
       [] { script(ch(1), ch(4), ch(15), ch(16), ch(17), ch(19), ch(22), ch(23), ch(24), ch(25), ch(26), enter); },
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"},
      {"high codes typed as characters", [] { script(ch(130), ch(255), ch(32), enter); }, "\x82\xff "},
      {"Enter on an empty line", [] { script(enter); }, ""},
      {"Backspace deletes before the position", [] { script("abc", backspace, enter); }, "ab"},
      {"Backspace at position 0 deletes at the position", [] { script("abc", home, backspace, enter); }, "bc"},
      {"Backspace on an empty line", [] { script(backspace, "x", enter); }, "x"},
      {"Del deletes at the position", [] { script("abc", home, del, enter); }, "bc"},
      {"Del at the end does nothing", [] { script("abc", del, enter); }, "abc"},
      {"Left moves back", [] { script("abc", left, left, "X", enter); }, "aXc"},
      {"code 29 moves back", [] { script("abc", ch(29), "X", enter); }, "abX"},
      {"Left at 0 does nothing", [] { script("ab", home, left, "X", enter); }, "Xb"},
      {"Right moves on", [] { script("abc", home, right, "X", enter); }, "aXc"},
      {"Right at the end appends a space", [] { script("ab", right, "c", enter); }, "ab c"},
      {"code 28 moves on", [] { script("abc", home, ch(28), ch(28), "X", enter); }, "abX"},
      {"Home", [] { script("abc", home, "X", enter); }, "Xbc"},
      {"Ctrl+K", [] { script("abc", ch(11), "X", enter); }, "Xbc"},
      {"End", [] { script("abc", home, end, "d", enter); }, "abcd"},
      {"Ctrl+N", [] { script("abc", home, ch(14), "d", enter); }, "abcd"},
      {"Ctrl+Left to the previous word", [] { script("one two", ctrl_left, "X", enter); }, "one Xwo"},
      {"Ctrl+B over spaces and a word", [] { script("one two  ", ch(2), ch(2), "X", enter); }, "Xne two  "},
      {"Ctrl+Left stops at punctuation", [] { script("a.b-cd", ctrl_left, ctrl_left, "X", enter); }, "a.X-cd"},
      {"Ctrl+Right to the next word", [] { script("one two", home, ctrl_right, "X", enter); }, "one Xwo"},
      {"Ctrl+F in the last word goes to the end", [] { script("one two", home, ch(6), ch(6), "X", enter); },
       "one twoX"},
      {"Ctrl+End deletes to the end", [] { script("abcdef", home, right, right, ctrl_end, enter); }, "ab"},
      {"Ctrl+E deletes to the end", [] { script("abcdef", left, left, ch(5), "z", enter); }, "abcdz"},
      {"Esc deletes the whole line", [] { script("abc", esc, "x", enter); }, "x"},
      {"Ctrl+U deletes the whole line", [] { script("abc", left, ch(21), "x", enter); }, "x"},
      {"Tab to the next multiple of 8", [] { script("ab", tab, "c", enter); }, "ab      c"},
      {"Tab at a multiple of 8 types 8 spaces", [] { script(tab, tab, "c", enter); }, std::string(16, ' ') + "c"},
      {"Tab overwrites in overwrite mode", [] { script("abcdefghij", home, right, tab, enter); },
       "a       ij"},
      {"Ins switches to insert", [] { script("abc", home, ins, "X", enter); }, "Xabc"},
      {"Ctrl+R switches to insert and back", [] { script("abc", home, ch(18), "X", ch(18), "Y", enter); },
       "XYbc"},
      {"Ctrl+J does nothing", [] { script("ab", ch(10), "c", enter); }, "abc"},
      {"F1 to F12 do nothing", [] { script("ab", f1, f10, f11, f12, "c", enter); }, "abc"},
  });
}

// The cases are built so that the mode shows in the text. After Esc, "XY", Home and "Z" give "ZY"
// in overwrite, where insert would give "ZXY". For the keys that keep insert it is the other way
// round: Del at the start of "abc" leaves "bc", and "X" gives "Xbc", where overwrite would give
// "Xc".
TEST(InputLine, KeysThatSwitchBackToOverwrite) {
  // In insert mode at position 1 of "abc", each key acts, then "X" is typed:
  // overwrite replaces, insert would have pushed the rest on.
  run_cases({
      {"Left", [] { script("abc", home, right, ins, left, "X", enter); }, "Xbc"},
      {"Right", [] { script("abc", home, ins, right, "X", enter); }, "aXc"},
      {"Home", [] { script("abc", ins, home, "X", enter); }, "Xbc"},
      {"End", [] { script("abc", home, ins, end, "X", enter); }, "abcX"},  // the shape test below tells
      {"Ctrl+Left", [] { script("ab cd", ins, ctrl_left, "X", enter); }, "ab Xd"},
      {"Ctrl+Right", [] { script("ab cd", home, ins, ctrl_right, "X", enter); }, "ab Xd"},
      {"Ctrl+End", [] { script("abcd", left, left, ins, ctrl_end, "XY", enter); }, "abXY"},
      {"Esc", [] { script("abc", ins, esc, "XY", home, "Z", enter); }, "ZY"},
      {"Ctrl+U", [] { script("abc", ins, ch(21), "XY", home, "Z", enter); }, "ZY"},
      {"Ctrl+J", [] { script("abc", home, ins, ch(10), "X", enter); }, "Xbc"},
      // These keep the mode.
      {"Backspace keeps insert", [] { script("abc", home, right, ins, backspace, "X", enter); }, "Xbc"},
      {"Del keeps insert", [] { script("abc", home, ins, del, "X", enter); }, "Xbc"},
      {"Tab keeps insert", [] { script("ab", home, ins, tab, enter); }, std::string(8, ' ') + "ab"},
      {"a bell keeps insert", [] { script("ab", home, ins, up, "X", enter); }, "Xab"},
      {"F1 keeps insert", [] { script("ab", home, ins, f1, "X", enter); }, "Xab"},
  });
}

TEST(InputLine, EveryLineStartsInOverwriteMode) {
  probe::reset();
  // Keys for both lines are scripted at once; the first call stops at its Enter and leaves the
  // rest for the second. Were insert mode carried over, "Q" would give "Qxyz".
  script("ab", ins, enter, "xyz", home, "Q", enter);
  EXPECT_EQ(input_line("").str(), "ab");
  EXPECT_EQ(input_line("").str(), "Qyz");
}

// A key that only rings must leave the text, the position and the mode alone. After Left the
// position is on "c", so "X" still replaces it and the line is "abX". A key that moved the
// position or typed something would give another line.
TEST(InputLine, BellKeysRingAndChangeNothing) {
  const Key bell_keys[] = {ch(7), ch(12), ch(30), ch(31), ch(0), up, down, page_up, page_down, ctrl_home,
                           ctrl_page_down, alt_x, ext(84) /* Shift+F1 */};
  for (Key key : bell_keys) {
    // The reset for each key makes the count of one bell belong to that key alone.
    probe::reset();
    script("abc", left, key, "X", enter);
    EXPECT_EQ(input_line("").str(), "abX") << int(key.code) << "/" << int(key.scan);
    EXPECT_EQ(probe::bells(), 1u) << int(key.code) << "/" << int(key.scan);
  }
}

TEST(InputLine, ACharacterPastTheLimitIsRefusedWithTheBell) {
  probe::reset();
  // 255 bytes are typed one by one, which is exactly the limit. The last has index 254, and 254 %
  // 26 = 20 makes it 'u'; "Z" must neither be added nor replace it.
  for (int i = 0; i < 255; ++i) script(std::string(1, static_cast<char>('a' + i % 26)));
  script("Z", enter);
  const std::string line = input_line("").str();
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.back(), static_cast<char>('a' + 254 % 26));
  EXPECT_EQ(probe::bells(), 1u);
}

TEST(InputLine, AtTheLimitOverwriteStillWorksAndInsertAndRightAndTabAreRefused) {
  probe::reset();
  script(std::string(15, 'x'));
  // 15 + 15 * 16 = 255, so the line is exactly full before the editing starts.
  for (int i = 0; i < 15; ++i) script(std::string(16, 'x'));  // 255 in all
  // "ab" replaces two bytes, so the length stays 255 and it is accepted. The inserted "c" would
  // make 256 and is refused. The first Right only moves; the second, at the end, would append a
  // space. Tab from position 255 would need one space to reach 256. These last two are refused as
  // well.
  script(home, "ab", ins, "c", right, end, right, tab, enter);
  const std::string line = input_line("").str();
  EXPECT_EQ(line, "ab" + std::string(253, 'x'));
  EXPECT_EQ(probe::bells(), 3u);  // the insert, Right at the end, Tab
}

TEST(InputLine, WaitingKeysEnterAsGroupsOfSixteen) {
  // 20 keys typed at once: a group of 16, then one of 4.
  probe::reset();
  // 16 keys here and 14 times 16 below make 240, which leaves room for 15 more bytes: one too few
  // for a full group.
  script(std::string(240, 'a').substr(0, 16));
  for (int i = 0; i < 14; ++i) script(std::string(16, 'a'));  // 240
  script(std::string(20, 'b'), enter);
  const std::string line = input_line("").str();
  // 240 + 16 would pass 255: that group is refused whole, the next 4 fit.
  EXPECT_EQ(line, std::string(240, 'a') + "bbbb");
  // The bell rings once for the refused group, not once for each of its 16 keys.
  EXPECT_EQ(probe::bells(), 1u);
}

TEST(InputLine, AGroupPastTheLimitIsRefusedWholeWithOneBell) {
  probe::reset();
  // The sum works out only if each scripted string arrives as a group of its own: 25 groups of 10
  // fill 250 bytes, the last of them 'y'.
  for (int i = 0; i < 25; ++i) script(std::string(10, static_cast<char>('a' + i)));  // 250
  // Five of the digits would still fit, but a group is taken whole or not at all, so none may
  // appear in the line. The next group of two fits and gives 252.
  script("0123456789");  // 260: refused whole
  script("xy", enter);
  const std::string line = input_line("").str();
  EXPECT_EQ(line.size(), 252u);
  EXPECT_EQ(line.substr(240), "yyyyyyyyyyxy");
  EXPECT_EQ(line.find('0'), std::string::npos);
  EXPECT_EQ(probe::bells(), 1u);
}

TEST(InputLine, AGroupEndsAtAKeyThatIsNoCharacter) {
  probe::reset();
  // All the keys wait at once, but Left ends the first group after "ab". It must act between the
  // groups: the position goes back to "b", "c" replaces it and "d" is appended. Gathering the
  // characters across Left would give another line.
  probe::type({ch('a'), ch('b'), left, ch('c'), ch('d'), enter});
  EXPECT_EQ(input_line("").str(), "acd");
}

// Breaks

TEST(InputLineBreak, CtrlCIsABreakRequest) {
  // A break leaves input_line as an exception that is not a Failure, so the handler for Failure
  // has to stand first to tell the two apart. The cursor must be hidden on this way out too.
  probe::reset();
  script("ab", ch(3), "never", enter);
  bool broke = false;
  try {
    input_line("");
  } catch (const Failure&) {
    FAIL() << "a break is no failure";
  } catch (...) {
    broke = true;
  }
  EXPECT_TRUE(broke);
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::hidden);
  // The five letters of "never" and the Enter are still waiting: the break takes no key after
  // Ctrl+C.
  EXPECT_EQ(probe::keys_left(), 6u);
}

TEST(InputLineBreak, ABreakRequestIsHonouredWhileWaiting) {
  // No keys are scripted, so only the request set beforehand can end the wait as a break. Running
  // out of keys would raise a Failure and end in the first handler.
  probe::reset();
  terminal::requests().break_request.store(true);
  bool broke = false;
  try {
    input_line("");
  } catch (const Failure& failure) {
    FAIL() << "failure " << failure.code;
  } catch (...) {
    broke = true;
  }
  EXPECT_TRUE(broke);
  // Honouring the request also clears it; otherwise the same request would break the next wait as
  // well.
  EXPECT_FALSE(terminal::requests().break_request.load());
}

// Redirected standard input and output

TEST(InputLineRedirected, InputBytesActByCode) {
  // Redirected bytes edit the line as the keys of the same code do: "abc", two of code 8 and "x"
  // give "ax". Some literals are split in two because a hex escape takes in every hex digit that
  // follows, so \x1b directly before "d" would be read as one number.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"abc\r", {"abc"}},
      {"ab\ncd\r", {"ab", "cd"}},             // 10 ends a line, as 13 does
      {"one\rtwo\r", {"one", "two"}},
      {"abc\x08\x08x\r", {"ax"}},
      {"abc\x1b" "d\r", {"d"}},
      {"ab\x1d\x1dX\r", {"Xb"}},              // code 29 moves back
      {"ab\x0b\x12X\r", {"Xab"}},             // Ctrl+K, Ctrl+R
      {"a\tb\r", {"a       b"}},
      {"a\x07" "b\r", {"ab"}},                // 7 rings
      {"\r", {""}},
  };
  for (const auto& [input, lines] : cases) {
    Pipe in(input);
    // With the write end closed, the reader meets the end of input after the last byte instead of
    // waiting for more.
    in.close_write_end();
    probe::reset({.stdin_console = false, .input_fd = in.read_end()});
    // There is no reset between the lines of one input, so each call must go on at the byte where
    // the one before it stopped.
    for (const std::string& expected : lines) EXPECT_EQ(input_line("").str(), expected) << testing::PrintToString(input);
  }
}

// A line counts only once its end has been read: "abc" alone is not returned but raises the
// failure. In "ab\r\n" the line feed belongs to the line already read, so the next call finds no
// input and not an empty line.
TEST(InputLineRedirected, InputEndingInsideALineRaises62) {
  // input: the lines read before the one that raises 62
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}}, {"abc", {}}, {"ab\ncd", {"ab"}}, {"ab\r\n", {"ab"}}};
  for (const auto& [input, lines] : cases) {
    Pipe in(input);
    in.close_write_end();
    probe::reset({.stdin_console = false, .input_fd = in.read_end()});
    for (const std::string& expected : lines) EXPECT_EQ(input_line("").str(), expected) << testing::PrintToString(input);
    EXPECT_EQ(code_of([] { input_line(""); }), Code::input_past_end_of_file) << testing::PrintToString(input);
  }
}

// A piped line ends at a line feed as at a carriage return, and a carriage
// return with a line feed after it ends it once.
TEST(InputLineRedirected, LineFeedsEndLinesAndACrLfPairEndsOne) {
  // Only a line feed directly after a carriage return is joined to it. In "ab\r\r\n" the first
  // return ends "ab" and the second, with its line feed, ends one empty line. "ab\n\r" is no pair,
  // so each of the two bytes ends a line.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"ab\ncd\n", {"ab", "cd"}},
      {"ab\r\ncd\r\n", {"ab", "cd"}},
      {"ab\r\r\n", {"ab", ""}},
      {"ab\n\r", {"ab", ""}},
      {"ab\n\ncd\r", {"ab", "", "cd"}},
      {"ab\r\n\r\n", {"ab", ""}},
      {"\n", {""}},
      {"\r\n", {""}},
  };
  for (const auto& [input, lines] : cases) {
    Pipe in(input);
    in.close_write_end();
    probe::reset({.stdin_console = false, .input_fd = in.read_end()});
    for (const std::string& expected : lines) EXPECT_EQ(input_line("").str(), expected) << testing::PrintToString(input);
    // The failure after the last expected line proves that no extra empty line came out of a pair.
    EXPECT_EQ(code_of([] { input_line(""); }), Code::input_past_end_of_file) << "more lines than expected in " << testing::PrintToString(input);
  }
}

TEST(InputLineRedirected, TheLineFeedOfACrLfPairIsNoKey) {
  // The pair is read across two functions: input_line returns at the carriage return, and the line
  // feed after it must not turn up as the first key poll_key gives. The second line feed follows
  // "k", so it is delivered.
  Pipe in("ab\r\nk\n");
  in.close_write_end();
  probe::reset({.stdin_console = false, .input_fd = in.read_end()});
  EXPECT_EQ(input_line("").str(), "ab");
  EXPECT_EQ(poll_key().str(), "k");
  EXPECT_EQ(poll_key().str(), "\n");  // a line feed after another key is one
}

TEST(InputLineRedirected, GroupsOfInputPastTheLimitAreRefusedWhole) {
  // 250 + 10 + 2 = 262 bytes. The groups do not follow the pieces this string is built from, so
  // the last ten "a" are lost together with the first six digits, although they would have fitted
  // on their own.
  Pipe in(std::string(250, 'a') + "0123456789" + "b\r");
  in.close_write_end();
  probe::reset({.stdin_console = false, .input_fd = in.read_end()});
  const std::string line = input_line("").str();
  // The bytes are all waiting: groups of 16 from the start. The 16th group
  // (10 a and 012345) would pass 255 and is refused whole; 6789b fits.
  EXPECT_EQ(line, std::string(240, 'a') + "6789b");
  EXPECT_EQ(probe::bells(), 1u);
}

TEST(InputLineRedirected, EchoOfTheFinishedLineGoesToRedirectedOutput) {
  Pipe in("hello\r");
  in.close_write_end();
  Pipe out;
  // Input and output are both redirected here, yet the line is still edited on the screen. The
  // output gets the prompt, the finished line and one line end, with nothing of the redrawing.
  probe::reset({.stdin_console = false, .stdout_console = false, .input_fd = in.read_end(),
                .output_fd = out.write_end()});
  locate(4, 1);
  EXPECT_EQ(input_line("Name? ").str(), "hello");
  EXPECT_EQ(out.take(), "Name? hello\r\n");
  // The line was edited on the screen.
  EXPECT_EQ(probe::row_text(4).substr(0, 5), "hello");
  EXPECT_EQ(probe::cursor_row(), 5);
}

}  // namespace
