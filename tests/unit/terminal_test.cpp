// The terminal: its replies to the start-up questions, and a run on a
// pseudo-terminal (raw mode, start-up queries, restoration on every way out,
// stop and continue, the small-terminal notice).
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

namespace {

// The terminal's replies to the start-up questions, taken out of what it sends.
TEST(StartReplies, AreTakenOutAndTheRestIsTypedInput) {
  struct Case {
    std::string bytes;
    bool done;
    int row, column;
    bool kitty;
    std::string left;
  } cases[] = {
      {"\x1b[12;40R\x1b[?1u\x1b[?62;22c", true, 12, 40, true, ""},
      {"a\x1b[5;1Rb\x1b[?62c", true, 5, 1, false, "ab"},
      {"\x1b[12;4", false, 0, 0, false, "\x1b[12;4"},
      {"\x1b[A\x1b[3;3R", false, 3, 3, false, "\x1b[A"},
      {"\x1b\x1b[?64;1c", true, 0, 0, false, "\x1b"},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    textrt::terminal::StartReplies replies;
    EXPECT_EQ(textrt::terminal::take_start_replies(bytes, replies), c.done) << testing::PrintToString(c.bytes);
    EXPECT_EQ(replies.row, c.row);
    EXPECT_EQ(replies.column, c.column);
    EXPECT_EQ(replies.kitty, c.kitty);
    EXPECT_EQ(bytes, c.left);
  }
}

const std::string demo = std::string(TEXTRT_TEST_PROGRAMS) + "/screen_demo";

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
  explicit PtyProgram(const std::vector<std::string>& argv, std::string position = "\x1b[1;1R",
                      bool kitty = false, Size terminal = {})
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

