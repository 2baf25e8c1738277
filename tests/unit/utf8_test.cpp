// UTF-8 as the standard has it, read whole and a byte at a time: every
// reader of host names, keys and console output goes through this one.
#include "textrt/system/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace textrt::system;

TEST(Utf8, ValidIsWhatTheStandardCallsSo) {
  struct Row {
    const char* bytes;
    bool valid;
  };
  const Row table[] = {
      {"", true},
      {"caf\xc3\xa9.diz", true},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", true},
      {"\xf0\x9f\x98\x80", true},           // U+1F600
      {"\xf4\x8f\xbf\xbf", true},           // U+10FFFF, the last
      {"\xed\x9f\xbf", true},                // U+D7FF, before the surrogates
      {"\xee\x80\x80", true},                // U+E000, after them
      {"\xe0\xa0\x80", true},                // U+0800, the first of three bytes
      {"\xf0\x90\x80\x80", true},           // U+10000, the first of four
      {"\xc2\x80", true},                    // U+0080, the first of two
      {"caf\xe9.zip", false},                  // Latin-1
      {"\x93" "best of\x94.zip", false},      // cp1252 quotes
      {"x\xffy.zip", false},
      {"\xed\xa0\x80", false},               // a surrogate
      {"\xed\xbf\xbf", false},               // the last surrogate
      {"\xc0\xaf", false},                    // overlong
      {"\xc1\xbf", false},                    // overlong
      {"\xe0\x80\xaf", false},               // overlong
      {"\xf0\x8f\xbf\xbf", false},          // overlong
      {"\xf4\x90\x80\x80", false},          // past U+10FFFF
      {"\xf5\x80\x80\x80", false},          // no lead byte at all
      {"\xc3", false},                         // cut short
      {"\xe2\x82", false},                     // cut short
      {"\xa9", false},                         // a continuation without its lead
      {"\xc3\xa9\xa9", false},                 // one continuation too many
  };
  for (const Row& row : table) EXPECT_EQ(is_valid_utf8(row.bytes), row.valid) << row.bytes;
}

TEST(Utf8, ACharacterAtAPlaceIsItsCodePointAndLength) {
  struct Row {
    std::string text;
    std::size_t at;
    char32_t code_point;
    std::size_t length;  // 0: no valid character begins there
  };
  const Row table[] = {
      {"a", 0, U'a', 1},
      {"caf\xc3\xa9", 3, 0xE9, 2},
      {"\xe2\x95\x94", 0, 0x2554, 3},
      {"\xf0\x9f\x98\x80", 0, 0x1F600, 4},
      {"\xc3\xa9", 1, 0, 0},           // inside a character
      {"\xe2\x95", 0, 0, 0},           // cut short by the text's end
      {"\xe2" "a", 0, 0, 0},           // cut short by another character
      {std::string("\0", 1), 0, 0, 1},  // NUL is ASCII
  };
  for (const Row& row : table) {
    const Utf8Character c = utf8_character_at(row.text, row.at);
    EXPECT_EQ(c.length, row.length) << row.text << " at " << row.at;
    if (row.length != 0) {
      EXPECT_EQ(c.code_point, row.code_point) << row.text;
    }
  }
}

namespace {

// The steps of reading bytes one at a time, a byte read again after
// bad_before as its caller reads it: one letter a step (m more, c character,
// b bad, B bad before), with the code points of the characters.
struct Steps {
  std::string steps;
  std::vector<char32_t> characters;
  bool operator==(const Steps&) const = default;
};

void PrintTo(const Steps& s, std::ostream* out) {
  *out << s.steps << " [";
  for (const char32_t c : s.characters) *out << ' ' << std::hex << static_cast<unsigned>(c);
  *out << " ]";
}

Steps read_all(std::string_view bytes) {
  Utf8Reader reader;
  Steps steps;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (reader.read(static_cast<unsigned char>(bytes[i]))) {
      case Utf8Reader::Step::more: steps.steps += 'm'; break;
      case Utf8Reader::Step::character:
        steps.steps += 'c';
        steps.characters.push_back(reader.code_point());
        break;
      case Utf8Reader::Step::bad: steps.steps += 'b'; break;
      case Utf8Reader::Step::bad_before:
        steps.steps += 'B';
        --i;
        break;
    }
  }
  if (reader.under_way()) steps.steps += '+';
  return steps;
}

}  // namespace

