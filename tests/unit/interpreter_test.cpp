// The interpreter: exit, its status, a line's tail, and its prompt.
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

// Blanks before the word are skipped and case is ignored, but the word must be the line's first
// and must end there: "exits" and "dir exit" are both no exit, while "Exit now" is one.
TEST(IsExit, KnowsExitInAnyCase) {
  EXPECT_TRUE(dos::is_exit("exit"));
  EXPECT_TRUE(dos::is_exit("  EXIT "));
  EXPECT_TRUE(dos::is_exit("Exit now"));
  EXPECT_FALSE(dos::is_exit("exits"));
  EXPECT_FALSE(dos::is_exit("dir exit"));
}

// The status is read as decimal digits and capped at 255, so 256 and a number of fourteen nines
// both give 255 and "0007" gives 7. A tail that doesn't start with a digit gives 0, and words
// after the number are ignored.
TEST_F(CommandTest, ExitEndsWithTheStatusItIsGiven) {
  // line: the status it ends with
  const std::vector<std::pair<std::string, int>> cases = {
      {"exit", 0},       {"exit 3", 3},    {"EXIT 42", 42},  {"exit 0", 0},     {"exit 255", 255},
      {"exit 256", 255}, {"exit 0007", 7}, {"exit now", 0},  {"exit -1", 0},    {"exit 99999999999999", 255},
      {"  exit   9 ", 9}, {"exit 12 more", 12},
  };
  for (const auto& [line, status] : cases) {
    // Running the line and parsing it alone must agree.
    EXPECT_EQ(run_line(line).status, status) << line;
    EXPECT_EQ(dos::exit_status(line), status) << line;
  }
}

TEST_F(CommandTest, InteractiveExitEndsWithItsStatus) {
  EXPECT_EQ(run({}, "argv_echo one\nexit 3\nargv_echo never\n").status, 3);
  EXPECT_EQ(run({}, "exit\n").status, 0);
}

TEST_F(CommandTest, CommandLineTailMayBeSplitOrJoined) {
  EXPECT_EQ(run({"/C", "argv_echo", "a", "b"}).output, "[a]\n[b]\n");
  EXPECT_EQ(run({"/cargv_echo a"}).output, "[a]\n");
}

TEST_F(CommandTest, InteractivePromptRunsLinesUntilExit) {
  // The input mixes CRLF and LF line ends; both must end a line.
  const ChildResult outcome = run({}, "argv_echo one > a.txt\r\ndir *.txt > b.txt\nargv_echo two\nexit\nargv_echo never\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output.substr(0, 4), "C:\\>");
  EXPECT_NE(outcome.output.find("[two]"), std::string::npos);
  EXPECT_EQ(outcome.output.find("[never]"), std::string::npos);
  // The file typed as a.txt is found under its upper-case name.
  EXPECT_EQ(read_file(work / "A.TXT"), "[one]\n");
  // The listing pads the name to eight columns and adds a space before the extension.
  EXPECT_NE(read_file(work / "B.TXT").find("A        TXT"), std::string::npos);
}

TEST_F(CommandTest, InteractiveEndsAtEndOfInput) {
  // Neither a newline nor an exit ends this input, yet the line still runs.
  const ChildResult outcome = run({}, "argv_echo last");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.output.find("[last]"), std::string::npos);
}

}  // namespace
