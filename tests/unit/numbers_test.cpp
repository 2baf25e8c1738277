// Numbers to texts and back, and texts to and from std::string.
#include "textrt/numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "test_support.h"

using namespace textrt;

namespace {

TEST(NumberText, ASignPositionAndTheDigits) {
  struct Case {
    std::int32_t number;
    const char* text;
  };
  const Case cases[] = {
      {52, " 52"}, {-7, "-7"}, {0, " 0"}, {-32768, "-32768"}, {32767, " 32767"},
      {2147483647, " 2147483647"}, {-2147483647 - 1, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.number).str(), c.text) << c.number;
}

TEST(TextNumber, TheNumberATextBeginsWith) {
  struct Case {
    const char* text;
    std::int32_t number;
  };
  const Case cases[] = {
      {"52", 52},         {" 52", 52},         {"-7", -7},          {"+8", 8},
      {"", 0},            {"abc", 0},          {"12abc", 12},       {"1.9", 1},
      {"  1 2", 12},      {"\t\n3", 3},        {"- 4", -4},         {"0042", 42},
      {"&H1F", 31},       {"&hff", 255},       {"&O17", 15},        {"&17", 15},
      {"&H", 0},          {"&19", 1},          {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},        {"--1", 0},          {"1e3", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(text_number(c.text), c.number) << c.text;
  // number_text and text_number undo each other.
  for (std::int32_t n : {0, 1, -1, 32767, -32768, 123456789, -2147483647 - 1}) {
    EXPECT_EQ(text_number(number_text(n)), n) << n;
  }
}

TEST(TextNumber, ANumberTooLargeIsAnOverflow) {
  for (const char* text : {"2147483648", "-2147483649", "99999999999999999999", "&H100000000"}) {
    EXPECT_EQ(code_of([&] { (void)text_number(text); }), Code::overflow) << text;
  }
}

// A call that takes a Text, as the program's own helpers do.
std::size_t length_of(const Text& t) { return t.size(); }

TEST(TextStrings, FromAndToStdStringAndStringView) {
  const std::string s("a\0b", 3);
  EXPECT_EQ(length_of(s), 3u) << "a std::string passes where a Text is taken, NUL bytes and all";
  const std::string_view v = "view";
  EXPECT_EQ(length_of(v), 4u);
  const Text t(s);
  const std::string back(t);
  EXPECT_EQ(back, s);
  const std::string_view seen = t;
  EXPECT_EQ(seen, s);
  EXPECT_EQ(code_of([] { (void)length_of(std::string(32768, 'x')); }), Code::illegal_function_call) << "longer than a text can be";
}

}  // namespace
