// The PC keyboard on a Linux terminal: a decoder from terminal input to PC
// keys, the key queue, and the keyboard watch, a reader thread that decodes,
// acts on the break, pause and printer-echo combinations and queues the rest.
//
// The PC combinations on a Linux keyboard:
//   Ctrl+Break    Ctrl+C and Ctrl+\ , and Ctrl+Pause or Ctrl+ScrollLock where
//                 reported; so no key code 3 is ever queued
//   Ctrl+NumLock  Ctrl+S , and the Pause key or Ctrl+NumLock where reported
//   Ctrl+PrtSc    Alt+P , and Ctrl+PrintScreen where reported; passed on as
//                 the PC's Ctrl+PrtSc key, 0 and scan code 114
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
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

// The keys typed and not yet taken, oldest first.
class KeyQueue {
 public:
  void push(Key key);
  [[nodiscard]] bool pop(Key& key);
  [[nodiscard]] bool peek(Key& key) const;
  bool empty() const;
  std::size_t size() const;
  void clear();
  // Waits until a key is queued, wake() is called or the time is up; true
  // when a key is waiting.
  bool wait_for(std::chrono::microseconds time);
  void wake();

 private:
  static constexpr std::size_t capacity = 4096;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Key> keys_;
  std::uint64_t wakes_ = 0;
};
KeyQueue& key_queue();

// What the keyboard watch does with one decoded event: break, pause and
// printer echo through the run's request flags, every other key queued. While
// the pause is on, the next ordinary key ends it and is consumed; Ins and the
// lock keys are swallowed without ending it; Ctrl+Break ends it without a
// break request.
void watch_event(const KeyEvent& event);

// The reader thread on the terminal descriptor fd. typed_ahead is input read
// before it started.
void watch_start(int fd, std::string_view typed_ahead);
void watch_stop();
// While suspended the thread does not read the terminal.
void watch_suspend();
void watch_resume();
// False before the start, after the stop, and once the terminal went away.
bool watch_running();

}  // namespace textrt::terminal
