#include "textrt/system/utf8.h"

#include "textrt/system/cp437.h"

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

Utf8Character utf8_character_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return {};
  const auto first = static_cast<unsigned char>(text[at]);
  if (first < 0x80) return {first, 1};  // ASCII, the common case
  Utf8Reader reader;
  for (std::size_t k = at; k < text.size(); ++k) {
    switch (reader.read(static_cast<unsigned char>(text[k]))) {
      case Utf8Reader::Step::more: continue;
      case Utf8Reader::Step::character: return {reader.code_point(), k - at + 1};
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
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(char32_t code_point, std::string& out) {
  char bytes[4];
  out.append(bytes, encode_utf8(code_point, bytes));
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
    i += c.length == 0 ? 1 : c.length;
  }
  return out;
}

}  // namespace textrt::system