  void type(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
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

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(OnATerminal, RawModeForTheRunAndModesGivenBackAtTheEnd) {
  PtyProgram program({demo, "poll"});
  ASSERT_TRUE(program.wait_for("polling")) << testing::PrintToString(program.output);
  const termios during = program.modes();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (IXON | ICRNL | INLCR), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
  EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
  const std::string tail = program.output.substr(program.output.rfind("polling"));
  EXPECT_NE(tail.find("\x1b[0m\x1b[0 q"), std::string::npos) << testing::PrintToString(tail);
  EXPECT_TRUE(tail.ends_with("\x1b[?25h")) << testing::PrintToString(tail);
}

TEST(OnATerminal, FatalSignalsGiveTheTerminalBack) {
  const std::pair<const char*, int> cases[] = {
      {"SEGV", SIGSEGV}, {"ABRT", SIGABRT}, {"BUS", SIGBUS}, {"FPE", SIGFPE}, {"ILL", SIGILL}};
  for (const auto& [name, number] : cases) {
    PtyProgram program({demo, "crash", name});
    EXPECT_EQ(program.finish(), -number) << name;
    EXPECT_TRUE(same_modes(program.modes(), program.modes_before())) << name;
    const std::size_t crashing = program.output.find("crashing");
    ASSERT_NE(crashing, std::string::npos) << name << testing::PrintToString(program.output);
    const std::string tail = program.output.substr(crashing);
    EXPECT_NE(tail.find("\x1b[0m\x1b[0 q"), std::string::npos) << name << testing::PrintToString(tail);
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << name;
  }
}

// Every other signal whose default action ends the process ends it the same
// way, by that signal, the terminal given back first: modes, defaults, a
// visible cursor, the kitty mode popped.
TEST(OnATerminal, SignalsThatEndTheProcessGiveTheTerminalBackFirst) {
  const int signals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU, SIGIO,
                         SIGPWR,  SIGSTKFLT, SIGQUIT, SIGTRAP, SIGSYS, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (const int number : signals) {
    SCOPED_TRACE(testing::Message() << "signal " << number);
    PtyProgram program({demo, "poll"}, "\x1b[1;1R", true);
    ASSERT_TRUE(program.wait_for("polling"));
    const std::size_t running = program.output.size();
    program.signal(number);
    EXPECT_EQ(program.finish(), -number);
    EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
    const std::string tail = program.output.substr(running);
    EXPECT_NE(tail.find("\x1b[<u\x1b[0m\x1b[0 q"), std::string::npos) << testing::PrintToString(tail);
    EXPECT_TRUE(tail.ends_with("\x1b[?25h")) << testing::PrintToString(tail);
  }
}

TEST(OnATerminal, SigtermEndsTheRunAsABreakWithoutTheKeyWait) {
  PtyProgram program({demo, "poll"});
  ASSERT_TRUE(program.wait_for("polling"));
  program.signal(SIGTERM);
  EXPECT_EQ(program.finish(), 0);
  EXPECT_NE(program.output.find("*Break*"), std::string::npos);
  EXPECT_EQ(program.output.find("Hit any key"), std::string::npos);
  EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
}

TEST(OnATerminal, BreakKeysBreakAndTheKeyWaitTakesOneKey) {
  for (const char* typed : {"\x03", "\x1c"}) {  // Ctrl+C, Ctrl+backslash
    SCOPED_TRACE(testing::PrintToString(std::string(typed)));
    PtyProgram program({demo, "poll"});
    ASSERT_TRUE(program.wait_for("polling"));
    program.type(typed);
    ASSERT_TRUE(program.wait_for("Hit any key to return to system")) << testing::PrintToString(program.output);
    EXPECT_NE(program.output.find("*Break*"), std::string::npos);
    EXPECT_EQ(program.output.find("key 3 "), std::string::npos) << "the break key reached poll_key";
    // Keys typed before the wait begins are discarded: type after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    program.type("k");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
  }
}

TEST(OnATerminal, PauseStopsAtTheNextStatementAndItsKeyIsConsumed) {
  PtyProgram program({demo, "poll"});
  ASSERT_TRUE(program.wait_for("polling"));
  program.type("\x13");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  program.type("a");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  program.type("b");
  ASSERT_TRUE(program.wait_for("key 98")) << testing::PrintToString(program.output);
  EXPECT_EQ(program.output.find("key 97"), std::string::npos);
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
}

TEST(OnATerminal, DrawingStartsAtTheCursorTheTerminalReports) {
  PtyProgram program({demo, "poll"}, "\x1b[7;12R");
  ASSERT_TRUE(program.wait_for("polling"));
  const std::size_t place = program.output.find("\x1b[7;12H");
  ASSERT_NE(place, std::string::npos) << testing::PrintToString(program.output);
  EXPECT_LT(place, program.output.find("polling"));
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
  EXPECT_NE(program.output.rfind("\x1b[8;1H"), std::string::npos);  // the cursor left after the line
}

TEST(OnATerminal, StartOnRow25ScrollsTheWindowFirst) {
  PtyProgram program({demo, "poll"}, "\x1b[25;3R");
  ASSERT_TRUE(program.wait_for("polling"));
  const std::string& out = program.output;
  // The window scrolled (region 1-24, index on row 24) before the text.
  const std::size_t scroll = out.find("\x1b[1;24r\x1b[24H\x1b" "D");
  ASSERT_NE(scroll, std::string::npos) << testing::PrintToString(out);
  EXPECT_LT(scroll, out.find("polling"));
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
}

TEST(OnATerminal, KittyKeyboardModeIsPushedUsedAndPopped) {
  for (const char* typed : {"\x1b[99;5u", "\x1b[92;5u"}) {  // Ctrl+C, Ctrl+backslash
    SCOPED_TRACE(testing::PrintToString(std::string(typed)));
    PtyProgram program({demo, "poll"}, "\x1b[1;1R", true);
    ASSERT_TRUE(program.wait_for("polling"));
    EXPECT_NE(program.output.find("\x1b[>1u"), std::string::npos);
    program.type("\x1b[27u");  // Esc
    ASSERT_TRUE(program.wait_for("key 27"));
    program.type(typed);
    ASSERT_TRUE(program.wait_for("Hit any key to return to system")) << testing::PrintToString(program.output);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    program.type("k");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_NE(program.output.find("\x1b[<u"), std::string::npos);
  }
}

// The command reads the keys of a plain terminal: the kitty keyboard mode
// is popped while it runs and pushed again after it.
TEST(OnATerminal, KittyKeyboardModeIsPoppedWhileACommandRuns) {
  ::setenv("TEXTRT_DRIVES", "D=/usr/bin", 1);
  ::setenv("COMSPEC", "D:\\TRUE", 1);
  PtyProgram program({demo, "command"}, "\x1b[1;1R", true);
  ::unsetenv("COMSPEC");
  ::unsetenv("TEXTRT_DRIVES");
  ASSERT_TRUE(program.wait_for("after")) << testing::PrintToString(program.output);
  const std::string& out = program.output;
  const std::size_t before = out.find("before");
  const std::size_t popped = out.find("\x1b[<u", before);
  const std::size_t pushed = out.find("\x1b[>1u", popped);
  ASSERT_NE(popped, std::string::npos) << testing::PrintToString(out);
  ASSERT_NE(pushed, std::string::npos) << testing::PrintToString(out);
  EXPECT_LT(pushed, out.find("after"));
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
  EXPECT_NE(program.output.find("\x1b[<u", pushed), std::string::npos) << "not popped at the end";
}

// A terminal smaller than 80 x 25 shows what the screen needs and what the
// terminal has, never a screen cut off; the program runs on, and when the
// terminal has grown the whole screen is drawn.
TEST(OnATerminal, ASmallTerminalShowsTheNoticeUntilItGrows) {
  PtyProgram program({demo, "poll"}, "\x1b[1;1R", false, {.rows = 20, .columns = 60});
  ASSERT_TRUE(program.wait_for("The screen needs 80 x 25, this terminal is 60 x 20"))
      << testing::PrintToString(program.output);
  program.type("a");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(program.output.find("polling"), std::string::npos) << "a screen cut off was drawn";
  program.resize({.rows = 22, .columns = 90});
  ASSERT_TRUE(program.wait_for("this terminal is 90 x 22")) << testing::PrintToString(program.output);
  program.resize({.rows = 25, .columns = 80});
  ASSERT_TRUE(program.wait_for("key 97")) << testing::PrintToString(program.output);
  const std::size_t grown = program.output.rfind("this terminal is 90 x 22");
  EXPECT_GT(program.output.find("polling"), grown);
  program.type("q");
  EXPECT_EQ(program.finish(), 0);
  EXPECT_TRUE(same_modes(program.modes(), program.modes_before()));
}

// SIGTSTP gives the terminal back before the process stops: its modes, a
// visible cursor, default colours, the kitty mode popped. SIGCONT, after
// that stop or after any other (SIGSTOP), takes raw mode again, pushes the
// kitty mode again and draws the whole screen; modes the shell set
// meanwhile are the ones given back at the end.
TEST(OnATerminal, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  struct Case {
    int stop;
    bool kitty;
  } cases[] = {{SIGTSTP, false}, {SIGTSTP, true}, {SIGSTOP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.stop << (c.kitty ? ", kitty" : ""));
    PtyProgram program({demo, "poll"}, "\x1b[1;1R", c.kitty);
    ASSERT_TRUE(program.wait_for("polling"));
    const termios raw = program.modes();
    const std::size_t running = program.output.size();
    program.signal(c.stop);
    ASSERT_TRUE(program.wait_stopped());
    const std::string given_back = program.output.substr(running);
    if (c.stop == SIGTSTP) {
      EXPECT_TRUE(same_modes(program.modes(), program.modes_before())) << "not given back while stopped";
      EXPECT_NE(given_back.find("\x1b[0m\x1b[0 q"), std::string::npos) << testing::PrintToString(given_back);
      EXPECT_TRUE(given_back.ends_with("\x1b[?25h")) << testing::PrintToString(given_back);
      EXPECT_EQ(given_back.find("\x1b[<u") != std::string::npos, c.kitty) << testing::PrintToString(given_back);
    } else {
      EXPECT_TRUE(same_modes(program.modes(), raw));
    }
    // What a shell does while the job is stopped: modes of its own.
    termios shell = program.modes_before();
    shell.c_cc[VERASE] = 0x08;
    program.set_modes(shell);
    const std::size_t stopped = program.output.size();
    program.signal(SIGCONT);
    ASSERT_TRUE(program.wait_for("polling", std::chrono::milliseconds(5000), stopped))
        << "the screen was not drawn again: " << testing::PrintToString(program.output.substr(stopped));
    const std::string taken_back = program.output.substr(stopped);
    EXPECT_EQ(taken_back.find("\x1b[>1u") != std::string::npos, c.kitty) << testing::PrintToString(taken_back);
    EXPECT_EQ(program.modes().c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "raw mode not taken again";
    program.type("a");
    ASSERT_TRUE(program.wait_for("key 97"));
    program.type("q");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_TRUE(same_modes(program.modes(), shell)) << "the modes the shell set are not given back";
  }
}

}  // namespace
