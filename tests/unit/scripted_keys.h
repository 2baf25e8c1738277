// The keys the line editor's tests type, by name, and a script of them for
// the test hooks: each argument is typed after the one before has been
// taken, a string as one batch of character keys, a key alone.
#pragma once

#include <string_view>

#include "textrt/probe/screen_probe.h"
#include "textrt/terminal/keys.h"

namespace scripted_keys {

using textrt::terminal::Key;

constexpr Key ch(unsigned char code) { return textrt::terminal::char_key(code); }
constexpr Key ext(unsigned char scan) { return textrt::terminal::extended_key(scan); }

inline const Key enter = ch(13), esc = ch(27), backspace = ch(8), tab = ch(9);
inline const Key left = ext(75), right = ext(77), home = ext(71), end = ext(79), ins = ext(82), del = ext(83);
inline const Key up = ext(72), down = ext(80), page_up = ext(73), page_down = ext(81);
inline const Key ctrl_left = ext(115), ctrl_right = ext(116), ctrl_end = ext(117), ctrl_home = ext(119);
inline const Key ctrl_page_down = ext(118), alt_x = ext(45), f1 = ext(59), f10 = ext(68), f11 = ext(133),
                 f12 = ext(134);

inline void script_one(std::string_view characters) { textrt::probe::type(characters); }
inline void script_one(Key key) { textrt::probe::press(key); }
template <class... Items>
void script(Items... items) {
  (script_one(items), ...);
}

}  // namespace scripted_keys
