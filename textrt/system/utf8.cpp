/*
 * Decodes and encodes single UTF-8 characters, and builds on that the conversion of whole strings
 * to and from code page 437. Bytes below 0x80 pass unchanged both ways. Text can be lost on the
 * way to the code page, where '?' stands for whatever is invalid or has no byte.
 */
#include "textrt/system/utf8.h"

#include "textrt/system/cp437.h"

namespace textrt::system {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// The index must be below text.size(), as the lead byte is read unchecked. Length 0 means that no
// valid character starts there; the caller chooses how far to step.
Utf8Character utf8_character_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  if (byte(at + 1) < low || byte(at + 1) > high) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_continuation(byte(at + k))) return {};
    // Each further byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (byte(at + k) & 0x3F);
  }
  return {cp, length};
}

// The code point must be no surrogate and not past U+10FFFF; neither is checked here.
void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf8_of_code_page(std::string_view dos_text) {
  std::string out;
  out.reserve(dos_text.size());
  for (unsigned char c : dos_text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      append_utf8(text_code_point(c), out);
    }
  }
  return out;
}

std::string code_page_of_utf8(std::string_view host_text) {
  std::string out;
  out.reserve(host_text.size());
  std::size_t i = 0;
  while (i < host_text.size()) {
    const unsigned char b = static_cast<unsigned char>(host_text[i]);
    if (b < 0x80) {  // ASCII, the common case
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const Utf8Character c = utf8_character_at(host_text, i);
    const int byte = c.length == 0 ? -1 : text_byte(c.code_point);
    out += byte < 0 ? '?' : static_cast<char>(byte);
    // A bad byte is stepped over alone, so the text after it survives: in "caf\xe9.zip" E9 calls
    // for three bytes, '.' cannot be the second, and decoding resumes at '.'.
    i += c.length == 0 ? 1 : c.length;
  }
  return out;
}

}  // namespace textrt::system
