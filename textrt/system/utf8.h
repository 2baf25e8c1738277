// UTF-8, the host's text: one decoder and one encoder for every side, and
// the host form of code page 437 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textrt::system {

// The UTF-8 character at text[at]: its code point and length, or length 0
// when the byte there starts no valid character (a stray continuation, a
// lead without its continuations, an overlong form, a surrogate, past
// U+10FFFF).
struct Utf8Character {
  char32_t code_point = 0;
  std::size_t length = 0;
};
[[nodiscard]] Utf8Character utf8_character_at(std::string_view text, std::size_t at);

// Appends the UTF-8 of a code point (up to U+10FFFF).
void append_utf8(char32_t code_point, std::string& out);

// The UTF-8 of code page 437 text, character by character: 0 to 127 as
// ASCII (control codes stand for themselves), 128 to 255 as the code page's
// letters and signs ("CAF\x90.DIZ" gives "CAFÉ.DIZ").
[[nodiscard]] std::string utf8_of_code_page(std::string_view dos_text);

// The code page 437 text of UTF-8 text: each character the code page holds
// becomes its byte; a character it lacks and a byte that is no part of
// valid UTF-8 become '?'. Control codes stay as they are.
[[nodiscard]] std::string code_page_of_utf8(std::string_view host_text);

}  // namespace textrt::system
