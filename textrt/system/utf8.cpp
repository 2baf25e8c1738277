#include "textrt/system/utf8.h"

namespace textrt::system {

Utf8Reader::Step Utf8Reader::lead(unsigned char byte) {
  low_ = 0x80;
  high_ = 0xBF;
  if (byte < 0x80) {
    code_point_ = byte;
    return Step::character;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    left_ = 1;
    code_point_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    left_ = 2;
    code_point_ = byte & 0x0F;
    if (byte == 0xE0) low_ = 0xA0;   // no overlong form
    if (byte == 0xED) high_ = 0x9F;  // no surrogate
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    left_ = 3;
    code_point_ = byte & 0x07;
    if (byte == 0xF0) low_ = 0x90;   // no overlong form
    if (byte == 0xF4) high_ = 0x8F;  // nothing past U+10FFFF
  } else {
    return Step::bad;  // a continuation byte, C0, C1 or F5 to FF
  }
  return Step::more;
}

Utf8Reader::Step Utf8Reader::read(unsigned char byte) {
  if (left_ == 0) return lead(byte);
  if (byte < low_ || byte > high_) {
    left_ = 0;
    return Step::bad_before;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  low_ = 0x80;
  high_ = 0xBF;
  return --left_ == 0 ? Step::character : Step::more;
}

Utf8Character utf8_character_at(std::string_view text, std::size_t i) {
  Utf8Reader reader;
  for (std::size_t k = i; k < text.size(); ++k) {
    switch (reader.read(static_cast<unsigned char>(text[k]))) {
      case Utf8Reader::Step::more: continue;
      case Utf8Reader::Step::character: return {reader.code_point(), k - i + 1};
      case Utf8Reader::Step::bad:
      case Utf8Reader::Step::bad_before: return {};
    }
  }
  return {};  // the text ends inside the character
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Character c = utf8_character_at(bytes, i);
    if (c.length == 0) return false;
    i += c.length;
  }
  return true;
}

std::size_t encode_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

void append_utf8(char32_t code_point, std::string& out) {
  char bytes[3];
  out.append(bytes, encode_utf8(code_point, bytes));
}

}  // namespace textrt::system
