// The programs a line runs: found without regard to case, their arguments
// as they are, their exit status, and a bad command.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "command_fixture.h"
#include "test_support.h"

#include "dos/command/interpreter.h"

namespace fs = std::filesystem;
using command_fixture::CommandTest;
using command_fixture::crlf_lines;
using command_fixture::local_time;

namespace {

// Gives command lines to the interpreter through run_line and checks the output, the error stream
// and the exit status that come back. Most lines run argv_echo, which prints each argument in
// brackets on a line of its own, or ends with a chosen status, or names its parent process.
TEST_F(CommandTest, ProgramsAreFoundWithoutRegardToCase) {
  for (const char* name : {"argv_echo", "ARGV_ECHO", "Argv_Echo", "argv_echo.exe"}) {
    const ChildResult outcome = run_line(std::string(name) + " hello");
    EXPECT_EQ(outcome.status, 0) << name;
    EXPECT_EQ(outcome.output, "[hello]\n") << name;
  }
}

TEST_F(CommandTest, SpecialCharactersAreNoMoreThanArguments) {
  // The line is split at blanks alone: quotes stay in the arguments, the backquoted words become
  // two, and the double blank before "end" yields no empty argument.
  const ChildResult outcome = run_line("argv_echo $HOME & (x) `touch pwned` 'q' \"d\" ; | %PATH% *.*  end");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "[$HOME]\n[&]\n[(x)]\n[`touch]\n[pwned`]\n['q']\n[\"d\"]\n[;]\n[|]\n[%PATH%]\n[*.*]\n[end]\n");
  // A shell would have run the backquoted command and left this file.
  EXPECT_FALSE(fs::exists(work / "pwned"));
}

TEST_F(CommandTest, ExitStatusIsTheProgramsOwn) {
  for (int code : {0, 3, 7, 42}) EXPECT_EQ(run_line("argv_echo -exit=" + std::to_string(code)).status, code);
  EXPECT_EQ(run_line("exit").status, 0);
  make_file("ANY.TXT", 1, local_time(2026, 1, 2, 3, 4));
  EXPECT_EQ(run_line("dir").status, 0);
  // A pattern that matches no file makes dir fail, though the folder holds one.
  EXPECT_NE(run_line("dir *.none").status, 0);
}

TEST_F(CommandTest, UnknownProgramIsABadCommand) {
  const ChildResult outcome = run_line("no_such_program_here a b");
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.errors.find("Bad command or file name"), std::string::npos);
  // /bin/true would give 0 if it ran, so any other status shows that a name with a slash is not
  // run as a path.
  const ChildResult with_slash = run_line("/bin/true");
  EXPECT_NE(with_slash.status, 0);
}

TEST_F(CommandTest, ALineWithOneProgramReplacesTheInterpreter) {
  // With exec the program's parent is the process that started the
  // interpreter: this test.
  const ChildResult outcome = run_line("argv_echo -ppid");
  EXPECT_EQ(outcome.status, 0);
  // Had the interpreter stayed and started a child, its own pid would stand here.
  EXPECT_EQ(outcome.output.substr(0, outcome.output.find('\n')), "ppid " + std::to_string(getpid()));
}

}  // namespace
