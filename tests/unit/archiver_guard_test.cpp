// The guard a host archiver runs under: the archiver takes its place, has
// its limits, streams and session, and goes with the adapter.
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
  const pid_t archiver = static_cast<pid_t>(std::stol(folder.read("pid")));
  // Gone, or left for whoever takes orphans to reap.
  const auto ended = [&] {
    const std::string stat = process_stat(archiver);
    return stat.empty() || stat_fields(stat).at(0) == "Z";
  };
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = ended();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the archiver outlived the adapter";
}

}  // namespace
