// Terminal input decoded into PC keys: the PC key, the scan codes the
// library looks at, and the decoder of xterm, rxvt, Linux console and kitty
// sequences and UTF-8 text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textrt/system/utf8.h"

namespace textrt::terminal {

// A PC key: a character code 1 to 255 with scan 0, or code 0 and a scan code.
struct Key {
  unsigned char code = 0;
  unsigned char scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};
constexpr Key char_key(unsigned char code) { return Key{.code = code, .scan = 0}; }
constexpr Key extended_key(unsigned char scan) { return Key{.code = 0, .scan = scan}; }

// PC scan codes of the keys the library itself looks at.
namespace scan {
inline constexpr unsigned char up = 72, down = 80, left = 75, right = 77, home = 71, end = 79;
inline constexpr unsigned char page_up = 73, page_down = 81, insert = 82, del = 83;
inline constexpr unsigned char f1 = 59, f10 = 68, f11 = 133, f12 = 134;
inline constexpr unsigned char ctrl_left = 115, ctrl_right = 116, ctrl_end = 117;
inline constexpr unsigned char ctrl_page_down = 118, ctrl_home = 119, ctrl_page_up = 132;
inline constexpr unsigned char ctrl_print_screen = 114;
}  // namespace scan

enum class KeyAction {
  key,           // an ordinary key, to be queued
  ctrl_break,    // a break request, or the end of a pause
  pause,         // the pause state on
  printer_echo,  // the printer echo switched; `key` is passed on as well
  lock,          // a lock key: never queued, and it does not end a pause
};

struct KeyEvent {
  KeyAction action = KeyAction::key;
  Key key;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// How long a lone ESC waits for the rest of a sequence.
inline constexpr std::chrono::milliseconds escape_timeout{50};

// Terminal bytes to PC keys: xterm CSI and SS3 sequences with modifier
// parameters, rxvt and Linux console forms, kitty CSI u keys, Alt as an ESC
// prefix, UTF-8 text to code page 437.
class KeyDecoder {
 public:
  void feed(unsigned char byte, std::vector<KeyEvent>& out);
  void feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // True while a sequence has begun and is not finished.
  bool pending() const { return !sequence_.empty() || utf8_.under_way(); }
  // No further byte came in time: a lone ESC is the Esc key.
  void timeout(std::vector<KeyEvent>& out);

 private:
  void feed_sequence(unsigned char byte, std::vector<KeyEvent>& out);
  std::string sequence_;
  system::Utf8Reader utf8_;
};

}  // namespace textrt::terminal
