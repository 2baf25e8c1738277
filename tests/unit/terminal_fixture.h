// The set-up the tests of a run on a terminal share: the demonstration
// program run on a pseudo-terminal of a size given, its screen read and
// keys typed, and the terminal's modes compared.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "textrt/terminal/terminal.h"
#include "test_support.h"

namespace terminal_fixture {

inline const std::string demo = std::string(TEXTRT_TEST_PROGRAMS) + "/screen_demo";

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

// A program on a pseudo-terminal of 80 x 25 that is its controlling
// terminal, run as a shell runs a job: the session leader waits for it,
// and it is the foreground process group of its own (a group a stop
// signal can stop: the group of a session leader whose parent is outside
// the session is orphaned, and the system drops SIGTSTP sent to it). The
// test side answers the start-up queries like a terminal.
class PtyProgram {
 public:
  using Size = TerminalSize;
  explicit PtyProgram(const std::vector<std::string>& argv, std::string position = "\x1b[1;1R", bool kitty = false,
                      Size terminal = {})
      : position_(std::move(position)), kitty_(kitty) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(terminal.rows);
    size.ws_col = static_cast<unsigned short>(terminal.columns);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    ::tcgetattr(slave_, &before_);
    pid_ = ::fork();
    if (pid_ == 0) run_as_job(argv);
  }
  ~PtyProgram() {
    if (status_ == unknown) {
      if (program() > 0) ::kill(program(), SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  // Reads until the output holds needle (after position from).
  bool wait_for(std::string_view needle, std::chrono::milliseconds time = std::chrono::milliseconds(5000),
                std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (output.find(needle, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      read_some(10);
    }
    return true;
  }

  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void signal(int number) { ::kill(program(), number); }
  // A new size of the terminal: the program gets SIGWINCH, as from a
  // terminal window.
  void resize(Size terminal) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(terminal.rows);
    size.ws_col = static_cast<unsigned short>(terminal.columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  void set_modes(const termios& modes) { ::tcsetattr(slave_, TCSANOW, &modes); }
  // Reads until the program has stopped (true), or the time is up.
  bool wait_stopped(std::chrono::milliseconds time = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
      if (process_state(program()) == 'T') {
        while (read_some(20)) {
        }
        return true;
      }
      read_some(10);
    }
    return false;
  }
  termios modes() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
  }
  const termios& modes_before() const { return before_; }

  // Waits for the end; the exit status, or minus the signal that ended it.
  int finish(std::chrono::milliseconds time = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (status_ == unknown && std::chrono::steady_clock::now() < deadline) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        break;
      }
      read_some(10);
    }
    while (read_some(20)) {
    }
    return status_;
  }

  std::string output;

 private:
  static constexpr int unknown = 1000;

  // In the forked child: a session of its own on the terminal, the program
  // started in a group of its own in the foreground, and the child's end
  // the same as the program's.
  [[noreturn]] void run_as_job(const std::vector<std::string>& argv) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      sigset_t quiet;
      sigemptyset(&quiet);
      sigaddset(&quiet, SIGTTOU);
      ::sigprocmask(SIG_BLOCK, &quiet, nullptr);
      ::tcsetpgrp(slave_, ::getpid());
      ::sigprocmask(SIG_UNBLOCK, &quiet, nullptr);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::close(master_);
      ::close(slave_);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::setpgid(job, job);
    ::close(master_);
    ::close(slave_);
    int raw = 0;
    while (::waitpid(job, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(raw)) {
      ::signal(WTERMSIG(raw), SIG_DFL);
      ::raise(WTERMSIG(raw));
    }
    ::_exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 1);
  }

  // The program: the terminal's foreground process group, once it is.
  pid_t program() {
    if (job_ <= 0) {
      const pid_t group = ::tcgetpgrp(master_);
      if (group > 0 && group != pid_) job_ = group;
    }
    return job_;
  }

  static char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
  }

  bool read_some(int milliseconds) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(n));
    answer_queries();
    return true;
  }

  void answer_queries() {
    if (!answered_ && output.find("\x1b[c") != std::string::npos) {
      std::string replies;
      if (output.find("\x1b[6n") != std::string::npos) replies += position_;
      if (kitty_ && output.find("\x1b[?u") != std::string::npos) replies += "\x1b[?0u";
      replies += "\x1b[?62;22c";
      type(replies);
      answered_ = true;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;  // the session leader
  pid_t job_ = -1;  // the program
  int status_ = unknown;
  termios before_{};
  std::string position_;
  bool kitty_;
  bool answered_ = false;
};

inline bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

}  // namespace terminal_fixture
