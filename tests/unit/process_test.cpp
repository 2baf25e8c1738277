// A host archiver's run: what the child finds when it starts (streams,
// session, signals, descriptors, folder, file-size limit), a run while the
// caller works and its timeout, and the search of PATH.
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

// Runs real system programs as child processes and judges the runner by what they report: their
// output, their status and the files they leave. Most runs go through run_archiver, which returns
// when the child is done; RunningProgram splits this into a start and a later wait. The PathSearch
// tests start nothing and look for programs in a small tree of folders. Tests that change signals
// or PATH alter this whole process and put them back before they check anything.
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
  // cat is started without a shell between, so /proc/self is the very process that run_archiver
  // started.
  const RunResult result = dos::run_archiver("/bin/cat", {"cat", "/proc/self/stat"}, {});
  ASSERT_EQ(result.status, 0);
  const std::vector<std::string> fields = stat_fields(result.output);
  // Counted after the command name, the fields are state, parent, process group and session. A
  // session leader has its own pid in the last two.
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
  // Blocked and ignored signals both survive an exec, so the child would inherit these unless the
  // runner resets them.
  pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
  const RunResult result = dos::run_archiver("/bin/grep", {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {});
  // Restored ahead of the first ASSERT, which leaves the test at once when it fails.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  std::signal(SIGPIPE, old_pipe);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("SigBlk:\t0000000000000000"), std::string::npos) << result.output;
  // Of the standard signals (the C library may keep its own real-time ones).
  const std::size_t at = result.output.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos) << result.output;
  // The label and its tab take 8 characters, and 16 hexadecimal digits follow. Signal n is bit n -
  // 1, so where SIGXFSZ is 25 the expected value is 0x1000000; the mask 0x7fffffff keeps signals 1
  // to 31.
  const unsigned long long ignored = std::stoull(result.output.substr(at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & 0x7fffffffull, 1ull << (SIGXFSZ - 1)) << result.output;
}

TEST(RunArchiver, NoDescriptorOfOursReachesTheChild) {
  // Had this one leaked into the child as 3, ls would open its folder as 4 and list a fifth
  // number.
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
  // The status of the script is that of echo, which is 0 even though head fails; head's own status
  // is in the text after "written=".
  const RunResult result = run_shell("pwd; head -c 5000 /dev/zero > big; echo written=$?", options);
  ASSERT_TRUE(result.started);
  // The write past the limit fails; the shell is not killed by SIGXFSZ.
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find(folder.path() + "\n"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("written=0"), std::string::npos) << result.output;
  // The limit counts bytes, and what fits below it is still written: 1000 of the 5000.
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
  // The lower bound shows that sleep was not cut off early, the upper one that its 30 seconds were
  // not waited out; the gap leaves room for a busy machine.
  EXPECT_GE(seconds, 0.9);
}

TEST(RunningProgram, OneNotWaitedForIsWaitedForWhenItGoes) {
  TempFolder folder;
  {
    RunOptions options;
    options.directory = folder.path();
    // Nothing calls wait, so the closing brace below has to do it. If the destructor returned at
    // once, the file would not be there yet, as the shell sleeps 0.3 seconds before writing it.
    dos::RunningProgram program("/bin/sh", {"sh", "-c", "sleep 0.3; echo done > mark"}, options);
  }
  // "done" and its newline.
  EXPECT_EQ(folder.read("mark").size(), 5u);
}

// The search of PATH

class PathSearch : public ::testing::Test {
 protected:
  // The folders differ in one respect each: upper/Prog in its capitals, plain/prog in having no
  // execute permission, and same/prog in being a second hard link to lower/prog.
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
    // "rel" goes in as the bare word, which makes it a relative entry; the others become full
    // paths in the test folder.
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
  // With NameCase::any the order of the folders decides, not the closer spelling: "prog" asked for
  // in same, upper finds same/prog. Once lower/prog is to be skipped, same/prog is passed over
  // too, since the file is compared and not its path, and the search goes on to upper/Prog.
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
  // Copied into a string because setenv may make the pointer from getenv invalid.
  const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", path_of({"other", "lower"}).c_str(), 1);
  const std::string skipping_other = dos::find_host_program("tool", folder.at("other"));
  const std::string found = dos::find_host_program("prog", folder.at("other"));
  ::setenv("PATH", saved.c_str(), 1);
  // The only "tool" lies in the folder skipped, so nothing is found.
  EXPECT_EQ(skipping_other, "");
  EXPECT_EQ(found, folder.at("lower/prog"));
}

}  // namespace
