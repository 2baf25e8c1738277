// The PC keyboard on a Linux terminal: the key queue, and the keyboard
// watch, a reader thread that decodes (key_decoder.h, included here), acts
// on the break, pause and printer-echo combinations and queues the rest.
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

#include "textrt/terminal/key_decoder.h"

namespace textrt::terminal {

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
