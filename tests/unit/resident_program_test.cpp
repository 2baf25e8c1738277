// A resident program and its copies: what a copy finds is what a program
// spawn_program starts finds; the copy's end, its status and when it is
// reaped; the resident program's own end; the runners of the library with a
// resident program, on a terminal and sharing our streams.
#include "textrt/system/resident_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "test_support.h"

#include "textrt/terminal/children/pty.h"
#include "textrt/terminal/requests.h"
#include "textrt/system/spawn.h"

namespace {

namespace sys = textrt::system;
namespace terminal = textrt::terminal;

const std::string programs = TEXTRT_TEST_PROGRAMS;
const std::string resident_exec = programs + "/resident_exec";

// Waits (a few seconds at most) until done says so.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool process_gone(pid_t pid) { return process_stat(pid).empty(); }

bool process_is_zombie(pid_t pid) {
  const std::string stat = process_stat(pid);
  return !stat.empty() && stat.substr(stat.rfind(')') + 2, 1) == "Z";
}

// A program started with argv and settings (its standard output a pipe we
// read), and what it wrote and how it ended.
struct Ran {
  bool started = false;
  std::string output;
  int status = -1;  // as a shell gives it
};

using Start = std::function<sys::Spawned(const std::vector<std::string>&, const sys::SpawnSettings&)>;
using Wait = std::function<int(pid_t)>;

Ran run_with(const Start& start, const Wait& wait, const std::vector<std::string>& argv, sys::SpawnSettings settings) {
  Pipe out;
  settings.output = out.write_end();
  Ran ran;
  const sys::Spawned spawned = start(argv, settings);
  out.close_write_end();
  if (!spawned.started()) return ran;
  ran.started = true;
  std::string errors;
  test_support_detail::read_to_end(out.read_end(), ran.output, -1, errors);
  ran.status = wait(spawned.pid);
  return ran;
}

class Resident : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(resident.start(resident_exec)); }
  Ran copied(const std::vector<std::string>& argv, const sys::SpawnSettings& settings = {}) {
    return run_with([&](const auto& a, const auto& s) { return resident.start_copy(a, s); },
                    [&](pid_t) {
                      const int status = resident.wait_for_copy().shell_status();
                      resident.release_copy();
                      return status;
                    },
                    argv, settings);
  }
  static Ran spawned(const std::vector<std::string>& argv, const sys::SpawnSettings& settings = {}) {
    return run_with([](const auto& a, const auto& s) { return sys::spawn_program(a[0], a, s); },
                    [](pid_t pid) { return sys::wait_for_program(pid).shell_status(); }, argv, settings);
  }
  sys::ResidentProgram resident;
};

// The lines of a status file that say how signals stand, and the fields of
// a stat file that say who leads what (session, group, terminal's group),
// relative to the process itself.
std::string signal_lines(const std::string& status) {
  std::istringstream lines(status);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("SigBlk:") || line.starts_with("SigIgn:")) kept += line + "\n";
  }
  return kept;
}

TEST_F(Resident, ACopyFindsWhatASpawnedProgramFinds) {
  // Ours, which neither may see: SIGINT and SIGPIPE ignored, SIGTERM blocked,
  // a descriptor open without close-on-exec.
  const auto old_interrupt = std::signal(SIGINT, SIG_IGN);
  const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
  const int open_fd = ::open("/dev/null", O_RDONLY);
  TempFolder folder;
  folder.write("handed", "what was handed");
  const int handed = ::open(folder.at("handed").c_str(), O_RDONLY | O_CLOEXEC);
  const int high = ::fcntl(handed, F_DUPFD_CLOEXEC, 20);
  std::string variable = "TEXTRT_RESIDENT_TEST=given";
  char* environment[] = {variable.data(), nullptr};
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    sys::SpawnSettings settings;
  } cases[] = {
      {"signals", {"/bin/cat", "/proc/self/status"}, {}},
      {"SIGXFSZ ignored when asked", {"/bin/cat", "/proc/self/status"}, {.file_size_signal = sys::FileSizeSignal::ignored}},
      {"descriptors", {"/bin/ls", "/proc/self/fd"}, {}},
      {"handed descriptors", {"/bin/cat", "/proc/self/fd/3"}, {.handed = {high}}},
      {"environment", {"/usr/bin/env"}, {.environment = environment}},
      {"our environment", {"/bin/sh", "-c", "echo $TEXTRT_TEST_SEEN"}, {}},
      {"working folder", {"/bin/pwd"}, {.directory = folder.path().c_str()}},
      {"our working folder", {"/bin/pwd"}, {}},
      {"file-size limit", {"/bin/sh", "-c", "ulimit -f"}, {.file_size_limit = 5 * 512}},
      {"standard input /dev/null", {"/bin/readlink", "/proc/self/fd/0"}, {.input = sys::null_device}},
      {"arguments", {"/bin/echo", "one", "two  three", ""}, {}},
      {"exit status", {"/bin/sh", "-c", "exit 7"}, {}},
      {"ended by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, {}},
  };
  ::setenv("TEXTRT_TEST_SEEN", "seen", 1);
  for (const Case& c : cases) {
    const Ran copy = copied(c.argv, c.settings);
    const Ran spawn = spawned(c.argv, c.settings);
    ASSERT_TRUE(copy.started && spawn.started) << c.what;
    if (c.argv.size() > 1 && c.argv[1] == "/proc/self/status") {
      EXPECT_EQ(signal_lines(copy.output), signal_lines(spawn.output)) << c.what;
    } else {
      EXPECT_EQ(copy.output, spawn.output) << c.what;
    }
    EXPECT_EQ(copy.status, spawn.status) << c.what;
  }
  ::unsetenv("TEXTRT_TEST_SEEN");
  EXPECT_EQ(copied({"/bin/sh", "-c", "exit 7"}).status, 7);
  EXPECT_EQ(copied({"/bin/sh", "-c", "kill -TERM $$"}).status, 128 + SIGTERM);
  EXPECT_EQ(copied({"/bin/cat", "/proc/self/fd/3"}, {.handed = {high}}).output, "what was handed");
  ::close(high);
  ::close(handed);
  ::close(open_fd);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  std::signal(SIGPIPE, old_pipe);
  std::signal(SIGINT, old_interrupt);
}

