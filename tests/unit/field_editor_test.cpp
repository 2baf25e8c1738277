// The field editor driven by scripted keys: a field's width and scroll, its
// limit, the characters it takes, its start value, its fill, the keys that
// leave it, its time limit and idle calls, the keys of the line editor,
// redirected input, and the fields it refuses.
#include "textrt/field_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scripted_keys.h"
#include "test_support.h"
#include "textrt/probe/screen_probe.h"
#include "textrt/textrt.h"

using namespace textrt;
using terminal::Key;
using namespace scripted_keys;

namespace {

const Text tab_key = Text("\t");
// Built from a list of characters because the first is a zero byte: a plain string literal would
// be taken as ending there, and the key would be empty.
const Text up_key = Text(std::string{'\0', 72});

// Sets only the place and width. Limit, fill, start value, exit keys and times keep their
// defaults, so each test changes just what it is about.
Field field_at(Int16 row, Int16 column, Int16 width) {
  Field f;
  f.row = row;
  f.column = column;
  f.width = width;
  return f;
}

struct Case {
  const char* what;
  Field field;
  // A function and not a ready list, because the keys have to be queued after the probe has been
  // reset for the case.
  std::function<void()> keys;
  std::string text;
  Text key;            // the key that ended it
  // Exactly as many characters as the field is wide, so the blanks or fill after a short text are
  // checked too.
  std::string shown;   // the field's cells afterwards
  std::uint64_t bells;
};

TEST(FieldEditor, TheFieldsTextAndTheKeyThatLeftIt) {
  Field name = field_at(5, 10, 8);
  Field short_field = field_at(5, 10, 4);
  Field three = field_at(5, 10, 8);
  three.limit = 3;
  Field amount = field_at(5, 10, 8);
  amount.allowed = "0123456789.";
  Field hello = field_at(5, 10, 8);
  hello.start = "hello";
  Field filled = field_at(5, 10, 6);
  filled.fill = '_';
  Field leaving = field_at(5, 10, 8);
  leaving.exit_keys = {tab_key, up_key, Text("\x1b")};
  Field words = field_at(5, 10, 12);
  words.start = "one two six";
  Field cut = field_at(5, 10, 8);
  cut.limit = 4;
  cut.start = "longer";
  const Text enter_key = Text("\r");
  // The expected texts follow key by key. In "one two six", End goes behind the last word,
  // Ctrl+Left back to its s, and Ctrl+End deletes from there, leaving "one two " with its space.
  // In "hello", Backspace at the end gives "hell" and Del at the start "ell". Tab after "ab" adds
  // six spaces up to the eighth character, so the c falls outside the eight cells shown. A bell is
  // counted for each key refused, as for the d of "abcd" under a limit of 3.
  const std::vector<Case> cases = {
      {"typed", name, [] { script("Ada", enter); }, "Ada", enter_key, "Ada     ", 0},
      {"longer than the field: it scrolls, and shows its start after", short_field,
       [] { script("abcdefg", enter); }, "abcdefg", enter_key, "abcd", 0},
      {"the limit", three, [] { script("abcd", enter); }, "abc", enter_key, "abc     ", 1},
      {"the characters it takes", amount, [] { script("12", "a", "3.5", enter); }, "123.5", enter_key, "123.5   ", 1},
      {"a start value overwritten from its start", hello, [] { script("J", enter); }, "Jello", enter_key,
       "Jello   ", 0},
      {"a start value inserted into", hello, [] { script(ins, "Oh ", enter); }, "Oh hello", enter_key, "Oh hello", 0},
      {"a start value cleared by Esc", hello, [] { script(esc, "x", enter); }, "x", enter_key, "x       ", 0},
      {"the end, Backspace and Del", hello, [] { script(end, backspace, home, del, enter); }, "ell", enter_key,
       "ell     ", 0},
      {"the fill after the text", filled, [] { script("ab", enter); }, "ab", enter_key, "ab____", 0},
      {"Tab leaves when listed", leaving, [] { script("x", tab); }, "x", tab_key, "x       ", 0},
      {"Up leaves when listed", leaving, [] { script("y", up); }, "y", up_key, "y       ", 0},
      {"Esc leaves when listed, and keeps the text", leaving, [] { script("z", esc); }, "z", Text("\x1b"),
       "z       ", 0},
      {"Tab types spaces when not listed", name, [] { script("ab", tab, "c", enter); }, "ab      c", enter_key,
       "ab      ", 0},
      {"Up rings the bell when not listed", name, [] { script(up, "q", enter); }, "q", enter_key, "q       ", 1},
      {"words and Ctrl+End", words, [] { script(end, ctrl_left, ctrl_end, enter); }, "one two ", enter_key,
       "one two     ", 0},
      {"Left, then typed in overwrite mode", name, [] { script("abc", left, "X", enter); }, "abX", enter_key,
       "abX     ", 0},
      {"a start value cut to the limit", cut, [] { script(enter); }, "long", enter_key, "long    ", 0},
  };
  for (const Case& c : cases) {
    probe::reset();
    // The cursor is put well away from the field on row 5, so the check after the edit can tell
    // whether it was brought back.
    locate(20, 3);
    c.keys();
    const FieldEdit got = edit_field(c.field);
    EXPECT_EQ(got.text.str(), c.text) << c.what;
    EXPECT_EQ(got.key, c.key) << c.what;
    // Columns count from 1 and the row's text from 0, so column 10 is at index 9.
    EXPECT_EQ(probe::row_text(5).substr(9, static_cast<std::size_t>(c.field.width)), c.shown) << c.what;
    EXPECT_EQ(probe::bells(), c.bells) << c.what;
    // With no key left over, the edit took the whole script and ended on its last key, not
    // earlier.
    EXPECT_EQ(probe::keys_left(), 0u) << c.what;
    EXPECT_EQ((std::vector<int>{probe::cursor_row(), probe::cursor_column()}), (std::vector<int>{20, 3}))
        << c.what << ": the cursor where it was";
    EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::hidden) << c.what;
  }
}

