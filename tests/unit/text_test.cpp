/*
 * Checks the text value and the functions on it (join, compare, case, trim, parts, search, repeat,
 * character codes) against tables of inputs with expected results, and against the failure code
 * that code_of catches. Contents come in as std::string through bytes(), so that any byte value
 * can be given. The later tests also watch the room that texts share, read with text_space_used():
 * some compare it before and after, others fill it until a text no longer fits. Texts that fill it
 * are locals, so their room is free again when the test ends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "textrt/textrt.h"
#include "test_support.h"

using namespace textrt;

namespace {

// The view carries the string's own length, so a zero byte inside does not end the text.
Text bytes(std::string s) { return Text(std::string_view(s)); }

}  // namespace

TEST(Text, HoldsAnyByteAndItsLength) {
  // The count 4 is needed: without it the std::string would end at the zero byte and hold just
  // "a".
  const Text t = bytes(std::string("a\0b\xff", 4));
  EXPECT_EQ(text_length(t), 4);
  EXPECT_EQ(t.byte(1), 0);
  EXPECT_EQ(t.byte(3), 255);
  EXPECT_EQ(text_length(Text()), 0);
}

TEST(JoinText, LimitIs32767Bytes) {
  const Text a = bytes(std::string(20000, 'a'));
  // 20000 + 12767 is 32767, exactly the limit, so this join must still succeed.
  const Text b = bytes(std::string(12767, 'b'));
  const Text joined = join_text(a, b);
  EXPECT_EQ(text_length(joined), 32767);
  EXPECT_EQ(joined.byte(19999), 'a');
  EXPECT_EQ(joined.byte(20000), 'b');
  EXPECT_EQ(code_of([&] { join_text(joined, "x"); }), Code::illegal_function_call);
  // The inner join gives 12768 bytes and completes; it is the outer one that fails, at 32768.
  EXPECT_EQ(code_of([&] { join_text(a, join_text(b, "x")); }), Code::illegal_function_call);
  // The arguments are unchanged by the failure.
  EXPECT_EQ(text_length(a), 20000);
  EXPECT_EQ(join_text("", ""), Text());
  EXPECT_EQ(join_text("ab", "cd"), Text("abcd"));
}

TEST(CompareText, OrdersByUnsignedBytesThenLength) {
  struct Case {
    std::string a, b;
    int expected;
  };
  // The first differing byte decides before the length does: "b" is above "abc". A text that
  // begins another comes first, as "ABC" before "ABC ". "\x80" against "\x7f" is 128 against 127,
  // which signed chars would order the other way round.
  const std::vector<Case> cases = {
      {"", "", 0},         {"x", "", 1},          {"", "x", -1},    {"a", "Z", 1},
      {"ABC", "ABC", 0},   {"ABC", "ABC ", -1},   {"ABD", "ABC", 1}, {"\x80", "\x7f", 1},
      {"\xff", "a", 1},    {std::string("\0", 1), "", 1}, {"abc", "abd", -1}, {"b", "abc", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_text(bytes(c.a), bytes(c.b)), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(UpperCase, ChangesOnlyAtoZ) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const Text upper = upper_case(bytes(all));
  for (int i = 0; i < 256; ++i) {
    // 'a' is 97 and becomes 65; bytes from 128 up must come back unchanged, whatever letter a code
    // page shows for them.
    const int expected = (i >= 'a' && i <= 'z') ? i - 32 : i;
    EXPECT_EQ(upper.byte(static_cast<std::size_t>(i)), expected) << i;
  }
  EXPECT_EQ(upper_case(""), Text());
  EXPECT_EQ(upper_case("Hello, World 123"), Text("HELLO, WORLD 123"));
}

TEST(Trim, OnlySpacesCount) {
  struct Case {
    std::string in, leading, trailing;
  };
  // A tab is not trimmed, and it shields what lies behind it: " a\t" keeps its whole length when
  // trimmed at the end.
  const std::vector<Case> cases = {
      {"", "", ""},
      {"     ", "", ""},
      {"  ab  ", "ab  ", "  ab"},
      {"\tab ", "\tab ", "\tab"},
      {" a\t", "a\t", " a\t"},
      {"ABC      ZIP", "ABC      ZIP", "ABC      ZIP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_leading(bytes(c.in)), bytes(c.leading)) << c.in;
    EXPECT_EQ(trim_trailing(bytes(c.in)), bytes(c.trailing)) << c.in;
  }
}

TEST(LeftAndRightPart, CountsAndEdges) {
  struct Case {
    std::string s;
    int n;
    std::string left, right;
  };
  // A count beyond the length gives the whole text and does not fail, even for an empty text.
  const std::vector<Case> cases = {
      {"abc", 12, "abc", "abc"}, {"abc", 3, "abc", "abc"},   {"abc", 0, "", ""},
      {"ABCDEFGH", 3, "ABC", "FGH"}, {"", 0, "", ""},        {"", 5, "", ""},
      {"ABC      ZIP", 8, "ABC     ", "     ZIP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(left_part(bytes(c.s), static_cast<Int16>(c.n)), bytes(c.left)) << c.s << ' ' << c.n;
    EXPECT_EQ(right_part(bytes(c.s), static_cast<Int16>(c.n)), bytes(c.right)) << c.s << ' ' << c.n;
  }
  EXPECT_EQ(code_of([] { left_part("abc", -1); }), Code::illegal_function_call);
  EXPECT_EQ(code_of([] { right_part("abc", -1); }), Code::illegal_function_call);
  // The count is checked even when the text is empty and there is nothing to take.
  EXPECT_EQ(code_of([] { left_part("", -32768); }), Code::illegal_function_call);
}

TEST(FindText, PositionsAndEmptyCases) {
  struct Case {
    std::string s, pattern;
    int expected;
  };
  // Positions count from 1, and 0 means not found. An empty pattern is found at 1, except in an
  // empty text, where the result is 0. In "FOO      ZIP" the six spaces are bytes 4 to 9, so "
  // ZIP" starts at 9. Case matters: "foo zip" has no match.
  const std::vector<Case> cases = {
      {"", "", 0},          {"", "x", 0},           {"abc", "", 1},
      {"abc", "abcd", 0},   {"abc", "c", 3},        {"abcabc", "bc", 2},
      {"FOO      ZIP", " ZIP", 9}, {"zip.txt", " ZIP", 0}, {"foo zip", " ZIP", 0},
      {"aaa", "aa", 1},     {"xy ZIP ZIP", " ZIP", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_text(bytes(c.s), bytes(c.pattern)), c.expected) << c.s << " / " << c.pattern;
  }
}

TEST(RepeatChar, TestsTheCharacterBeforeTheCount) {
  const Text line = repeat_char(27, char_from_code(196));
  EXPECT_EQ(text_length(line), 27);
  for (std::size_t i = 0; i < 27; ++i) EXPECT_EQ(line.byte(i), 196);
  EXPECT_EQ(repeat_char(3, "xyz"), Text("xxx"));
  EXPECT_EQ(repeat_char(0, "x"), Text());
  // No byte would be needed for a count of 0, yet the empty text still fails; with "x" the same
  // count gives an empty text.
  EXPECT_EQ(code_of([] { repeat_char(0, ""); }), Code::illegal_function_call);
  EXPECT_EQ(code_of([] { repeat_char(-1, ""); }), Code::illegal_function_call);
  EXPECT_EQ(code_of([] { repeat_char(-1, "x"); }), Code::illegal_function_call);
  EXPECT_EQ(text_length(repeat_char(32767, "x")), 32767);
}

TEST(CharFromCode, ZeroTo255) {
  // Code 0 gives a text of one zero byte, which is not the empty text.
  EXPECT_EQ(char_from_code(0), bytes(std::string("\0", 1)));
  EXPECT_EQ(char_from_code(255).byte(0), 255);
  EXPECT_EQ(char_from_code(65), Text("A"));
  EXPECT_EQ(code_of([] { char_from_code(256); }), Code::illegal_function_call);
  EXPECT_EQ(code_of([] { char_from_code(-1); }), Code::illegal_function_call);
}

TEST(TextSpace, PastTheRoomOutOfStringSpace) {
  const Text big = repeat_char(32767, "x");
  const std::size_t before = text_space_used();
  std::vector<Text> kept;
  FailureCode code = 0;
  try {
    // The bound ends the loop even if no join fails. It allows two texts more than the whole
    // quotient, which together exceed the room: a room of 327670 bytes would mean 12 tries.
    for (std::size_t i = 0; i <= text_space_bytes / 32767 + 1; ++i) kept.push_back(join_text(big, ""));
  } catch (const Failure& f) {
    code = f.code;
  }
  EXPECT_EQ(code, number(Code::out_of_string_space));
  // The slack of two leaves space for big, which takes room as well, and for what the blocks need
  // beyond their bytes.
  EXPECT_GT(kept.size(), text_space_bytes / 32768 - 2);
  kept.clear();
  // Texts given back free their room again.
  EXPECT_EQ(text_space_used(), before);
  EXPECT_EQ(text_length(join_text(big, "")), 32767);
}

// A text's bytes stay its own through copies and moves, whether they live
// inside the value (up to 15 bytes) or in a block of the text space, and the
// room they took is given back when the last text goes.
TEST(TextValue, CopiesAndMovesKeepTheBytes) {
  const std::size_t before = text_space_used();
  // The sizes sit on both sides of 15, the most that fits inside the value, and of 32 and 512, and
  // end with the longest text allowed.
  for (std::size_t size : {0, 1, 15, 16, 31, 32, 33, 100, 511, 512, 513, 4000, 32767}) {
    std::string pattern;
    for (std::size_t i = 0; i < size; ++i) pattern += static_cast<char>(i * 7 + size);
    {
      // The texts live in an inner block so that they are gone before the room is compared;
      // pattern is a std::string and takes none of it.
      const Text original = bytes(pattern);
      Text copy(original);
      Text assigned("something else, long enough to need a block of its own");
      assigned = original;
      Text moved(std::move(copy));
      Text move_assigned("x");
      move_assigned = std::move(assigned);
      // Through this reference the text is assigned to itself, by copy and then by move; the bytes
      // must survive both.
      Text& self = move_assigned;
      move_assigned = self;
      move_assigned = std::move(self);
      // The casts give the three pointers one type, which the braced list needs.
      for (const Text* t : {&original, const_cast<const Text*>(&moved), const_cast<const Text*>(&move_assigned)}) {
        EXPECT_EQ(t->view(), pattern) << size;
      }
      EXPECT_TRUE(copy.empty() && assigned.empty()) << size;  // what was moved from is empty
      copy = moved;  // and can take a text again
      EXPECT_EQ(copy.view(), pattern) << size;
    }
    EXPECT_EQ(text_space_used(), before) << size;
  }
}

TEST(TextValue, OnlyTextsOver15BytesTakeTextSpace) {
  const std::size_t before = text_space_used();
  const Text small = bytes(std::string(15, 's'));
  EXPECT_EQ(text_space_used(), before);
  const Text large = bytes(std::string(16, 'l'));
  // At least 16, not exactly: a block may take more room than the bytes it holds.
  EXPECT_GE(text_space_used(), before + 16);
}

TEST(TextValue, AppendGrowsAndMayTakeItsOwnBytes) {
  Text t("abc");
  t.append("defghijklmnop");  // 16 bytes: out of the value into a block
  EXPECT_EQ(t.view(), "abcdefghijklmnop");
  // The argument points into the text being changed. Growing from 16 to 32 bytes may move the
  // block, so the old bytes must stay readable until they are copied.
  t.append(t.view());
  EXPECT_EQ(t.view(), "abcdefghijklmnopabcdefghijklmnop");
  t.append("");
  EXPECT_EQ(text_length(t), 32);
  Text big = bytes(std::string(32760, 'b'));
  // 32760 + 8 is one byte over the limit; the 7 bytes appended below reach it exactly.
  EXPECT_EQ(code_of([&] { big.append("12345678"); }), Code::illegal_function_call);
  EXPECT_EQ(text_length(big), 32760);  // unchanged by the failure
  big.append("1234567");
  EXPECT_EQ(text_length(big), 32767);
}

// upper_case works on many bytes at a time: every length, every byte value
// at every place, and the text it was given stays as it was.
TEST(UpperCase, EveryLengthAndPlace) {
  for (std::size_t size = 0; size <= 300; ++size) {
    std::string s;
    // 37 is odd, so 256 places in a row hold every byte value once, and size * 11 shifts the row
    // so that a place gets other values at other lengths. Size 2 gives the bytes 22 and 59.
    for (std::size_t i = 0; i < size; ++i) s += static_cast<char>((i * 37 + size * 11) % 256);
    std::string expected = s;
    for (char& c : expected) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    const Text given = bytes(s);
    EXPECT_EQ(upper_case(given).view(), expected) << size;
    EXPECT_EQ(given.view(), s) << size;
  }
}

// upper_case of a text given up changes its own bytes: the same result for
// every length and byte, no new text made, so it works even when the text
// space is full.
TEST(UpperCase, InPlaceOfATextGivenUp) {
  for (std::size_t size = 0; size <= 600; ++size) {
    std::string s;
    for (std::size_t i = 0; i < size; ++i) s += static_cast<char>((i * 41 + size * 7) % 256);
    const Text copy_of_it = upper_case(bytes(s));
    Text given = bytes(s);
    // Taken before the move, since given no longer holds the block afterwards.
    const char* const bytes_before = given.data();
    const std::size_t used_before = text_space_used();
    const Text upper = upper_case(std::move(given));
    EXPECT_EQ(upper, copy_of_it) << size;
    EXPECT_EQ(text_space_used(), used_before) << size;
    // Up to 15 bytes live inside the value itself, so their address changes with the object; a
    // block keeps its address when it is handed over.
    if (size > 15) {
      EXPECT_EQ(upper.data(), bytes_before) << size;
    }
  }
  std::vector<Text> filling;
  Text kept = bytes(std::string(4000, 'k'));
  // Falling sizes fill the gaps the larger texts leave, until not even 16 bytes fit. kept had to
  // be made before this, as it needs a block too.
  for (std::size_t size : {30000, 1000, 16}) {
    while (code_of([&] { filling.push_back(bytes(std::string(size, 'f'))); }) == Code::none) {
    }
  }
  // The plain call needs a second text of 4000 bytes and fails; the call with the text given up,
  // next, needs no room.
  EXPECT_EQ(code_of([&] { upper_case(kept); }), Code::out_of_string_space);
  kept = upper_case(std::move(kept));
  EXPECT_EQ(kept.view(), std::string(4000, 'K'));
}

// A failure while a text is made in upper_case or join_text is raised at the
// place of the program's call, as every failure of the library is.
TEST(TextSpace, AFailureNamesThePlaceOfTheCall) {
  const Text big = repeat_char(32767, "x");
  std::vector<Text> kept;
  try {
    for (;;) kept.push_back(join_text(big, ""));
  } catch (const Failure&) {
  }
  // Gives the failure's code and the line it names, or 0 and 0 when the call completes, so a
  // failure that does not come shows up as a mismatch.
  const auto place_of = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const Failure& failure) {
      return std::pair<int, int>{failure.code, static_cast<int>(failure.where.line())};
    }
    return std::pair<int, int>{0, 0};
  };
  // The call must stay on the very next line, since its number is worked out from this one. The
  // line expected is where upper_case is written, not where place_of runs the lambda.
  const int upper_line = __LINE__ + 1;
  const auto upper = place_of([&] { upper_case(big); });
  EXPECT_EQ(upper, (std::pair<int, int>(number(Code::out_of_string_space), upper_line)));
  const int join_line = __LINE__ + 1;
  const auto joined = place_of([&] { join_text(big, ""); });
  EXPECT_EQ(joined, (std::pair<int, int>(number(Code::out_of_string_space), join_line)));
}
