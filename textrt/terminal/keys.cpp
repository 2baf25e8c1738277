/*
 * Reads the terminal on a thread of its own and turns the bytes into queued keys or request flags.
 * watch_loop polls the terminal and a wake pipe, feeds what it reads to the decoder and hands the
 * events to watch_event, which sets the flags or pushes to the shared queue. Other threads steer
 * the loop by flags under watch.mutex, followed by a byte in the pipe or a notify. After a start,
 * another one does nothing until watch_stop has joined the thread.
 */
#include "textrt/terminal/keys.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "textrt/terminal/children/child_run.h"
#include "textrt/terminal/requests.h"

namespace textrt::terminal {

// ---------------------------------------------------------------------------
// The queue

void KeyQueue::push(Key key) {
  {
    std::lock_guard lock(mutex_);
    // With 4096 keys waiting the new key is dropped and the older ones stay.
    if (keys_.size() >= capacity) return;
    keys_.push_back(key);
  }
  ready_.notify_all();
}

bool KeyQueue::pop(Key& key) {
  std::lock_guard lock(mutex_);
  // On an empty queue the caller's key is left as it was.
  if (keys_.empty()) return false;
  key = keys_.front();
  keys_.pop_front();
  return true;
}

bool KeyQueue::peek(Key& key) const {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return false;
  key = keys_.front();
  return true;
}

bool KeyQueue::empty() const {
  std::lock_guard lock(mutex_);
  return keys_.empty();
}

std::size_t KeyQueue::size() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

void KeyQueue::clear() {
  std::lock_guard lock(mutex_);
  keys_.clear();
}

bool KeyQueue::wait_for(std::chrono::microseconds time) {
  std::unique_lock lock(mutex_);
  // The count at entry is compared, so a wake() made before this call does not end the wait. With
  // 5 at entry, a wake() makes it 6 and the wait ends, giving false if no key has come.
  const std::uint64_t wakes = wakes_;
  ready_.wait_for(lock, time, [&] { return !keys_.empty() || wakes_ != wakes; });
  return !keys_.empty();
}

void KeyQueue::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  ready_.notify_all();
}

KeyQueue& key_queue() {
  static KeyQueue queue;
  return queue;
}

// ---------------------------------------------------------------------------
// The watch

void watch_event(const KeyEvent& event) {
  Requests& r = requests();
  switch (event.action) {
    case KeyAction::ctrl_break:
      if (r.paused.load()) {
        // The break key is used up by ending the pause; no request is left behind.
        r.paused.store(false);
      } else {
        r.break_request.store(true);
        // A command that shares the program's streams gets the key as its
        // interrupt; one on the pseudo-terminal gets it there instead.
        pass_signal_to_running_child(SIGINT);
      }
      // No key is queued here, so a thread in wait_for needs the wake to look at the flags.
      key_queue().wake();
      return;
    case KeyAction::pause:
      r.paused.store(true);
      key_queue().wake();
      return;
    case KeyAction::lock:
      return;
    case KeyAction::printer_echo:
      // The echo switches even during a pause; the key then goes on below, where it ends the pause
      // or is queued.
      r.printer_echo.store(!r.printer_echo.load());
      break;
    case KeyAction::key:
      break;
  }
  if (r.paused.load()) {
    // Only code 0 with scan 82 counts as Ins; a typed character ends the pause.
    if (event.key != extended_key(scan::insert)) r.paused.store(false);
    return;
  }
  key_queue().push(event.key);
}