TEST_F(Resident, ACopyLeadsASessionOfItsOwnWhenAsked) {
  // The fields after the name: state, parent, group, session.
  const std::string script = "read -r line < /proc/$$/stat; echo \"$$ ${line##*) }\"";
  for (const bool own : {false, true}) {
    const Ran copy = copied({"/bin/sh", "-c", script}, {.session = own ? sys::Session::own : sys::Session::ours});
    std::istringstream fields(copy.output);
    std::string pid, state, parent, group, session;
    fields >> pid >> state >> parent >> group >> session;
    EXPECT_EQ(session == pid, own) << copy.output;
    EXPECT_EQ(group == pid, own) << copy.output;
    if (!own) {
      EXPECT_EQ(std::stol(session), static_cast<long>(::getsid(0))) << copy.output;
    }
  }
}

TEST_F(Resident, CopiesComeOneAfterAnotherEachItsOwnProcess) {
  std::vector<std::string> pids;
  for (int i = 0; i < 20; ++i) {
    const Ran copy = copied({"/bin/sh", "-c", "echo $$; exit " + std::to_string(i)});
    ASSERT_TRUE(copy.started);
    EXPECT_EQ(copy.status, i);
    pids.push_back(copy.output);
  }
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(std::unique(pids.begin(), pids.end()), pids.end());
}

