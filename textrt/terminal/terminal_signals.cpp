#include "textrt/terminal/terminal_signals.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "textrt/terminal/escape_sequences.h"
#include "textrt/terminal/renderer.h"
#include "textrt/terminal/screen_cells.h"
#include "textrt/terminal/terminal.h"
#include "textrt/terminal/terminal_state.h"
#include "textrt/system/write_all.h"

namespace textrt::terminal {
namespace {

// The way back from fatal signals and process exit. A signal handler may
// only make async-signal-safe calls: it writes a restore text prepared
// beforehand, out of one of two buffers that take turns so that the one it
// reads is never half written, and sets the saved modes.

// The fatal signals: every signal whose default action ends the process,
// the realtime ones (SIGRTMIN to SIGRTMAX) too, but those the run acts on
// itself: SIGINT, SIGTERM and SIGHUP ask for a break, and SIGXFSZ and
// SIGPIPE are ignored, so that a file-size limit shows as "Disk full" and
// output no one reads is only lost. A signal the run inherited as ignored
// stays ignored.
constexpr int fatal_signals[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,    SIGQUIT, SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM,   SIGPROF, SIGVTALRM,
                                 SIGIO,   SIGPWR,  SIGSTKFLT};
// The actions before the run's, by signal number, of the signals it took.
struct sigaction previous_actions[NSIG];
bool taken[NSIG] = {};

struct RestoreText {
  char bytes[128];
  std::size_t length;
};
RestoreText restore_texts[2];
std::atomic<int> restore_current{-1};
std::atomic<int> fatal_fd{-1};
// The modes the handler sets, in two slots that take turns as the texts do.
termios fatal_modes[2]{};
std::atomic<int> fatal_modes_current{0};
pid_t owner_pid = 0;
bool handlers_installed = false;
bool exit_hook_installed = false;

std::string cursor_position_sequence(int row, int column) {
  std::string s(esc::csi);
  s += std::to_string(row);
  s += esc::separator;
  s += std::to_string(column);
  s += esc::cursor_position;
  return s;
}

void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  const int fd = fatal_fd.load();
  if (fd >= 0 && ::getpid() == owner_pid) {
    const int which = restore_current.load();
    // A terminal that takes no more is left as it is: nothing else can be done here.
    if (which >= 0) (void)system::write_all(fd, std::string_view(restore_texts[which].bytes, restore_texts[which].length));
    ::tcsetattr(fd, TCSANOW, &fatal_modes[fatal_modes_current.load()]);
  }
  errno = saved_errno;
  // SA_RESETHAND gave the signal its default action back: it ends the
  // process once this handler returns.
  ::raise(sig);
}

void install_alternate_stack() {
  // A stack overflow is a SIGSEGV with no stack left for the handler.
  static char memory[64 * 1024];
  stack_t old{};
  if (::sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_DISABLE) == 0) return;
  const stack_t stack{.ss_sp = memory, .ss_flags = 0, .ss_size = sizeof memory};
  ::sigaltstack(&stack, nullptr);
}

void take_fatal_signal(int signal_number, const struct sigaction& action) {
  struct sigaction before {};
  if (::sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  if (::sigaction(signal_number, &action, &previous_actions[signal_number]) == 0) taken[signal_number] = true;
}

void install_fatal_handlers() {
  install_alternate_stack();
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (int signal_number : fatal_signals) take_fatal_signal(signal_number, action);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    take_fatal_signal(signal_number, action);
  }
  handlers_installed = true;
}

void remove_fatal_handlers() {
  if (!handlers_installed) return;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (!taken[signal_number]) continue;
    ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
    taken[signal_number] = false;
  }
  handlers_installed = false;
}

void set_fatal_modes(const termios& modes) {
  const int next = fatal_modes_current.load() == 0 ? 1 : 0;
  fatal_modes[next] = modes;
  fatal_modes_current.store(next);
}

void restore_at_exit() {
  if (::getpid() == owner_pid) terminal_restore();
}

// Stop and continue, as every full-screen program does them: the terminal
// is given back (modes, colours, cursor, the kitty mode popped) before the
// process stops, and taken again, the whole screen drawn anew, when it
// continues. Modes that someone (the shell) set while the run was stopped
// are the ones to give back at its end.
void give_terminal_back_for_stop() {
  try {
    update_terminal();
    send_to_terminal(restore_sequence());
  } catch (...) {
    // Out of memory: the modes below still come back.
  }
  ::tcsetattr(current_terminal.fd, TCSADRAIN, &current_terminal.saved);
  current_terminal.kitty_before_stop = current_terminal.kitty;
  current_terminal.kitty = false;
  terminal_given_back();
  publish_restore();
}

void take_terminal_back() {
  termios now{};
  if (::tcgetattr(current_terminal.fd, &now) == 0 && !same_modes(now, current_terminal.raw)) {
    current_terminal.saved = now;
    current_terminal.raw = raw_modes(now);
    set_fatal_modes(now);
  }
  ::tcsetattr(current_terminal.fd, TCSANOW, &current_terminal.raw);
  if (current_terminal.kitty_before_stop) {
    send_to_terminal(esc::push_disambiguation);
    current_terminal.kitty = true;
    current_terminal.kitty_before_stop = false;
  }
  draw_whole_screen();
  publish_restore();
}

