// Code page 437: the glyph of every byte and the byte of a Unicode character.
#include <gtest/gtest.h>

#include <ios>
#include <string_view>

#include "textrt/system/cp437.h"

using namespace textrt::system;

namespace {

// The one code point of a UTF-8 text of one character, or -1.
long decode_one(std::string_view utf8) {
  const auto lead = static_cast<unsigned char>(utf8.empty() ? 0xFF : utf8[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (utf8.size() != length) return -1;
  long cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return cp;
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  for (int code = 1; code < 255; ++code) {
    const long cp = decode_one(glyph_utf8(static_cast<unsigned char>(code)));
    ASSERT_GE(cp, 0) << code;
    EXPECT_EQ(cp437_from_code_point(static_cast<char32_t>(cp)), code) << code;
  }
}

TEST(Cp437, CharactersGiveTheirBytes) {
  const struct {
    char32_t code_point;
    int code;
  } cases[] = {
      {U'A', 'A'},      {U' ', ' '},      {U'~', '~'},     {0x263A, 1},     {0x2302, 127},
      {0x00C7, 0x80},   {0x2554, 0xC9},   {0x25A0, 0xFE},  {0x00A0, 255},   // no-break space
      {0x03B2, 0xE1},   // beta, drawn as sharp s
      {0x03BC, 0xE6},   // mu, drawn as micro
      {0x2126, 0xEA},   // ohm, drawn as omega
      {0x20AC, -1},     // the euro sign has no glyph
      {0x0000, -1},     {0x007F, -1},    {0x1F600, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_from_code_point(c.code_point), c.code) << std::hex << static_cast<unsigned long>(c.code_point);
}

TEST(Cp437, BlanksAreZeroSpaceAnd255) {
  for (int code = 0; code < 256; ++code) {
    const bool blank = code == 0 || code == ' ' || code == 255;
    EXPECT_EQ(draws_blank(static_cast<unsigned char>(code)), blank) << code;
  }
}

}  // namespace