TEST(FieldEditor, TheFieldIsDrawnInTheColoursOfItsCall) {
  probe::reset();
  set_color(14, 1);
  script("ok", enter);
  (void)edit_field(field_at(3, 1, 4));
  // The attribute holds the background in its high four bits and the foreground in the low four: 1
  // * 16 + 14 = 0x1E.
  for (int column = 1; column <= 4; ++column) EXPECT_EQ(probe::cell_attr(3, column), 0x1E) << column;
  EXPECT_EQ(probe::cell_attr(3, 5), 0x07) << "nothing past its width";
}

TEST(FieldEditor, ATimeLimitEndsTheEditWithNoKey) {
  probe::reset();
  Field f = field_at(2, 2, 5);
  f.start = "keep";
  // No key has been scripted, so only the time limit can end this edit; it returns the start value
  // untouched and an empty key.
  f.time_limit = 30;
  const FieldEdit got = edit_field(f);
  EXPECT_EQ(got.text.str(), "keep");
  EXPECT_TRUE(got.key.empty());
  // A key in time starts the time again; the field ends after it.
  script("s");
  // The s overwrites the first letter of the start value, so "keep" becomes "seep", and the edit
  // then ends by time as before.
  const FieldEdit after = edit_field(f);
  EXPECT_EQ(after.text.str(), "seep");
  EXPECT_TRUE(after.key.empty());
}

