// The requests the keyboard watch leaves for the program: a break, the pause
// and the printer echo. The watch (and the run's signal handlers) set them
// from other threads or from a signal handler; the library reads and clears
// them where a statement begins, so the program's state never changes at an
// arbitrary point. Plain atomic flags: setting one is safe in a signal
// handler, and looking at them costs two relaxed loads.
#pragma once

#include <atomic>

namespace textrt::terminal {

struct Requests {
  std::atomic<bool> break_request{false};
  std::atomic<bool> paused{false};        // the pause state, kept by the watch
  std::atomic<bool> printer_echo{false};  // switched by the watch
  // Set with break_request when SIGINT, SIGTERM or SIGHUP asked for the
  // break: no one is at the keyboard to answer the key wait then.
  std::atomic<bool> break_from_signal{false};
};

// The one set of requests of the process. Constant-initialised, so that it
// is there before any thread or signal handler looks at it.
inline Requests& requests() {
  static Requests shared;
  return shared;
}

}  // namespace textrt::terminal
