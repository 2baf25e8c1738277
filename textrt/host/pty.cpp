#include "textrt/host/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace textrt::host {
namespace {

// The argument vector as exec wants it, made before fork: the child may only
// make async-signal-safe calls.
struct Arguments {
  explicit Arguments(const std::vector<std::string>& argv) {
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
  }
  std::vector<char*> pointers;
};

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// In the child: signal dispositions and mask as a freshly started program
// expects them (an ignored signal would stay ignored across exec).
void reset_signals_in_child() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGXFSZ, SIGTSTP, SIGTTIN, SIGTTOU}) {
    ::sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: exec, and on failure report errno through the pipe.
[[noreturn]] void exec_or_report(char* const* argv, int report_fd) {
  ::execv(argv[0], argv);
  const int error = errno;
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// fork: no memory or no process slot. exec: no memory to load the program;
// anything else means that it cannot be started.
StartResult result_for_fork_errno(int error) {
  return (error == ENOMEM || error == EAGAIN) ? StartResult::no_memory : StartResult::cannot_start;
}
StartResult result_for_exec_errno(int error) {
  return error == ENOMEM ? StartResult::no_memory : StartResult::cannot_start;
}

void wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// After fork: reads the exec report. True when the program was started.
bool started(int report_read_fd, int& error) {
  ssize_t n;
  do {
    n = ::read(report_read_fd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  return n != static_cast<ssize_t>(sizeof error);
}

// A pseudo-terminal pair; the slave side opened, not yet anyone's terminal.
struct Pty {
  int master = -1;
  int slave = -1;
  ~Pty() {
    close_quietly(master);
    close_quietly(slave);
  }
};

bool open_pty(Pty& pty, int rows, int columns) {
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0) return false;
  char name[128];
  if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0 || ::ptsname_r(pty.master, name, sizeof name) != 0) {
    return false;
  }
  pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) return false;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(pty.master, TIOCSWINSZ, &size);
  // A cooked terminal as programs expect it; Ctrl+\ is passed on as a key
  // instead of killing the program with a core dump.
  struct termios modes {};
  if (::tcgetattr(pty.slave, &modes) == 0) {
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    ::tcsetattr(pty.slave, TCSANOW, &modes);
  }
  const int flags = ::fcntl(pty.master, F_GETFL);
  ::fcntl(pty.master, F_SETFL, flags | O_NONBLOCK);
  return true;
}

// In the child: the slave becomes the controlling terminal and the three
// standard streams.
void take_terminal_in_child(int slave) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  ::dup2(slave, 0);
  ::dup2(slave, 1);
  ::dup2(slave, 2);
  if (slave > 2) ::close(slave);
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
void drain_output(int master, const std::function<void(std::string_view)>& output) {
  for (;;) {
    if (!pump_output(master, output)) return;
    struct pollfd p {master, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
  }
}

bool child_ended(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r == pid || (r < 0 && errno == ECHILD);
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Passes output on and input in until the program ends.
void run_pump(pid_t pid, int master, int input_fd, const std::function<void(std::string_view)>& output) {
  const int pidfd = open_pidfd(pid);
  std::string pending;  // input not yet taken by the terminal
  bool master_open = true;
  bool input_open = input_fd >= 0;
  while (!child_ended(pid)) {
    struct pollfd fds[3];
    nfds_t count = 0;
    int master_slot = -1, input_slot = -1;
    if (master_open) {
      master_slot = static_cast<int>(count);
      fds[count++] = {master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    }
    if (input_open) {
      input_slot = static_cast<int>(count);
      fds[count++] = {input_fd, POLLIN, 0};
    }
    if (pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
    const int ready = ::poll(fds, count, pidfd >= 0 ? -1 : 20);
    if (ready < 0) continue;  // a signal: the program is still waited for
    if (master_slot >= 0 && (fds[master_slot].revents & (POLLIN | POLLHUP | POLLERR))) {
      master_open = pump_output(master, output);
    }
    if (input_slot >= 0 && (fds[input_slot].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[1024];
      const ssize_t n = ::read(input_fd, buffer, sizeof buffer);
      if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) input_open = false;
    }
    if (master_open && !pending.empty()) {
      const ssize_t n = ::write(master, pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<std::size_t>(n));
    }
  }
  close_quietly(pidfd);
  if (master_open) drain_output(master, output);
}

}  // namespace

StartResult run_child(const std::vector<std::string>& argv) {
  if (argv.empty()) return StartResult::cannot_start;
  Arguments args(argv);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return StartResult::cannot_start;
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    close_quietly(report[0]);
    close_quietly(report[1]);
    return result_for_fork_errno(error);
  }
  if (pid == 0) {
    reset_signals_in_child();
    exec_or_report(args.pointers.data(), report[1]);
  }
  ::close(report[1]);
  int error = 0;
  const bool ok = started(report[0], error);
  ::close(report[0]);
  wait_for(pid);
  return ok ? StartResult::started : result_for_exec_errno(error);
}

StartResult run_child_on_pty(const std::vector<std::string>& argv, int rows, int columns, int input_fd,
                             const std::function<void(std::string_view)>& output) {
  if (argv.empty()) return StartResult::cannot_start;
  Arguments args(argv);
  Pty pty;
  if (!open_pty(pty, rows, columns)) return StartResult::cannot_start;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return StartResult::cannot_start;
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    close_quietly(report[0]);
    close_quietly(report[1]);
    return result_for_fork_errno(error);
  }
  if (pid == 0) {
    reset_signals_in_child();
    take_terminal_in_child(pty.slave);
    exec_or_report(args.pointers.data(), report[1]);
  }
  ::close(report[1]);
  ::close(pty.slave);
  pty.slave = -1;
  int error = 0;
  const bool ok = started(report[0], error);
  ::close(report[0]);
  if (!ok) {
    wait_for(pid);
    return result_for_exec_errno(error);
  }
  run_pump(pid, pty.master, input_fd, output);
  return StartResult::started;
}

}  // namespace textrt::host
