#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "textrt/terminal/console.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/keyboard.h"
#include "textrt/internal/screen.h"
#include "textrt/run.h"
#include "textrt/keyboard.h"

namespace textrt {

namespace detail {

Text key_text(console::Key key) {
  if (key.code != 0) {
    const char one = static_cast<char>(key.code);
    return Text(std::string_view(&one, 1));
  }
  const char two[2] = {0, static_cast<char>(key.scan)};
  return Text(std::string_view(two, 2));
}

}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;
using console::Key;
using detail::key_text;

// A poll_key loop that found nothing this many times in a row, each call
// close on the last, waits a little on the key queue instead of spinning.
constexpr int quiet_polls_before_waiting = 64;
constexpr auto close_poll = std::chrono::milliseconds(2);
// A key that arrives ends the wait at once: the wait's length costs no
// latency, only the time a break requested by a signal waits to be seen.
constexpr auto quiet_poll_wait = std::chrono::milliseconds(8);
// How often waits for keys look at the break request set by signals.
constexpr auto key_wait_slice = std::chrono::milliseconds(10);

// Where keys come from: one per process.
struct KeyboardState {
  bool stdin_console = false;
  int input_fd = 0;
  const detail::KeyScript* script = nullptr;  // keys come from the test hooks
  bool watch = false;                         // the keyboard watch reads the terminal
  int quiet_polls = 0;
  Clock::time_point last_poll{};
  // Redirected standard input: a byte read ahead, or none, or the end.
  int lookahead = no_byte;
  // The last byte read ended a line with a carriage return: a line feed
  // next is the rest of that line end.
  bool after_return = false;

  static constexpr int no_byte = -1;
  static constexpr int end_of_input = -2;
};
KeyboardState keyboard;

// ---------------------------------------------------------------------------
// Keys

// Takes the oldest waiting key. Scripted keys: the next batch is typed when
// the queue is empty.
bool take_waiting_key(Key& key) {
  if (console::keys().pop(key)) return true;
  if (keyboard.script == nullptr || !keyboard.script->type_next_batch()) return false;
  return console::keys().pop(key);
}

// The next byte of redirected standard input, or -1 at its end.
int read_stream_byte() {
  if (keyboard.lookahead >= 0) {
    const int byte = keyboard.lookahead;
    keyboard.lookahead = KeyboardState::no_byte;
    return byte;
  }
  if (keyboard.lookahead == KeyboardState::end_of_input) return -1;
  while (true) {
    unsigned char byte = 0;
    const ssize_t n = ::read(keyboard.input_fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    keyboard.lookahead = KeyboardState::end_of_input;
    return -1;
  }
}

// The same, without the line feed of a CR LF pair that ended a line.
int read_input_byte() {
  int byte = read_stream_byte();
  if (keyboard.after_return) {
    keyboard.after_return = false;
    if (byte == '\n') byte = read_stream_byte();
  }
  return byte;
}

// A byte of redirected input that is already there, without waiting.
bool peek_input_byte(int& byte) {
  while (keyboard.lookahead == KeyboardState::no_byte) {
    pollfd p{.fd = keyboard.input_fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    const int next = read_stream_byte();
    const bool line_end_rest = keyboard.after_return && next == '\n';
    keyboard.after_return = false;
    if (line_end_rest) continue;
    keyboard.lookahead = next < 0 ? KeyboardState::end_of_input : next;
  }
  byte = keyboard.lookahead;
  return byte >= 0;
}

// Redirected input gives keys by code; a 0 byte is the code 0.
Key stream_key(int byte) { return console::char_key(static_cast<unsigned char>(byte)); }

}  // namespace

Text poll_key(Place where) {
  detail::CallPlace place(where);
  detail::flush_all();
  if (!keyboard.stdin_console) {
    const int byte = read_input_byte();
    if (byte < 0) end_program();
    const char one = static_cast<char>(byte);
    return Text(std::string_view(&one, 1));
  }
  Key key;
  if (take_waiting_key(key)) {
    keyboard.quiet_polls = 0;
    return key_text(key);
  }
  const Clock::time_point now = Clock::now();
  keyboard.quiet_polls = now - keyboard.last_poll < close_poll ? keyboard.quiet_polls + 1 : 0;
  if (keyboard.quiet_polls >= quiet_polls_before_waiting && keyboard.script == nullptr &&
      console::keys().wait_for(quiet_poll_wait) && take_waiting_key(key)) {
    keyboard.quiet_polls = 0;
    keyboard.last_poll = Clock::now();
    return key_text(key);
  }
  keyboard.last_poll = Clock::now();
  return Text();
}

Text peek_key(Place where) {
  detail::CallPlace place(where);
  detail::flush_all();
  if (!keyboard.stdin_console) {
    int byte = 0;
    if (!peek_input_byte(byte)) return Text();
    const char one = static_cast<char>(byte);
    return Text(std::string_view(&one, 1));
  }
  Key key;
  if (console::keys().peek(key)) return key_text(key);
  // Scripted keys: the next batch is typed when none waits.
  if (keyboard.script != nullptr && keyboard.script->type_next_batch() && console::keys().peek(key)) {
    return key_text(key);
  }
  return Text();
}

Text wait_key(Place where) {
  detail::CallPlace place(where);
  detail::flush_all();
  if (!keyboard.stdin_console) return poll_key(where);
  while (true) {
    Key key;
    if (take_waiting_key(key)) return key_text(key);
    statement_check();
    // The test hooks' script has no key left: as at the end of input.
    if (keyboard.script != nullptr) detail::fail(Code::input_past_end_of_file);
    console::keys().wait_for(key_wait_slice);
  }
}

Text wait_key_for(std::int32_t milliseconds, Place where) {
  detail::CallPlace place(where);
  if (milliseconds < 0) detail::fail(Code::illegal_function_call);
  detail::flush_all();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    if (!keyboard.stdin_console) {
      int byte = 0;
      if (peek_input_byte(byte)) {
        detail::drop_peeked_key();
        const char one = static_cast<char>(byte);
        return Text(std::string_view(&one, 1));
      }
      if (keyboard.lookahead == KeyboardState::end_of_input) end_program();
    } else {
      Key key;
      if (take_waiting_key(key)) return key_text(key);
    }
    statement_check();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Text();
    const auto slice = std::min<Clock::duration>(key_wait_slice, deadline - now);
    if (keyboard.stdin_console) {
      console::keys().wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(slice) +
                                     std::chrono::milliseconds(1));
    } else {
      pollfd p{.fd = keyboard.input_fd, .events = POLLIN, .revents = 0};
      (void)::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) + 1);
    }
  }
}

