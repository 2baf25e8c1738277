// The requests the keyboard watch leaves for the program: a break, the pause
// and the printer echo. The watch (and the run's signal handlers) set them
// from other threads or from a signal handler; the library reads and clears
// them where a statement begins, so the program's state never changes at an
// arbitrary point.
//
// The requests a statement acts on (the break, the pause, and the run's own
// end or break still unwinding) are bits of one word, so that the check at
// every statement is one relaxed load of it, inline in the program
// (textrt/run.h declares the same word by its C name). Each bit is set and
// cleared by one atomic operation on the word, which is safe in a signal
// handler.
#pragma once

#include <atomic>
#include <cstdint>

namespace textrt::terminal {

// The word of the requests a statement acts on; 0 while there is none.
// Constant-initialised (requests.cpp), so that it is there before any
// thread or signal handler looks at it.
extern "C" std::atomic<std::uint32_t> textrt_statement_flags;
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// The bits of the word.
inline constexpr std::uint32_t break_bit = 1;      // a break was asked for
inline constexpr std::uint32_t pause_bit = 2;      // the pause is on (kept by the watch)
inline constexpr std::uint32_t unwinding_bit = 4;  // the run's end or break goes on unwinding

// One bit of the word, used as an atomic flag of its own.
class RequestFlag {
 public:
  explicit constexpr RequestFlag(std::uint32_t bit) noexcept : bit_(bit) {}
  [[nodiscard]] bool load(std::memory_order order = std::memory_order_seq_cst) const noexcept {
    return (textrt_statement_flags.load(order) & bit_) != 0;
  }
  void store(bool on) noexcept {
    if (on) {
      textrt_statement_flags.fetch_or(bit_);
    } else {
      textrt_statement_flags.fetch_and(~bit_);
    }
  }
  // Sets the flag to on; whether it was set before.
  bool exchange(bool on) noexcept {
    const std::uint32_t before = on ? textrt_statement_flags.fetch_or(bit_) : textrt_statement_flags.fetch_and(~bit_);
    return (before & bit_) != 0;
  }

 private:
  std::uint32_t bit_;
};

struct Requests {
  RequestFlag break_request{break_bit};
  RequestFlag paused{pause_bit};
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