// Stops the process by SIGTSTP's own default action, so that the shell
// sees the stop it expects; returns once the process has been continued.
// The SIGCONT that continued it is answered here.
void stop_process() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  sigset_t resume;
  sigemptyset(&resume);
  sigaddset(&resume, SIGCONT);
  const timespec none{};
  (void)::sigtimedwait(&resume, nullptr, &none);
}

void stop_run() {
  ScreenLock lock(screen_mutex());
  if (!current_terminal.open) return;
  give_terminal_back_for_stop();
  stop_process();
  take_terminal_back();
}

void continue_run() {
  ScreenLock lock(screen_mutex());
  if (current_terminal.open) take_terminal_back();
}

// SIGWINCH, SIGTSTP and SIGCONT are taken by one thread of the terminal
// unit with sigwait: they are blocked in every other thread of the run
// (all start after terminal_open), so that no system call elsewhere is
// interrupted by them, and the work they ask for runs as ordinary code
// under the screen lock. A SIGTSTP the run inherited as ignored stays so.
struct TerminalEvents {
  std::thread* thread = nullptr;
  pthread_t id{};
  std::atomic<bool> quit{false};
  sigset_t signals{};
  sigset_t mask_before{};
};
TerminalEvents events;

void events_loop() {
  while (true) {
    int signal_number = 0;
    if (::sigwait(&events.signals, &signal_number) != 0) continue;
    if (events.quit.load()) return;
    switch (signal_number) {
      case SIGWINCH: terminal_size_changed(); break;
      case SIGTSTP: stop_run(); break;
      case SIGCONT: continue_run(); break;
      default: break;
    }
  }
}

// The restore text with the shell's next line on `row` (fresh_line_row).
std::string restore_sequence_for(int row) {
  std::string s;
  if (scroll_region_set()) s += esc::scroll_region_reset;
  if (current_terminal.kitty) s += esc::pop_keyboard_flags;
  s += esc::default_colours;
  s += esc::default_cursor;
  // Below the last row of the screen: the terminal scrolls up one row for it.
  const int last = std::max(terminal_rows(), 1);
  s += cursor_position_sequence(std::min(row, last), 1);
  for (int extra = row - last; extra > 0; --extra) s += esc::index_down;
  s += esc::show_cursor;
  return s;
}

}  // namespace

int fresh_line_row() {
  const int below_cursor = cursor_column() == 1 ? cursor_row() : cursor_row() + 1;
  return std::max(below_cursor, lowest_shown_row() + 1);
}

std::string restore_sequence() { return restore_sequence_for(fresh_line_row()); }

void publish_restore() {
  static int published_row = -1, published_rows = -1;
  static bool published_region = false, published_kitty = false;
  // One look over the cells per update: the row found is compared and drawn.
  const int row = fresh_line_row();
  if (restore_current.load() >= 0 && published_row == row && published_rows == terminal_rows() &&
      published_region == scroll_region_set() && published_kitty == current_terminal.kitty) {
    return;
  }
  published_row = row;
  published_rows = terminal_rows();
  published_region = scroll_region_set();
  published_kitty = current_terminal.kitty;
  const std::string s = restore_sequence_for(row);
  const int next = restore_current.load() == 0 ? 1 : 0;
  RestoreText& text = restore_texts[next];
  text.length = std::min(s.size(), sizeof text.bytes);
  std::memcpy(text.bytes, s.data(), text.length);
  restore_current.store(next);
}

void install_restoration(int fd, const termios& saved) {
  owner_pid = ::getpid();
  set_fatal_modes(saved);
  fatal_fd.store(fd);
  install_fatal_handlers();
  if (!exit_hook_installed) {
    std::atexit(restore_at_exit);
    exit_hook_installed = true;
  }
}

void remove_restoration() {
  fatal_fd.store(-1);
  remove_fatal_handlers();
}

bool restoration_owner() { return ::getpid() == owner_pid; }

void block_terminal_signals() {
  sigemptyset(&events.signals);
  sigaddset(&events.signals, SIGWINCH);
  sigaddset(&events.signals, SIGCONT);
  struct sigaction stop {};
  if (::sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler != SIG_IGN) sigaddset(&events.signals, SIGTSTP);
  ::pthread_sigmask(SIG_BLOCK, &events.signals, &events.mask_before);
}

void start_events() {
  events.quit.store(false);
  events.thread = new std::thread(events_loop);
  events.id = events.thread->native_handle();
}

void stop_events() noexcept {
  if (events.thread == nullptr) return;
  events.quit.store(true);
  ::pthread_kill(events.id, SIGWINCH);
  try {
    events.thread->join();
  } catch (...) {
    // A thread that cannot be joined is left to the end of the process.
  }
  delete events.thread;
  events.thread = nullptr;
  ::pthread_sigmask(SIG_SETMASK, &events.mask_before, nullptr);
}

}  // namespace textrt::terminal
