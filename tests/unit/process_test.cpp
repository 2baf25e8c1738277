// Starting programs. The host archivers: what a child finds when it starts
// (streams, session, signals, descriptors, folder, file-size limit) and the
// waits. Every other starter (the library's runners, the interpreter's
// prompt): the same signals and descriptors. The search of PATH.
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

namespace {

using dos::RunOptions;
using dos::RunResult;

RunResult run_shell(const std::string& script, const RunOptions& options = {}) {
  return dos::run_archiver("/bin/sh", {"sh", "-c", script}, options);
}

// The fields of /proc/PID/stat after the command name.
std::vector<std::string> stat_fields(const std::string& text) {
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

TEST(RunArchiver, CapturesBothStreamsAndTheStatusWithNothingToRead) {
  const RunResult result = run_shell("echo out; echo err >&2; if read line; then echo read; else echo eof; fi; exit 3");
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.output, "out\nerr\neof\n");
  EXPECT_FALSE(result.timed_out);
}

TEST(RunArchiver, AProgramThatCannotBeStartedIsSaidSo) {
  const RunResult result = dos::run_archiver("/nonexistent/archiver", {"archiver"}, {});
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.status, -1);
}

TEST(RunArchiver, TheChildLeadsASessionOfItsOwn) {
  const RunResult result = dos::run_archiver("/bin/cat", {"cat", "/proc/self/stat"}, {});
  ASSERT_EQ(result.status, 0);
  const std::vector<std::string> fields = stat_fields(result.output);
  ASSERT_GE(fields.size(), 4u);
  const std::string pid = result.output.substr(0, result.output.find(' '));
  EXPECT_EQ(fields[2], pid) << "process group";
  EXPECT_EQ(fields[3], pid) << "session";
}

TEST(RunArchiver, SignalsStartAsDefaultExceptTheFileSizeSignal) {
  // Ours: SIGPIPE ignored, SIGTERM blocked; the child must see neither.
  const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
  const RunResult result = dos::run_archiver("/bin/grep", {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {});
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  std::signal(SIGPIPE, old_pipe);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("SigBlk:\t0000000000000000"), std::string::npos) << result.output;
  // Of the standard signals (the C library may keep its own real-time ones).
  const std::size_t at = result.output.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos) << result.output;
  const unsigned long long ignored = std::stoull(result.output.substr(at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & 0x7fffffffull, 1ull << (SIGXFSZ - 1)) << result.output;
}

TEST(RunArchiver, NoDescriptorOfOursReachesTheChild) {
  const int open_fd = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  ASSERT_GE(open_fd, 3);
  const RunResult result = dos::run_archiver("/bin/ls", {"ls", "/proc/self/fd"}, {});
  ::close(open_fd);
  ASSERT_EQ(result.status, 0);
  // 0, 1, 2 and the folder ls reads.
  EXPECT_EQ(result.output, "0\n1\n2\n3\n");
}

TEST(RunArchiver, RunsInTheFolderGivenUnderTheFileSizeLimitGiven) {
  TempFolder folder;
  struct rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  RunOptions options;
  options.directory = folder.path();
  options.file_size_limit = 1000;
  const RunResult result = run_shell("pwd; head -c 5000 /dev/zero > big; echo written=$?", options);
  ASSERT_TRUE(result.started);
  // The write past the limit fails; the shell is not killed by SIGXFSZ.
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find(folder.path() + "\n"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("written=0"), std::string::npos) << result.output;
  EXPECT_EQ(folder.read("big").size(), 1000u);
  // Our own limit is what it was.
  struct rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  EXPECT_EQ(after.rlim_max, before.rlim_max);
}

TEST(RunningProgram, RunsWhileTheCallerWorksAndTheTimeoutCountsFromTheStart) {
  RunOptions options;
  options.timeout_seconds = 1;
  const auto start = std::chrono::steady_clock::now();
  dos::RunningProgram program("/bin/sleep", {"sleep", "30"}, options);
  program.move_off_this_processor();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const RunResult& result = program.wait();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.status, -1);
  EXPECT_LT(seconds, 5.0);
  EXPECT_GE(seconds, 0.9);
}

TEST(RunningProgram, OneNotWaitedForIsWaitedForWhenItGoes) {
  TempFolder folder;
  {
    RunOptions options;
    options.directory = folder.path();
    dos::RunningProgram program("/bin/sh", {"sh", "-c", "sleep 0.3; echo done > mark"}, options);
  }
  EXPECT_EQ(folder.read("mark").size(), 5u);
}

// ---------------------------------------------------------------------------
// The archiver's guard

RunOptions guarded(int cpu_seconds = 0) {
  RunOptions options;
  options.guard = {.program = TEXTRT_TEST_PROGRAMS "/guard_host", .cpu_seconds = cpu_seconds};
  return options;
}

TEST(Guard, TheArchiverTakesItsPlace) {
  // Its end is the archiver's own; it cannot start one that is not there.
  struct Case {
    const char* script;
    int status;  // -1: a signal ended it
  };
  const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", -1}};
  for (const Case& c : cases) {
    const RunResult result = run_shell(c.script, guarded());
    EXPECT_TRUE(result.started) << c.script;
    EXPECT_EQ(result.status, c.status) << c.script;
  }
  EXPECT_EQ(dos::run_archiver("/nonexistent/archiver", {"archiver"}, guarded()).status, 127);
}

