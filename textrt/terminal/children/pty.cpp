#include "textrt/terminal/children/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "textrt/terminal/requests.h"
#include "textrt/system/spawn.h"

namespace textrt::terminal {
namespace {

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// A pseudo-terminal pair; the slave side opened, not yet anyone's terminal.
struct Pty {
  int master = -1;
  int slave = -1;
  char name[128] = {};
  termios fresh{};  // its modes as a command finds them
  int rows = 0;
  int columns = 0;
  ~Pty() {
    close_quietly(master);
    close_quietly(slave);
  }
};

bool open_new_pty(Pty& pty, int rows, int columns) {
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (pty.master < 0) return false;
  if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 ||
      ::ptsname_r(pty.master, pty.name, sizeof pty.name) != 0) {
    return false;
  }
  pty.slave = ::open(pty.name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) return false;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(pty.master, TIOCSWINSZ, &size);
  pty.rows = rows;
  pty.columns = columns;
  // A cooked terminal as programs expect it; it has no quit character, so
  // that nothing typed kills the program with a core dump (Ctrl+\ reaches
  // it as its interrupt, see pass_keys_on).
  if (::tcgetattr(pty.slave, &pty.fresh) == 0) {
    pty.fresh.c_cc[VQUIT] = _POSIX_VDISABLE;
    ::tcsetattr(pty.slave, TCSANOW, &pty.fresh);
  }
  return true;
}

// A pseudo-terminal that a command left with no one holding its slave side
// is kept for the next command (making one and closing it costs more than
// the command's own start): that one finds it as a new one, its modes and
// size as they were made, nothing waiting in it, and no session on it.
struct KeptPty {
  Pty pty;
  pid_t owner = -1;  // a fork of the process makes its own
  bool kept = false;
};
KeptPty& kept_pty() {
  static KeptPty kept;
  return kept;
}

bool open_pty(Pty& pty, int rows, int columns) {
  KeptPty& kept = kept_pty();
  if (kept.kept && kept.owner == ::getpid() && kept.pty.rows == rows && kept.pty.columns == columns) {
    kept.kept = false;
    std::swap(pty.master, kept.pty.master);
    std::memcpy(pty.name, kept.pty.name, sizeof pty.name);
    pty.fresh = kept.pty.fresh;
    pty.rows = rows;
    pty.columns = columns;
    if (::tcflush(pty.master, TCIOFLUSH) == 0 && ::tcsetattr(pty.master, TCSANOW, &pty.fresh) == 0) {
      pty.slave = ::open(pty.name, O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (pty.slave >= 0) return true;
    }
    close_quietly(pty.master);
    pty.master = -1;
  }
  return open_new_pty(pty, rows, columns);
}

// After a command: the pseudo-terminal is kept when no one holds its slave
// side any more, and closed otherwise.
void keep_or_close(Pty& pty, bool slave_closed) {
  if (!slave_closed || pty.slave >= 0) return;
  KeptPty& kept = kept_pty();
  close_quietly(kept.pty.master);
  kept.pty.master = pty.master;
  pty.master = -1;
  std::memcpy(kept.pty.name, pty.name, sizeof pty.name);
  kept.pty.fresh = pty.fresh;
  kept.pty.rows = pty.rows;
  kept.pty.columns = pty.columns;
  kept.owner = ::getpid();
  kept.kept = true;
}

// Reads what is there on the master; false once the slave side is closed.
bool pump_output(int master, const std::function<void(std::string_view)>& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      output(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // EIO: no one holds the slave side any more
  }
}

// The output still under way when the program has ended: the slave side
// closes with its end, and the master reads what is left, then EIO. A quiet
// moment ends the wait when something the program started holds it open.
// True when the slave side was closed.
bool drain_output(int master, const std::function<void(std::string_view)>& output) {
  for (;;) {
    if (!pump_output(master, output)) return true;
    struct pollfd p {.fd = master, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
  }
}

// The keys of the PC's break, as a terminal sends them: Ctrl+C and Ctrl+\ .
constexpr char ctrl_c = 0x03;
constexpr char ctrl_backslash = 0x1c;

// Keys typed while the program runs, as they pass on to it. Ctrl+C and
// Ctrl+\ are its interrupt: both go on as the terminal's interrupt
// character (Ctrl+C), which the program's terminal turns into SIGINT, and
// each leaves a break request for the run that waits for the program, so
// that one key stops the whole run and not only the program it started.
void pass_keys_on(const char* bytes, std::size_t count, std::string& pending) {
  for (std::size_t i = 0; i < count; ++i) {
    char b = bytes[i];
    if (b == ctrl_c || b == ctrl_backslash) {
      requests().break_request.store(true);
      b = ctrl_c;
    }
    pending += b;
  }
}

// Passes output on and input in until the program ends; true when the
// slave side was closed at its end.
bool run_pump(StartedChild& child, int master, int input_fd, const std::function<void(std::string_view)>& output) {
  const int end_fd = child.end_descriptor();
  std::string pending;  // input not yet taken by the terminal
  bool master_open = true;
  bool input_open = input_fd >= 0;
  while (!child.ended()) {
    struct pollfd fds[3];
    nfds_t count = 0;
    int master_slot = -1, input_slot = -1;
    if (master_open) {
      master_slot = static_cast<int>(count);
      const short events = static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT));
      fds[count++] = {.fd = master, .events = events, .revents = 0};
    }
    if (input_open) {
      input_slot = static_cast<int>(count);
      fds[count++] = {.fd = input_fd, .events = POLLIN, .revents = 0};
    }
    if (end_fd >= 0) fds[count++] = {.fd = end_fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(fds, count, end_fd >= 0 ? -1 : 20);
    if (ready < 0) continue;  // a signal: the program is still waited for
    if (master_slot >= 0 && (fds[master_slot].revents & (POLLIN | POLLHUP | POLLERR))) {
      master_open = pump_output(master, output);
    }
    if (input_slot >= 0 && (fds[input_slot].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[1024];
      const ssize_t n = ::read(input_fd, buffer, sizeof buffer);
      if (n > 0) pass_keys_on(buffer, static_cast<std::size_t>(n), pending);
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_open = false;
    }
    // Not write_all: the master does not block, and a program that does
    // not read its input yet must still have its output taken meanwhile;
    // what the terminal does not take now waits in pending.
    if (master_open && !pending.empty()) {
      const ssize_t n = ::write(master, pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<std::size_t>(n));
    }
  }
  return master_open ? drain_output(master, output) : true;
}

}  // namespace

StartResult run_child_on_pty(const std::vector<std::string>& argv, int rows, int columns, int input_fd,
                             const std::function<void(std::string_view)>& output, const Handed& handed,
                             int* status_as_shell_gives_it) {
  if (argv.empty()) return StartResult::cannot_start;
  Pty pty;
  if (!open_pty(pty, rows, columns)) return StartResult::cannot_start;
  StartedChild child(handed);
  const system::Spawned started = child.start(argv, {.session = system::Session::own,
                                                     .terminal = pty.name,
                                                     .environment = handed.environment,
                                                     .handed = handed.descriptors});
  // The slave side was held open only until the program has it.
  ::close(pty.slave);
  pty.slave = -1;
  if (!started.started()) return result_for_errno(started.error);
  note_running_child(-started.pid);  // it leads a session and a group of its own
  const bool slave_closed = run_pump(child, pty.master, input_fd, output);
  const int status = child.reap();
  keep_or_close(pty, slave_closed);
  if (status_as_shell_gives_it != nullptr) *status_as_shell_gives_it = status;
  return StartResult::started;
}

}  // namespace textrt::terminal
