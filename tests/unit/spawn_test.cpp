// Every starter of programs (the host archivers' runs, the library's runners,
// the interpreter's prompt): the same signals and descriptors; and the one
// wait, which says how a program ended.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "test_support.h"

#include "dos/command/interpreter.h"
#include "dos/running/process.h"
#include "textrt/terminal/children/pty.h"
#include "textrt/system/spawn.h"

#include "process_fixture.h"

using namespace process_fixture;
using dos::RunOptions;
using dos::RunResult;

namespace {

// Every starter, one policy

// What a started program wrote, by one of the ways programs are started.
using Starter = std::function<std::string(const std::vector<std::string>& argv)>;

// Runs start with our standard output going to a file, and gives what the
// file got: for the starters whose programs share our streams.
std::string with_output_captured(const std::function<void()>& start) {
  TempFolder folder;
  std::fflush(stdout);
  const int saved = ::dup(1);  // without close-on-exec: it must not reach the program either
  const int file = ::open(folder.at("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (saved < 0 || file < 0) return "(cannot capture)";
  ::dup2(file, 1);
  ::close(file);
  start();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  return folder.read("out");
}

std::string start_archiver(const std::vector<std::string>& argv) {
  return dos::run_archiver(argv[0], argv, {}).output;
}

std::string start_on_pty(const std::vector<std::string>& argv) {
  std::string output;
  const auto started = textrt::terminal::run_child_on_pty(argv, 25, 80, -1, [&](std::string_view bytes) { output += bytes; });
  return started == textrt::terminal::StartResult::started ? output : "(not started)";
}

std::string start_sharing_streams(const std::vector<std::string>& argv) {
  auto started = textrt::terminal::StartResult::cannot_start;
  const std::string output = with_output_captured([&] { started = textrt::terminal::run_child(argv); });
  return started == textrt::terminal::StartResult::started ? output : "(not started)";
}

// The interpreter's prompt finds the program by its name on PATH.
std::string start_from_prompt(const std::vector<std::string>& argv) {
  std::string line = argv[0].substr(argv[0].rfind('/') + 1);
  for (std::size_t i = 1; i < argv.size(); ++i) line += " " + argv[i];
  return with_output_captured([&] { dos::run_line(line, dos::Start::child); });
}

struct StarterCase {
  const char* name;
  Starter start;
  unsigned long long ignored;  // the standard signals the program finds ignored
};

const StarterCase starters[] = {
    {"archiver", start_archiver, 1ull << (SIGXFSZ - 1)},
    {"pty runner", start_on_pty, 0},
    {"runner sharing our streams", start_sharing_streams, 0},
    {"interpreter's prompt", start_from_prompt, 0},
};

// The numbers in a text, in order: ls on a terminal writes them in columns.
std::vector<int> numbers_in(const std::string& text) {
  std::vector<int> numbers;
  std::istringstream words(text);
  for (std::string word; words >> word;) numbers.push_back(std::stoi(word));
  return numbers;
}

TEST(EveryStarter, SignalsStartAsDefaultWithNoneBlocked) {
  // Ours: SIGPIPE, SIGINT and SIGQUIT ignored (as the prompt and the run
  // have them), SIGTERM blocked; no program may see them so.
  const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  const auto old_interrupt = std::signal(SIGINT, SIG_IGN);
  const auto old_quit = std::signal(SIGQUIT, SIG_IGN);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
  for (const StarterCase& starter : starters) {
    const std::string output = starter.start({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"});
    EXPECT_NE(output.find("SigBlk:\t0000000000000000"), std::string::npos) << starter.name << ": " << output;
    const std::size_t at = output.find("SigIgn:\t");
    ASSERT_NE(at, std::string::npos) << starter.name << ": " << output;
    // Of the standard signals (the C library may keep its own real-time ones).
    const unsigned long long ignored = std::stoull(output.substr(at + 8, 16), nullptr, 16);
    EXPECT_EQ(ignored & 0x7fffffffull, starter.ignored) << starter.name << ": " << output;
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  std::signal(SIGQUIT, old_quit);
  std::signal(SIGINT, old_interrupt);
  std::signal(SIGPIPE, old_pipe);
}

TEST(EveryStarter, NoDescriptorOfOursBeyondTheStreamsReachesTheProgram) {
  const int open_fd = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  ASSERT_GE(open_fd, 3);
  for (const StarterCase& starter : starters) {
    // 0, 1, 2 and the folder ls reads.
    EXPECT_EQ(numbers_in(starter.start({"/bin/ls", "/proc/self/fd"})), (std::vector<int>{0, 1, 2, 3})) << starter.name;
  }
  ::close(open_fd);
}

// The one wait for a program started: how it ended, a look that does not
// block, a wait that leaves it to be reaped, and a process that is no child.
TEST(WaitForProgram, SaysHowTheProgramEnded) {
  namespace sys = textrt::system;
  struct Row {
    std::vector<std::string> argv;
    int kill_with;  // a signal sent once it runs, or 0
    int exit_status;
    int signal;
    int shell_status;
  };
  const Row rows[] = {
      {{"/bin/true"}, 0, 0, 0, 0},
      {{"/bin/false"}, 0, 1, 0, 1},
      {{"/bin/sleep", "10"}, SIGKILL, -1, SIGKILL, 128 + SIGKILL},
      {{"/bin/sleep", "10"}, SIGTERM, -1, SIGTERM, 128 + SIGTERM},
  };
  for (const Row& row : rows) {
    const sys::Spawned child = sys::spawn_program(row.argv[0], row.argv, {.input = sys::null_device});
    ASSERT_TRUE(child.started()) << row.argv[0];
    if (row.kill_with != 0) {
      EXPECT_FALSE(sys::wait_for_program(child.pid, sys::Waiting::look_only).ended);
      ::kill(child.pid, row.kill_with);
    }
    const sys::ProgramEnd left = sys::wait_for_program(child.pid, sys::Waiting::until_it_ends, sys::Reaping::leave_it);
    EXPECT_TRUE(left.ended);
    // Left to be reaped: still there for the wait that reaps it.
    const sys::ProgramEnd end = sys::wait_for_program(child.pid);
    EXPECT_TRUE(end.ended) << row.argv[0];
    EXPECT_EQ(end.exit_status, row.exit_status) << row.argv[0];
    EXPECT_EQ(end.signal, row.signal) << row.argv[0];
    EXPECT_EQ(end.shell_status(), row.shell_status) << row.argv[0];
    EXPECT_EQ(left.exit_status, end.exit_status);
    // Reaped: nothing more to wait for.
    const sys::ProgramEnd again = sys::wait_for_program(child.pid, sys::Waiting::look_only);
    EXPECT_TRUE(again.ended);
    EXPECT_EQ(again.shell_status(), 1);
  }
}

}  // namespace