namespace detail {

void keyboard_start(const KeyboardSetup& setup) {
  keyboard = KeyboardState{};
  keyboard.stdin_console = setup.stdin_console;
  keyboard.input_fd = setup.input_fd;
  keyboard.script = setup.script;
  console::keys().clear();
}

void keyboard_watch_start(std::string_view typed_ahead) {
  console::start_watch(typed_ahead);
  keyboard.watch = true;
}

void keyboard_watch_stop() {
  if (keyboard.watch) console::stop_watch();
  keyboard.watch = false;
}

bool stdin_is_console() { return keyboard.stdin_console; }

Key next_key() {
  flush_all();
  if (!keyboard.stdin_console) {
    const int byte = read_input_byte();
    if (byte < 0) fail(Code::input_past_end_of_file);
    return stream_key(byte);
  }
  while (true) {
    Key key;
    if (take_waiting_key(key)) return key;
    statement_check();
    if (keyboard.script != nullptr) fail(Code::input_past_end_of_file);
    console::keys().wait_for(key_wait_slice);
  }
}

bool next_key_within(std::chrono::milliseconds time, Key& key) {
  flush_all();
  const Clock::time_point deadline = Clock::now() + time;
  while (true) {
    if (!keyboard.stdin_console) {
      int byte = 0;
      if (peek_input_byte(byte)) {
        drop_peeked_key();
        key = stream_key(byte);
        return true;
      }
      if (keyboard.lookahead == KeyboardState::end_of_input) fail(Code::input_past_end_of_file);
    } else if (take_waiting_key(key)) {
      return true;
    }
    statement_check();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    const auto slice = std::min<Clock::duration>(key_wait_slice, deadline - now);
    if (keyboard.script != nullptr && !keyboard.script->batches_left()) {
      std::this_thread::sleep_for(slice);
    } else if (keyboard.stdin_console) {
      console::keys().wait_for(std::chrono::duration_cast<std::chrono::microseconds>(slice));
    } else {
      pollfd p{.fd = keyboard.input_fd, .events = POLLIN, .revents = 0};
      (void)::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count()) + 1);
    }
  }
}

void line_end_was_return() {
  if (!keyboard.stdin_console) keyboard.after_return = true;
}

bool peek_key(Key& key) {
  if (!keyboard.stdin_console) {
    int byte = 0;
    if (!peek_input_byte(byte)) return false;
    key = stream_key(byte);
    return true;
  }
  return console::keys().peek(key);
}

void drop_peeked_key() {
  if (!keyboard.stdin_console) {
    keyboard.lookahead = KeyboardState::no_byte;
    return;
  }
  Key peeked;
  (void)console::keys().pop(peeked);  // the key peek_key found
}

void discard_typed_keys() { console::keys().clear(); }

void wait_for_key_at_end() {
  flush_all();
  while (true) {
    Key key;
    if (take_waiting_key(key)) return;
    // No keyboard to wait for.
    if (keyboard.script != nullptr ? !keyboard.script->batches_left() : !console::watch_running()) return;
    if (console::requests().break_from_signal.load()) return;
    console::keys().wait_for(key_wait_slice);
  }
}

void keyboard_suspend() {
  if (!keyboard.watch) return;
  console::lend_keys_to_command();
}

void keyboard_resume() {
  if (!keyboard.watch) return;
  console::take_keys_back();
}

int terminal_input_fd() { return console::terminal_fd(); }

}  // namespace detail
}  // namespace textrt
