// UTF-8, the host's text, read and written the one way for every side:
// valid as the standard has it, no stray or missing continuation byte, no
// overlong form, no surrogate (ED A0 80 to ED BF BF), nothing past
// U+10FFFF. What a bad sequence becomes is the caller's to say: a name that
// holds one has no DOS form, a key decoder drops it, a console or a log
// shows '?'. Also the host form of code page 437 text and back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textrt::system {

// UTF-8 read a byte at a time. A bad sequence is reported at the first byte
// that shows it bad, and ends there: a lead byte that begins no character,
// or a byte that cannot follow the bytes before it. Such a byte is either
// part of the bad sequence (a stray continuation, a lead that begins
// nothing) or the start of what comes next, to be read again (a lead or
// ASCII byte where a continuation was due): bad_before says which. So every
// bad sequence is as short as can be and a good character after it is
// never lost.
class Utf8Reader {
 public:
  enum class Step {
    more,        // the byte is part of a character still under way
    character,   // a character is complete: code_point()
    bad,         // the byte ends a bad sequence, itself part of it
    bad_before,  // the bytes before this one were a bad sequence; read it again
  };

  Step read(unsigned char byte);
  // Whether a character is under way, its lead read and its continuations
  // not all yet.
  [[nodiscard]] bool under_way() const { return left_ > 0; }
  [[nodiscard]] char32_t code_point() const { return code_point_; }
  // Forgets a character under way.
  void reset() { left_ = 0; }

 private:
  Step lead(unsigned char byte);

  int left_ = 0;  // continuation bytes still to come
  char32_t code_point_ = 0;
  unsigned char low_ = 0x80;  // the range of the next continuation byte
  unsigned char high_ = 0xBF;
};

// The character at text[at]: its code point and length, or length 0 when
// no valid character begins there.
struct Utf8Character {
  char32_t code_point = 0;
  std::size_t length = 0;
};
[[nodiscard]] Utf8Character utf8_character_at(std::string_view text, std::size_t at);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The UTF-8 of a code point (up to U+10FFFF), appended, or written to out
// (4 bytes at most) with its length.
void append_utf8(char32_t code_point, std::string& out);
std::size_t encode_utf8(char32_t code_point, char* out);

// The UTF-8 of code page 437 text, character by character: 0 to 127 as
// ASCII (control codes stand for themselves), 128 to 255 as the code page's
// letters and signs ("CAF\x90.DIZ" gives "CAFÉ.DIZ").
[[nodiscard]] std::string utf8_of_code_page(std::string_view dos_text);

// The code page 437 text of UTF-8 text: each character the code page holds
// becomes its byte; a character it lacks and a byte that is no part of
// valid UTF-8 become '?'. Control codes stay as they are.
[[nodiscard]] std::string code_page_of_utf8(std::string_view host_text);

}  // namespace textrt::system