namespace {

// While the thread runs, stop, suspend, suspended and running change under mutex, and decoder is
// used by the thread alone. fd and wake are set before it starts and reset after the join.
struct Watch {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread* thread = nullptr;  // never destroyed while running: see watch_stop
  int fd = -1;
  int wake[2] = {-1, -1};
  bool stop = false;
  bool suspend = false;
  bool suspended = false;
  bool running = false;
  KeyDecoder decoder;
};
Watch watch;

void deliver(std::vector<KeyEvent>& events) {
  for (const KeyEvent& e : events) watch_event(e);
  events.clear();
}

// Ends when read finds nothing more, so fd must be non-blocking, as the wake pipe is.
void drain(int fd) {
  char buffer[64];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

// Waits while the watch is suspended; false when it is to stop.
bool wait_while_suspended(std::vector<KeyEvent>& events) {
  std::unique_lock lock(watch.mutex);
  if (watch.stop) return false;
  if (!watch.suspend) return true;
  // A sequence cut off by the suspension is finished now, so that bytes read after the resume are
  // not joined to it. The queue's mutex is taken inside watch.mutex here; keep that order.
  watch.decoder.timeout(events);
  deliver(events);
  watch.suspended = true;
  watch.changed.notify_all();
  // Testing stop as well lets watch_stop end a suspended thread without a resume.
  watch.changed.wait(lock, [] { return !watch.suspend || watch.stop; });
  watch.suspended = false;
  return !watch.stop;
}

void watch_loop() {
  std::vector<KeyEvent> events;
  unsigned char buffer[256];
  while (wait_while_suspended(events)) {
    pollfd fds[2] = {{.fd = watch.fd, .events = POLLIN, .revents = 0},
                     {.fd = watch.wake[0], .events = POLLIN, .revents = 0}};
    // A begun sequence gets 50 ms for its next byte; otherwise poll sleeps until input or a poke.
    const int timeout = watch.decoder.pending() ? static_cast<int>(escape_timeout.count()) : -1;
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      watch.decoder.timeout(events);
      deliver(events);
      continue;
    }
    if ((fds[1].revents & POLLIN) != 0) drain(watch.wake[0]);
    if ((fds[0].revents & POLLNVAL) != 0) break;
    // A hang-up still goes to read, so bytes left in the terminal are taken first; the read that
    // then gives 0 or an error ends the loop.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = ::read(watch.fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the terminal went away
    for (ssize_t i = 0; i < n; ++i) watch.decoder.feed(buffer[i], events);
    deliver(events);
  }
  {
    std::lock_guard lock(watch.mutex);
    // Cleared on every way out of the loop, so that watch_suspend does not wait for a thread that
    // will not answer.
    watch.running = false;
  }
  watch.changed.notify_all();
  key_queue().wake();
}

void poke() {
  const char byte = 1;
  // A full pipe refuses the byte, but is then readable already and wakes poll just the same.
  ssize_t ignored = ::write(watch.wake[1], &byte, 1);
  (void)ignored;
}

}  // namespace

void watch_start(int fd, std::string_view typed_ahead) {
  if (watch.thread != nullptr) return;
  if (::pipe2(watch.wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  watch.fd = fd;
  watch.stop = false;
  watch.suspend = false;
  watch.suspended = false;
  watch.running = true;
  watch.decoder = KeyDecoder{};
  std::vector<KeyEvent> events;
  watch.decoder.feed(typed_ahead, events);
  // Delivered before the thread exists, so typed-ahead keys precede whatever it reads. An
  // unfinished sequence stays in the decoder for the loop to complete or time out.
  deliver(events);
  watch.thread = new std::thread(watch_loop);
}

void watch_stop() {
  if (watch.thread == nullptr) return;
  {
    std::lock_guard lock(watch.mutex);
    watch.stop = true;
  }
  watch.changed.notify_all();
  poke();
  // The pipe may be closed only after the join, since the loop polls it until its end.
  watch.thread->join();
  delete watch.thread;
  watch.thread = nullptr;
  ::close(watch.wake[0]);
  ::close(watch.wake[1]);
  watch.wake[0] = watch.wake[1] = -1;
  watch.fd = -1;
  watch.running = false;
}

void watch_suspend() {
  std::unique_lock lock(watch.mutex);
  if (watch.thread == nullptr || !watch.running) return;
  watch.suspend = true;
  poke();
  // On return the thread is parked or has ended, so it takes no terminal input until watch_resume.
  watch.changed.wait(lock, [] { return watch.suspended || !watch.running; });
}

void watch_resume() {
  {
    std::lock_guard lock(watch.mutex);
    watch.suspend = false;
  }
  watch.changed.notify_all();
}

bool watch_running() {
  std::lock_guard lock(watch.mutex);
  return watch.thread != nullptr && watch.running;
}

}  // namespace textrt::terminal
