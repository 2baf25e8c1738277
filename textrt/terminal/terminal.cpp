#include "textrt/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>

#include "textrt/terminal/escape_sequences.h"
#include "textrt/terminal/renderer.h"
#include "textrt/terminal/update_thread.h"
#include "textrt/terminal/screen_cells.h"
#include "textrt/system/write_all.h"

namespace textrt::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// A terminal replies to the start-up questions within this time, or never.
constexpr auto reply_wait = std::chrono::milliseconds(250);

struct Terminal {
  bool open = false;   // its modes are ours until terminal_restore
  int fd = -1;
  termios saved{};     // its modes to give back: before the run, or as a stop left them
  termios raw{};       // its modes for the run
  bool kitty_spoken = false;  // it answered the kitty keyboard protocol's query
  bool kitty = false;  // the kitty disambiguation mode is pushed
  bool kitty_before_stop = false;  // it was pushed when the run was stopped
};
Terminal terminal;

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

// What gives the terminal back its defaults, the cursor left at the
// library's cursor.
std::string restore_sequence() {
  std::string s;
  if (scroll_region_set()) s += esc::scroll_region_reset;
  if (terminal.kitty) s += esc::pop_keyboard_flags;
  s += esc::default_colours;
  s += esc::default_cursor;
  s += cursor_position_sequence(cursor_row(), visible_cursor_column());
  s += esc::show_cursor;
  return s;
}

// Prepares the restore text for the signal handler. Called after every
// update of the terminal; the text is made again only when something it
// holds has changed.
void publish_restore() {
  static int published_row = -1, published_column = -1;
  static bool published_region = false, published_kitty = false;
  if (restore_current.load() >= 0 && published_row == cursor_row() && published_column == visible_cursor_column() &&
      published_region == scroll_region_set() && published_kitty == terminal.kitty) {
    return;
  }
  published_row = cursor_row();
  published_column = visible_cursor_column();
  published_region = scroll_region_set();
  published_kitty = terminal.kitty;
  const std::string s = restore_sequence();
  const int next = restore_current.load() == 0 ? 1 : 0;
  RestoreText& text = restore_texts[next];
  text.length = std::min(s.size(), sizeof text.bytes);
  std::memcpy(text.bytes, s.data(), text.length);
  restore_current.store(next);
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

// The restoration for fatal signals and process exit, for the terminal fd
// whose modes were saved.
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

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

termios raw_modes(const termios& saved);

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
  ::tcsetattr(terminal.fd, TCSADRAIN, &terminal.saved);
  terminal.kitty_before_stop = terminal.kitty;
  terminal.kitty = false;
  terminal_given_back();
  publish_restore();
}