TEST(Utf8, ReadAByteAtATimeEachBadSequenceIsAsShortAsCanBe) {
  struct Row {
    const char* bytes;
    Steps steps;
  };
  const Row table[] = {
      {"a", {"c", {U'a'}}},
      {"\xc3\xa9", {"mc", {0xE9}}},
      {"\xe2\x95\x94", {"mmc", {0x2554}}},
      {"\xf4\x8f\xbf\xbf", {"mmmc", {0x10FFFF}}},
      {"\xff", {"b", {}}},                        // no lead byte
      {"\x80", {"b", {}}},                        // a stray continuation
      {"\xc0\x80", {"bb", {}}},                   // C0 begins nothing, its continuation strays
      {"\xc3" "a", {"mBc", {U'a'}}},              // the letter after a cut-short lead is kept
      {"\xe2\x95" "\xc3\xa9", {"mmBmc", {0xE9}}}, // so is the character
      {"\xed\xa0\x80", {"mBbb", {}}},             // a surrogate: bad at its second byte
      {"\xe0\x80\x80", {"mBbb", {}}},             // an overlong form, the same
      {"\xf4\x90\x80\x80", {"mBbbb", {}}},        // past U+10FFFF, the same
      {"\xe2\x95", {"mm+", {}}},                  // still under way at the end
  };
  for (const Row& row : table) EXPECT_EQ(read_all(row.bytes), row.steps) << row.bytes;
}

TEST(Utf8, ResetForgetsACharacterUnderWay) {
  Utf8Reader reader;
  EXPECT_EQ(reader.read(0xE2), Utf8Reader::Step::more);
  EXPECT_TRUE(reader.under_way());
  reader.reset();
  EXPECT_FALSE(reader.under_way());
  EXPECT_EQ(reader.read('x'), Utf8Reader::Step::character);
  EXPECT_EQ(reader.code_point(), U'x');
}

TEST(Utf8, EncodedCharactersReadBackAsThemselves) {
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string bytes;
    append_utf8(cp, bytes);
    const auto shown = static_cast<unsigned>(cp);
    ASSERT_EQ(bytes.size(), cp < 0x80 ? 1u : cp < 0x800 ? 2u : cp < 0x10000 ? 3u : 4u) << shown;
    const Utf8Character back = utf8_character_at(bytes, 0);
    ASSERT_EQ(back.length, bytes.size()) << shown;
    ASSERT_EQ(back.code_point, cp) << shown;
  }
  EXPECT_EQ([] { std::string s; append_utf8(0xC9, s); return s; }(), "\xc3\x89");
  EXPECT_EQ([] { std::string s; append_utf8(0x2588, s); return s; }(), "\xe2\x96\x88");
  EXPECT_EQ([] { std::string s; append_utf8(0x1F600, s); return s; }(), "\xf0\x9f\x98\x80");
}

// Code page 437 text and the host's UTF-8, both ways: what the code page
// lacks and what is no UTF-8 become '?', control codes pass as they are.
TEST(Utf8, CodePageTextAndUtf8BothWays) {
  struct Row {
    std::string_view dos;
    std::string_view utf8;
  };
  const std::vector<Row> round_trips = {
      {"", ""},
      {"README.TXT", "README.TXT"},
      {"CAF\x90.DIZ", "CAF\xc3\x89.DIZ"},
      {"\xdb\xb0", "\xe2\x96\x88\xe2\x96\x91"},
      {"A\tB\r\n\x1b", "A\tB\r\n\x1b"},
  };
  for (const Row& row : round_trips) {
    EXPECT_EQ(utf8_of_code_page(row.dos), row.utf8) << row.dos;
    EXPECT_EQ(code_page_of_utf8(row.utf8), row.dos) << row.dos;
  }
  const std::vector<Row> lossy = {
      {"?", "\xe2\x82\xac"},      // the euro sign: not in the code page
      {"?", "\xf0\x9f\x98\x80"},  // past the BMP
      {"A?B", "A\xff" "B"},      // a byte that begins nothing
      {"???", "\xed\xa0\x80"},    // a surrogate: each byte bad
      {"?x", "\xc3x"},           // a lead without its continuation
  };
  for (const Row& row : lossy) EXPECT_EQ(code_page_of_utf8(row.utf8), row.dos) << row.utf8;
}
