// A run on a pseudo-terminal and the signals: the terminal given back on a
// fatal signal and before the process ends, SIGTERM as a break, the break
// keys and the key wait, a pause, and stop and continue.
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

#include "terminal_fixture.h"

using namespace terminal_fixture;

namespace {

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
