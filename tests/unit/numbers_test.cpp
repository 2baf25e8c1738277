// Numbers to texts and back, decimal texts with places and grouping, and
// texts to and from std::string.
#include "textrt/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "test_support.h"

using namespace textrt;

namespace {

// Checks the conversions between numbers and texts, mostly by tables of a value and its expected
// counterpart: whole numbers, doubles written with a number of places, and 64-bit amounts counted
// in units of the last place. The parsers take the number a text begins with and give zero where
// there is none. Values out of range and bad place counts come back as error codes, which code_of
// picks up. Writers and parsers are also run against each other, so a change to one format has to
// be made on both sides.
TEST(NumberText, ASignPositionAndTheDigits) {
  struct Case {
    std::int32_t number;
    const char* text;
  };
  // The lowest value is written as a subtraction because C++ has no negative literals: 2147483648
  // would be read first, as a wider type than int, and only then negated.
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
  // Blanks are dropped even inside the number, so "  1 2" is 12 and "- 4" is -4. A bare & means
  // octal, as &O does: "&17" is 15, and "&19" stops before the 9 and gives 1. Neither a fraction
  // nor an exponent is read, so "1.9" and "1e3" both give 1, and a second sign leaves no number at
  // all.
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
    // The blank that number_text puts before a number that is not negative has to be skipped here,
    // or 0 and 32767 would not come back.
    EXPECT_EQ(text_number(number_text(n)), n) << n;
  }
}

TEST(TextNumber, ANumberTooLargeIsAnOverflow) {
  // The first two lie one past either end of the 32-bit range. The hexadecimal one has nine digits
  // where eight fill 32 bits, and it is refused rather than wrapped round to 0.
  for (const char* text : {"2147483648", "-2147483649", "99999999999999999999", "&H100000000"}) {
    EXPECT_EQ(code_of([&] { (void)text_number(text); }), Code::overflow) << text;
  }
}