// Until it is released, the copy that ended is not reaped: its process id
// names no other process, so a signal passed on to it reaches nothing else.
TEST_F(Resident, ACopyIsReapedOnlyOnceReleased) {
  Pipe out;
  const sys::Spawned copy = resident.start_copy({"/bin/true"}, {.output = out.write_end()});
  ASSERT_TRUE(copy.started());
  EXPECT_EQ(resident.wait_for_copy().shell_status(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(process_is_zombie(copy.pid));
  resident.release_copy();
  EXPECT_TRUE(eventually([&] { return process_gone(copy.pid); }));
}

TEST_F(Resident, LookingOnlyTellsARunningCopyFromAnEndedOne) {
  const sys::Spawned copy = resident.start_copy({"/bin/sleep", "0.2"}, {});
  ASSERT_TRUE(copy.started());
  EXPECT_FALSE(resident.wait_for_copy(sys::Waiting::look_only).ended);
  EXPECT_TRUE(eventually([&] { return resident.wait_for_copy(sys::Waiting::look_only).ended; }));
  EXPECT_EQ(resident.wait_for_copy().shell_status(), 0);
  resident.release_copy();
}

TEST_F(Resident, AStartThatCannotBeSetUpIsRefusedWithItsError) {
  EXPECT_EQ(resident.start_copy({"/bin/true"}, {.directory = "/nonexistent/folder"}).error, ENOENT);
  EXPECT_EQ(resident.start_copy({"/bin/true"}, {.terminal = "/nonexistent/terminal"}).error, ENOENT);
  EXPECT_EQ(copied({"/bin/echo", "still serving"}).output, "still serving\n");
}

TEST_F(Resident, ItEndsWhenLetGo) {
  const Ran copy = copied({"/bin/sh", "-c", "echo $PPID"});
  const pid_t resident_pid = static_cast<pid_t>(std::stol(copy.output));
  resident.stop();
  EXPECT_FALSE(resident.running());
  EXPECT_TRUE(eventually([&] { return process_gone(resident_pid) || process_is_zombie(resident_pid); }));
  EXPECT_EQ(resident.start_copy({"/bin/true"}, {}).error, EPIPE);
}

// Killed or not, the caller takes its resident program with it.
TEST(ResidentProgram, ItEndsWithItsCaller) {
  TempFolder folder;
  const int status = exit_status_in_child([&] {
    sys::ResidentProgram resident;
    if (!resident.start(resident_exec)) return 1;
    Pipe out;
    if (!resident.start_copy({"/bin/sh", "-c", "echo $PPID > " + folder.at("resident")}, {}).started()) return 2;
    if (resident.wait_for_copy().shell_status() != 0) return 3;
    resident.release_copy();
    ::kill(::getpid(), SIGKILL);
    return 4;
  });
  EXPECT_EQ(status, -1);
  const pid_t resident_pid = static_cast<pid_t>(std::stol(folder.read("resident")));
  EXPECT_TRUE(eventually([&] { return process_gone(resident_pid) || process_is_zombie(resident_pid); }));
}

// A copy that runs is a started program: the resident program's end does
// not end it, and its end is then one that cannot be told.
TEST_F(Resident, ARunningCopyOutlivesTheResidentProgram) {
  TempFolder folder;
  const Ran parent = copied({"/bin/sh", "-c", "echo $PPID"});
  const pid_t resident_pid = static_cast<pid_t>(std::stol(parent.output));
  const sys::Spawned copy = resident.start_copy({"/bin/sh", "-c", "sleep 0.3; echo done > " + folder.at("late")}, {});
  ASSERT_TRUE(copy.started());
  ::kill(resident_pid, SIGKILL);
  EXPECT_EQ(resident.wait_for_copy().shell_status(), 1);
  EXPECT_FALSE(resident.running());
  EXPECT_TRUE(eventually([&] { return folder.exists("late"); }));
}

// The process that started a resident program, forked, leaves it to the
// original: the copy of the process starts programs its own way.
TEST_F(Resident, AForkOfTheCallerDoesNotUseIt) {
  const int status = exit_status_in_child([&] { return resident.running() ? 1 : 0; });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(resident.running());
  EXPECT_EQ(copied({"/bin/echo", "ours"}).output, "ours\n");
}

// The library's runners with a resident program: a copy on a terminal of its
// own, whose break keys interrupt it, and a copy sharing our streams.
TEST_F(Resident, TheRunnersStartCopies) {
  struct Case {
    const char* typed;
    bool interrupted;
  } cases[] = {{"hello\r", false}, {"\x03hello\r", true}};
  for (const Case& c : cases) {
    terminal::requests().break_request.store(false);
    Pipe in(c.typed);
    std::string output;
    const auto result = terminal::run_child_on_pty({programs + "/files_pty_probe"}, 25, 80, in.read_end(),
                                                   [&](std::string_view bytes) { output += bytes; },
                                                   {.resident = &resident});
    EXPECT_EQ(result, terminal::StartResult::started);
    // Interrupted, it may end before it says what it found.
    if (!c.interrupted) {
      EXPECT_NE(output.find("rows=25 cols=80 tty=1 ctty=1"), std::string::npos) << output;
    }
    EXPECT_EQ(output.find("got=hello") == std::string::npos, c.interrupted) << output;
    EXPECT_EQ(terminal::requests().break_request.load(), c.interrupted);
  }
  terminal::requests().break_request.store(false);
  int status = -1;
  EXPECT_EQ(terminal::run_child({"/bin/sh", "-c", "exit 5"}, {.resident = &resident}, &status),
            terminal::StartResult::started);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(terminal::run_child({"/nonexistent/program"}, {.resident = &resident}, &status),
            terminal::StartResult::started);
  EXPECT_EQ(status, 127) << "a copy that cannot become the program ends as it says";
}

// A resident program that has gone (killed from outside) is let go by the
// runners: the program is started as any other, with its status.
TEST_F(Resident, TheRunnersStartAProgramAsAnyOtherOnceItHasGone) {
  const Ran parent = copied({"/bin/sh", "-c", "echo $PPID"});
  const pid_t resident_pid = static_cast<pid_t>(std::stol(parent.output));
  ASSERT_EQ(::kill(resident_pid, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return process_gone(resident_pid) || process_is_zombie(resident_pid); }));
  int status = -1;
  EXPECT_EQ(terminal::run_child({"/bin/sh", "-c", "exit 6"}, {.resident = &resident}, &status),
            terminal::StartResult::started);
  EXPECT_EQ(status, 6);
  EXPECT_FALSE(resident.running());
}

TEST(ResidentProgram, WithoutItsArgumentTheProgramRunsAsItself) {
  const ChildResult run = run_captured({resident_exec});
  EXPECT_EQ(run.output, "not resident\n");
  EXPECT_EQ(run.status, 3);
}

}  // namespace
