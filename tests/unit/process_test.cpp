// Starting the host archivers: what a child finds when it starts (streams,
// session, signals, descriptors, folder, file-size limit) and the waits.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/process.h"
#include "files_temp_folder.h"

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

}  // namespace
