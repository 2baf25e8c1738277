// Code page 437: the glyph each byte is drawn with, and the byte that a
// Unicode character stands for.
#pragma once

#include <string_view>

namespace textrt::system {

// The UTF-8 of the glyph a byte is drawn with. Codes 1 to 31 and 127 have
// glyphs of their own (☺ ☻ ♥ ... ⌂); 0 and 255 are drawn as spaces.
std::string_view glyph_utf8(unsigned char code);

// Whether a byte is drawn as a blank, so that only its background shows:
// 0, the space and 255.
bool draws_blank(unsigned char code);

// The byte whose glyph is this code point, or -1 when code page 437 has no
// such glyph. Greek beta, mu and the ohm sign give the bytes of the letters
// that fonts draw alike (sharp s, micro, omega); U+00A0 gives 255.
int cp437_from_code_point(char32_t code_point);

// The character a byte stands for in text such as a file name: 0 to 127 are
// ASCII, 128 to 255 the letters and signs of the code page (255 the no-break
// space). Unlike the glyphs, codes below 32 and 127 stand for themselves.
char32_t text_code_point(unsigned char code);

// The byte of a character in text, the exact inverse of text_code_point: -1
// for a character that code page 437 lacks (no look-alikes).
int text_byte(char32_t code_point);

}  // namespace textrt::system