TEST(Guard, TheArchiverHasItsLimitsStreamsAndSession) {
  TempFolder folder;
  RunOptions options = guarded(7);
  options.directory = folder.path();
  options.file_size_limit = 1000;
  const RunResult result = run_shell(
      "ulimit -t; ulimit -H -t; ulimit -f; pwd; ls /proc/self/fd; read x || echo no input;"
      " echo $$; ps -o pgid=,sid=,ppid= -p $$ | tr -s ' ' '\\n'", options);
  ASSERT_EQ(result.status, 0) << result.output;
  std::istringstream lines(result.output);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) got.push_back(line);
  // ulimit -f counts blocks of 512 bytes.
  ASSERT_GE(got.size(), 13u) << result.output;
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4), (std::vector<std::string>{"7", "8", "1", folder.path()}));
  EXPECT_EQ(std::vector<std::string>(got.begin() + 4, got.begin() + 9), (std::vector<std::string>{"0", "1", "2", "3", "no input"}));
  // It leads a session and a group of its own, and is our child.
  EXPECT_EQ(std::stoi(got[10]), std::stoi(got[9])) << result.output;
  EXPECT_EQ(std::stoi(got[11]), std::stoi(got[9])) << result.output;
  EXPECT_EQ(std::stoi(got[12]), getpid()) << result.output;
}

TEST(Guard, TheArchiverGoesWithTheAdapter) {
  // The adapter, a copy of this process, ends at once without a word, as a
  // killed one does: the archiver goes with it.
  TempFolder folder;
  const int status = exit_status_in_child([&] {
    dos::RunningProgram program("/bin/sh", {"sh", "-c", "echo $$ > pid.tmp; mv pid.tmp pid; exec sleep 600"},
                                guarded());
    for (int i = 0; i < 1000 && !folder.exists("pid"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::_exit(folder.exists("pid") ? 0 : 1);
    return 1;
  });
  ASSERT_EQ(status, 0);
  const std::string stat_file = "/proc/" + folder.read("pid") + "/stat";
  // Gone, or left for whoever takes orphans to reap.
  const auto ended = [&] {
    const std::string stat = read_file(stat_file);
    return stat.empty() || stat_fields(stat).at(0) == "Z";
  };
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = ended();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the archiver outlived the adapter";
}

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// The search of PATH

class PathSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"upper", "lower", "plain", "rel", "same", "other"}) folder.make_folder(name);
    for (const char* name : {"upper/Prog", "lower/prog", "plain/prog", "rel/prog", "other/tool"}) {
      folder.write(name, "#!/bin/sh\n");
      ::chmod(folder.at(name).c_str(), std::string(name) == "plain/prog" ? 0644 : 0755);
    }
    // The same file as lower/prog.
    ASSERT_EQ(::link(folder.at("lower/prog").c_str(), folder.at("same/prog").c_str()), 0);
  }
  // A PATH of the folders given, in order.
  std::string path_of(const std::vector<std::string>& names) const {
    std::string path;
    for (const std::string& name : names) path += (path.empty() ? "" : ":") + (name == "rel" ? name : folder.at(name));
    return path;
  }
  TempFolder folder;
};

TEST_F(PathSearch, FindsTheFirstExecutableFileOfTheNameInPathOrder) {
  using textrt::system::NameCase;
  struct Case {
    std::vector<std::string> folders;
    const char* name;
    NameCase name_case;
    const char* skip_folder;  // relative to the test folder; "" for none
    const char* skip_file;
    const char* found;  // relative to the test folder; "" for nothing
  };
  const Case cases[] = {
      {{"upper", "lower"}, "prog", NameCase::exact, "", "", "lower/prog"},
      {{"plain", "lower"}, "prog", NameCase::exact, "", "", "lower/prog"},  // not executable: passed over
      {{"upper", "lower"}, "PROG", NameCase::exact, "", "", ""},
      {{"upper", "lower"}, "PROG", NameCase::any, "", "", "upper/Prog"},
      {{"lower", "upper"}, "PROG", NameCase::any, "", "", "lower/prog"},
      {{"upper", "lower"}, "prog", NameCase::any, "upper", "", "lower/prog"},
      {{"rel", "other"}, "prog", NameCase::exact, "", "", ""},  // a relative folder is not searched
      {{"same", "upper"}, "prog", NameCase::any, "", "", "same/prog"},
      {{"same", "upper"}, "prog", NameCase::any, "", "lower/prog", "upper/Prog"},  // the same file, in another folder
      {{}, "prog", NameCase::any, "", "", ""},
  };
  for (const Case& c : cases) {
    const textrt::system::ProgramSearch search{
        .names = {c.name},
        .name_case = c.name_case,
        .skip_folder = *c.skip_folder ? folder.at(c.skip_folder) : "",
        .skip_file = *c.skip_file ? folder.at(c.skip_file) : "",
    };
    const std::string expected = *c.found ? folder.at(c.found) : "";
    EXPECT_EQ(textrt::system::find_on_path(path_of(c.folders), search), expected)
        << path_of(c.folders) << " " << c.name;
  }
}

TEST_F(PathSearch, AHostArchiverIsFoundOutsideTheFolderSkipped) {
  const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", path_of({"other", "lower"}).c_str(), 1);
  const std::string skipping_other = dos::find_host_program("tool", folder.at("other"));
  const std::string found = dos::find_host_program("prog", folder.at("other"));
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(skipping_other, "");
  EXPECT_EQ(found, folder.at("lower/prog"));
}

}  // namespace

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