void take_terminal_back() {
  termios now{};
  if (::tcgetattr(terminal.fd, &now) == 0 && !same_modes(now, terminal.raw)) {
    terminal.saved = now;
    terminal.raw = raw_modes(now);
    set_fatal_modes(now);
  }
  ::tcsetattr(terminal.fd, TCSANOW, &terminal.raw);
  if (terminal.kitty_before_stop) {
    send_to_terminal(esc::push_disambiguation);
    terminal.kitty = true;
    terminal.kitty_before_stop = false;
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
  if (!terminal.open) return;
  give_terminal_back_for_stop();
  stop_process();
  take_terminal_back();
}

void continue_run() {
  ScreenLock lock(screen_mutex());
  if (terminal.open) take_terminal_back();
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

void block_terminal_signals() {
  sigemptyset(&events.signals);
  sigaddset(&events.signals, SIGWINCH);
  sigaddset(&events.signals, SIGCONT);
  struct sigaction stop {};
  if (::sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler != SIG_IGN) sigaddset(&events.signals, SIGTSTP);
  ::pthread_sigmask(SIG_BLOCK, &events.signals, &events.mask_before);
}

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

int open_terminal_fd() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  // No controlling terminal: a terminal on a standard handle still serves.
  for (int standard : {1, 0}) {
    if (::isatty(standard) == 1) return ::fcntl(standard, F_DUPFD_CLOEXEC, 3);
  }
  return -1;
}

// Raw mode: no echo, no line editing, no signals from keys, no flow
// control, no CR/LF translation, eight-bit bytes one at a time.
termios raw_modes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Saves the modes of fd into saved and sets raw mode; false when either fails.
bool enter_raw_mode(int fd, termios& saved) {
  if (::tcgetattr(fd, &saved) != 0) return false;
  const termios raw = raw_modes(saved);
  return ::tcsetattr(fd, TCSANOW, &raw) == 0;
}

// Reads what the terminal sends until the replies are complete or the wait
// is over; returns the bytes read, or an empty text when there is nothing
// more to read.
std::string read_until(Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {};
    pollfd p{.fd = terminal.fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char buffer[256];
    const ssize_t n = ::read(terminal.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
  }
}

// Asks for the cursor position, the kitty keyboard flags and the device
// attributes; every terminal answers the last, so its reply ends the wait.
// What else came is typed ahead.
StartReplies ask_terminal(std::string& typed_ahead) {
  std::string questions(esc::ask_cursor_position);
  questions += esc::ask_keyboard_flags;
  questions += esc::ask_device_attributes;
  StartReplies replies;
  if (!system::write_all(terminal.fd, questions)) return replies;
  const Clock::time_point deadline = Clock::now() + reply_wait;
  std::string bytes;
  bool done = false;
  while (!done) {
    const std::string more = read_until(deadline);
    if (more.empty()) break;
    bytes += more;
    done = take_start_replies(bytes, replies);
  }
  typed_ahead = bytes;
  return replies;
}

// The numbers of a cursor position reply, "row;column".
bool position_reply(std::string_view params, int& row, int& column) {
  const std::size_t semicolon = params.find(esc::separator);
  if (semicolon == std::string_view::npos || semicolon == 0 || semicolon + 1 == params.size()) return false;
  int values[2] = {0, 0};
  int which = 0;
  for (char c : params) {
    if (c == esc::separator) {
      ++which;
      continue;
    }
    if (c < '0' || c > '9' || which > 1) return false;
    values[which] = std::min(values[which] * 10 + (c - '0'), 100000);
  }
  row = values[0];
  column = values[1];
  return true;
}

// Takes one complete sequence with its final byte and parameters into
// replies; false when it is no reply of ours.
bool take_reply(char final, std::string_view params, StartReplies& replies, bool& done) {
  int row = 0;
  int column = 0;
  if (final == esc::cursor_position_reply && position_reply(params, row, column)) {
    replies.row = row;
    replies.column = column;
  } else if (final == esc::keyboard_flags_reply && params.starts_with('?')) {
    replies.kitty = true;
  } else if (final == esc::device_attributes_reply && params.starts_with('?')) {
    done = true;
  } else {
    return false;
  }
  return true;
}

// The run starts at the cursor the terminal reported; a terminal that
// speaks the kitty keyboard protocol is put in its disambiguation mode.
void use_replies(const StartReplies& replies, TerminalStart& start) {
  if (replies.row > 0) {
    start.row = std::clamp(replies.row, 1, screen_rows);
    start.column = std::clamp(replies.column, 1, screen_columns);
  }
  if (replies.kitty) {
    // A terminal that takes no more bytes is found out by the renderer's next write.
    (void)system::write_all(terminal.fd, esc::push_disambiguation);
    terminal.kitty_spoken = true;
    terminal.kitty = true;
  }
  start.kitty = replies.kitty;
}

// Pushes or pops the kitty disambiguation mode, where the terminal speaks
// the protocol.
void set_kitty_mode(bool pushed) {
  ScreenLock lock(screen_mutex());
  if (!terminal.open || !terminal.kitty_spoken || terminal.kitty == pushed) return;
  send_to_terminal(pushed ? esc::push_disambiguation : esc::pop_keyboard_flags);
  terminal.kitty = pushed;
  publish_restore();
}

void give_back_modes() {
  fatal_fd.store(-1);
  ::tcsetattr(terminal.fd, TCSADRAIN, &terminal.saved);
  remove_fatal_handlers();
  ::close(terminal.fd);
}

}  // namespace

TerminalStart terminal_open() {
  TerminalStart start;
  if (terminal.open) return start;
  const int fd = open_terminal_fd();
  if (fd < 0) return start;
  termios saved{};
  if (!enter_raw_mode(fd, saved)) {
    ::close(fd);
    return start;
  }
  terminal = Terminal{.open = true, .fd = fd, .saved = saved, .raw = raw_modes(saved)};
  block_terminal_signals();
  start_renderer(fd, publish_restore);
  install_restoration(fd, saved);
  use_replies(ask_terminal(start.typed_ahead), start);
  read_terminal_size();
  publish_restore();
  start_update_thread();
  start_events();
  start.opened = true;
  return start;
}

void terminal_restore() noexcept {
  if (::getpid() == owner_pid) {  // a forked child has no threads of ours
    stop_events();
    stop_update_thread();
  }
  ScreenLock lock(screen_mutex());
  if (!renderer_drawing() && !terminal.open) return;
  try {
    if (renderer_drawing()) {
      update_terminal();
      send_to_terminal(restore_sequence());
    }
  } catch (...) {
    // Out of memory on the way out: the modes below still come back.
  }
  if (terminal.open) give_back_modes();
  stop_renderer();
  terminal = Terminal{};
}

void terminal_keys_for_command() { set_kitty_mode(false); }
void terminal_keys_for_run() { set_kitty_mode(true); }

bool terminal_active() { return renderer_drawing(); }
int terminal_fd() { return terminal.open ? terminal.fd : -1; }

bool take_start_replies(std::string& bytes, StartReplies& replies) {
  std::string keep;
  bool done = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (!std::string_view(bytes).substr(i).starts_with(esc::csi)) {
      keep += bytes[i++];
      continue;
    }
    std::size_t j = i + esc::csi.size();
    while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] < 0x40) ++j;
    if (j >= bytes.size()) {
      // Not complete yet: kept for the next read.
      keep.append(bytes, i, std::string::npos);
      break;
    }
    const char final = bytes[j];
    if (final < 0x40 || final > 0x7E) {
      // Not a sequence: the ESC was typed.
      keep += bytes[i++];
      continue;
    }
    const std::size_t params_start = i + esc::csi.size();
    const std::string_view params(bytes.data() + params_start, j - params_start);
    if (!take_reply(final, params, replies, done)) keep.append(bytes, i, j + 1 - i);
    i = j + 1;
  }
  bytes = keep;
  return done;
}

}  // namespace textrt::terminal
