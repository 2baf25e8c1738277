// The rules of DOS text: the bytes of DOS names, 8.3 names, and the case of
// letters in ASCII and in code page 437. Each rule is one table here; the
// units that read names call these rules rather than keep their own.
#include "textrt/system/dos_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "eight_three_rows.h"

using namespace textrt::system;

namespace {

// What a byte is to DOS names, written out by class rather than computed.
enum class Kind { name, refused, parsed };

Kind kind_of(int c) {
  if (c >= 0x80) return Kind::name;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return Kind::name;
  if (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr) return Kind::name;
  if (c < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr) return Kind::refused;
  // \ / * ? . space and DEL: a typed name's separators, wildcards, dot and
  // fill, and DEL, which a typed name may hold but no 8.3 name does.
  return Kind::parsed;
}

}  // namespace

TEST(DosText, EveryByteIsANameCharacterRefusedOrReadByTheParser) {
  int names = 0, refused = 0, parsed = 0;
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    const Kind kind = kind_of(c);
    EXPECT_EQ(is_name_character(byte), kind == Kind::name) << c;
    EXPECT_EQ(is_refused_in_typed_names(byte), kind == Kind::refused) << c;
    names += kind == Kind::name;
    refused += kind == Kind::refused;
    parsed += kind == Kind::parsed;
  }
  // 62 letters and digits, 16 signs, 128 high bytes; 32 controls and 11
  // signs; \ / * ? . space DEL.
  EXPECT_EQ(names, 62 + 16 + 128);
  EXPECT_EQ(refused, 32 + 11);
  EXPECT_EQ(parsed, 7);
}

TEST(DosText, Valid83Names) {
  for (const EightThreeRow& row : eight_three_rows) EXPECT_EQ(is_valid_8_3(row.name), row.valid) << row.name;
}

TEST(DosText, CapitalsAreAsciiAndTheEightLetterPairs) {
  const std::pair<unsigned char, unsigned char> pairs[] = {
      {'a', 'A'}, {'z', 'Z'}, {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
  };
  for (const auto& [small, capital] : pairs) {
    EXPECT_EQ(capital_of(small), capital) << int{small};
    EXPECT_EQ(capital_of(capital), capital) << int{capital};
    EXPECT_EQ(small_of(capital), small) << int{capital};
  }
  // Letters without a capital in the code page stay as they are.
  for (const int c : {0x83, 0x85, 0x88, 0xA0, 0xA1, 0xA2, 0xA3, 0xE1, 0x98, int{'1'}, int{'~'}, int{' '}}) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_EQ(capital_of(byte), byte) << c;
    EXPECT_EQ(small_of(byte), byte) << c;
  }
  EXPECT_EQ(in_capitals("caf\x82 \x84"), "CAF\x90 \x8e");
}

TEST(DosText, AsciiCaseTouchesOnlyAsciiLetters) {
  struct Row {
    const char* text;
    const char* upper;
    const char* lower;
  };
  const Row table[] = {
      {"file_id.diz", "FILE_ID.DIZ", "file_id.diz"},
      {"Exit", "EXIT", "exit"},
      {"\xc3\xa9z", "\xc3\xa9Z", "\xc3\xa9z"},  // UTF-8 bytes stay as they are
      {"caf\x82 \x90", "CAF\x82 \x90", "caf\x82 \x90"},  // so do code page 437 letters
      {"@[`{", "@[`{", "@[`{"},  // the neighbours of the letters
      {"", "", ""},
  };
  for (const Row& row : table) {
    EXPECT_EQ(upper_ascii(row.text), row.upper) << row.text;
    EXPECT_EQ(lower_ascii(row.text), row.lower) << row.text;
  }
}