TEST(DecimalText, PlacesGroupingAndRoundingHalfAwayFromZero) {
  struct Case {
    double number;
    Int16 places;
    Grouping grouping;
    const char* text;
  };
  // With no places the point is left out as well. Doubles near 1.2e17 lie 16 apart, so
  // 123456789012345678 is held as 123456789012345680, and that is the value written.
  const Case cases[] = {
      {151843.5, 2, Grouping::thousands, "151,843.50"},
      {151843.5, 2, Grouping::none, "151843.50"},
      {-1234567.891, 2, Grouping::thousands, "-1,234,567.89"},
      {999.995, 2, Grouping::thousands, "1,000.00"},  // held as 999.99500000000000454...
      {2.675, 2, Grouping::none, "2.67"},              // held as 2.67499999...
      {0.125, 2, Grouping::none, "0.13"},              // held exactly: half away from zero
      {-0.125, 2, Grouping::none, "-0.13"},
      {-0.001, 2, Grouping::none, "0.00"},             // no minus before a zero
      {-0.0, 1, Grouping::none, "0.0"},
      {0.5, 0, Grouping::none, "1"},
      {2.5, 0, Grouping::none, "3"},
      {1234.0, 0, Grouping::thousands, "1,234"},
      {123.0, 0, Grouping::thousands, "123"},
      {100000.0, 1, Grouping::thousands, "100,000.0"},
      {1e-10, 9, Grouping::none, "0.000000000"},
      {123456789012345678.0, 0, Grouping::thousands, "123,456,789,012,345,680"},
      {7.0, 9, Grouping::none, "7.000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(decimal_text(c.number, c.places, c.grouping).str(), c.text) << c.text;
  // Places run from 0 to 9, both of which the table uses; the counts just outside are refused.
  EXPECT_EQ(code_of([] { (void)decimal_text(1.0, -1); }), Code::illegal_function_call);
  EXPECT_EQ(code_of([] { (void)decimal_text(1.0, 10); }), Code::illegal_function_call);
  EXPECT_EQ(code_of([] { (void)decimal_text(std::nan(""), 2); }), Code::illegal_function_call);
  EXPECT_EQ(code_of([] { (void)decimal_text(std::numeric_limits<double>::infinity(), 2); }),
            Code::illegal_function_call);
  EXPECT_EQ(code_of([] { (void)decimal_text(1e18, 2); }), Code::overflow);
}

TEST(TextDecimal, TheNumberATextBeginsWith) {
  struct Case {
    const char* text;
    double number;
  };
  // A comma is skipped only between two digits, with no check for groups of three: "1,2,3" is 123,
  // but "1,,2" stops at the first comma and gives 1. D marks an exponent as E does, and an E
  // without digits after it is ignored, so "7E" is 7.
  const Case cases[] = {
      {"151,843.50", 151843.5}, {"  -12.25 kg", -12.25}, {"+3", 3.0},        {".5", 0.5},
      {"1,2,3", 123.0},         {"1,,2", 1.0},          {",5", 0.0},        {"12,", 12.0},
      {"1.5E3", 1500.0},        {"2.5e-1", 0.25},       {"1D2", 100.0},     {"7E", 7.0},
      {"", 0.0},                {"abc", 0.0},           {"1.2.3", 1.2},     {"\t9", 9.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(text_decimal(c.text), c.number) << c.text;
  EXPECT_EQ(code_of([] { (void)text_decimal("1E999"); }), Code::overflow);
  // A number too small to be held becomes zero without an error, unlike the one too large above.
  EXPECT_DOUBLE_EQ(text_decimal("1E-999"), 0.0);
  // decimal_text and text_decimal undo each other at the places written.
  for (double n : {0.0, 1.5, -2.25, 151843.5, 1e15}) {
    // These values need no more than two places, so writing them loses nothing, and the grouping
    // commas have to be accepted on the way back.
    EXPECT_DOUBLE_EQ(text_decimal(decimal_text(n, 2, Grouping::thousands)), n) << n;
  }
}

TEST(ScaledText, AmountsHeldExactly) {
  struct Case {
    std::int64_t units;
    Int16 places;
    Grouping grouping;
    const char* text;
  };
  // The units are divided by ten to the power of places, and zeros fill up the front: -5 at two
  // places is "-0.05". The lowest 64-bit value has no positive counterpart, so code that simply
  // negated it to get at the digits would overflow.
  const Case cases[] = {
      {15184350, 2, Grouping::thousands, "151,843.50"},
      {-5, 2, Grouping::none, "-0.05"},
      {0, 2, Grouping::none, "0.00"},
      {7, 0, Grouping::thousands, "7"},
      {1234567, 3, Grouping::thousands, "1,234.567"},
      {std::numeric_limits<std::int64_t>::max(), 2, Grouping::thousands, "92,233,720,368,547,758.07"},
      {std::numeric_limits<std::int64_t>::min(), 0, Grouping::none, "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(scaled_text(c.units, c.places, c.grouping).str(), c.text) << c.text;
  EXPECT_EQ(code_of([] { (void)scaled_text(1, 10); }), Code::illegal_function_call);
  // Three amounts of a form add up to the cent.
  std::int64_t total = 0;
  // The units are 10, 20 and 149970, which add up to 150000; as doubles, 0.10 and 0.20 would not
  // give exactly 0.30.
  for (const char* amount : {"0.10", "0.20", "1,499.70"}) total += text_scaled(amount, 2);
  EXPECT_EQ(scaled_text(total, 2, Grouping::thousands).str(), "1,500.00");
}

TEST(TextScaled, TheUnitsOfATextRoundedHalfAwayFromZero) {
  struct Case {
    const char* text;
    Int16 places;
    std::int64_t units;
  };
  // Rounding goes by the digits of the text, not by a double: "-1.005" gives -101, although the
  // nearest double lies a little closer to zero than that and would round to -100. No exponent is
  // read here, so "1E3" is 1, or 100 units, where text_decimal would take it for 1000.
  const Case cases[] = {
      {"151,843.50", 2, 15184350}, {"151,843.505", 2, 15184351}, {"151,843.504", 2, 15184350},
      {"-1.005", 2, -101},         {"12", 2, 1200},              {".5", 0, 1},
      {"0.4", 0, 0},               {"", 2, 0},                   {"x", 2, 0},
      {"3.14159", 4, 31416},       {"1E3", 2, 100},              {"-0", 2, 0},
      {"92233720368547758.07", 2, std::numeric_limits<std::int64_t>::max()},
      {"-92233720368547758.08", 2, std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(text_scaled(c.text, c.places), c.units) << c.text;
  // The first two are one unit past the ends that the table accepts.
  for (const char* text : {"92233720368547758.08", "-92233720368547758.09", "99999999999999999999"}) {
    EXPECT_EQ(code_of([&] { (void)text_scaled(text, 2); }), Code::overflow) << text;
  }
  EXPECT_EQ(code_of([] { (void)text_scaled("1", -1); }), Code::illegal_function_call);
}

// A call that takes a Text, as the program's own helpers do.
std::size_t length_of(const Text& t) { return t.size(); }

TEST(TextStrings, FromAndToStdStringAndStringView) {
  // The length is given because without it the string would end at the NUL and hold only "a".
  const std::string s("a\0b", 3);
  EXPECT_EQ(length_of(s), 3u) << "a std::string passes where a Text is taken, NUL bytes and all";
  const std::string_view v = "view";
  EXPECT_EQ(length_of(v), 4u);
  const Text t(s);
  const std::string back(t);
  EXPECT_EQ(back, s);
  const std::string_view seen = t;
  EXPECT_EQ(seen, s);
  // The refusal comes from the conversion to a Text, before the body of length_of runs.
  EXPECT_EQ(code_of([] { (void)length_of(std::string(32768, 'x')); }), Code::illegal_function_call) << "longer than a text can be";
}

}  // namespace