// The idle call: a clock in the corner, drawn in its own colours while the
// field waits; the third call types the keys that end the field.
int idle_calls = 0;
// Moves the cursor and changes the colours on purpose. The next call expects the cursor back on
// row 4 and visible, so the editor has to restore its own state after each call.
void draw_clock() {
  ++idle_calls;
  EXPECT_EQ(probe::visible_cursor(), terminal::CursorLook::underline) << "the field's cursor while it waits";
  EXPECT_EQ(probe::cursor_row(), 4);
  set_color(15, 4);
  draw_text(1, 75, Text("12:" + std::to_string(idle_calls)));
  locate(25, 1);
  // Typed from inside the call, so the waiting field finds keys only after the third one; that
  // makes the count of exactly 3 certain.
  if (idle_calls == 3) script("late", enter);
}

TEST(FieldEditor, IdleCallsComeWhileNoKeyComesAndTheFieldKeepsItsColours) {
  probe::reset();
  // The counter is a global the callback shares with the test, so it has to start from zero for
  // the third call to be the one that types.
  idle_calls = 0;
  set_color(7, 0);
  Field f = field_at(4, 20, 6);
  f.idle = draw_clock;
  f.idle_interval = 5;
  const FieldEdit got = edit_field(f);
  EXPECT_EQ(got.text.str(), "late");
  EXPECT_EQ(idle_calls, 3);
  EXPECT_EQ(probe::row_text(1).substr(74, 4), "12:3");
  // White on red as the clock set it, 4 * 16 + 15 = 0x4F, while the field's cells below must still
  // have 0x07 from the colours set before the edit.
  EXPECT_EQ(probe::cell_attr(1, 75), 0x4F);
  EXPECT_EQ(probe::row_text(4).substr(19, 6), "late  ");
  EXPECT_EQ(probe::cell_attr(4, 20), 0x07) << "the field in its own colours";
}

TEST(FieldEditor, RedirectedInputGivesItsBytesAndALineFeedEndsTheField) {
  // Three pieces: "ab" ended by a line feed, "cd" by a carriage return and line feed, neither of
  // which may get into the text, and "ef" with no line end.
  Pipe input("ab\ncd\r\nef");
  probe::reset(probe::Setup{.stdin_console = false, .input_fd = input.read_end()});
  EXPECT_EQ(edit_field(field_at(1, 1, 5)).text.str(), "ab");
  EXPECT_EQ(edit_field(field_at(1, 1, 5)).text.str(), "cd");
  // Without this the third edit would wait for more bytes after "ef"; once the write end is
  // closed, reading meets the end of the input, which is raised as a failure.
  input.close_write_end();
  EXPECT_EQ(code_of([] { (void)edit_field(field_at(1, 1, 5)); }), Code::input_past_end_of_file);
}

TEST(FieldEditor, FieldsOffTheScreenOrOutOfRangeAreRefused) {
  probe::reset();
  struct Bad {
    const char* what;
    std::function<void(Field&)> change;
  };
  const Bad bads[] = {
      {"row 0", [](Field& f) { f.row = 0; }},
      {"row 26", [](Field& f) { f.row = 26; }},
      {"column 0", [](Field& f) { f.column = 0; }},
      {"width 0", [](Field& f) { f.width = 0; }},
      {"past column 80", [](Field& f) { f.column = 75; f.width = 7; }},
      {"limit 0", [](Field& f) { f.limit = 0; }},
      {"fill 256", [](Field& f) { f.fill = 256; }},
      {"idle interval 0", [](Field& f) { f.idle_interval = 0; }},
  };
  for (const Bad& bad : bads) {
    // Each row starts again from a field that is accepted and spoils one thing, so the refusal can
    // come only from that. A width of 7 from column 75 would reach column 81.
    Field f = field_at(1, 1, 5);
    bad.change(f);
    EXPECT_EQ(code_of([&] { (void)edit_field(f); }), Code::illegal_function_call) << bad.what;
  }
  // The counterpart to the refusals: from column 75 a width of 6 ends exactly at column 80 on the
  // last row, and must be accepted.
  Field last = field_at(25, 75, 6);
  script(enter);
  EXPECT_EQ(edit_field(last).text.str(), "") << "the last cells of the screen";
}

}  // namespace
