// The interpreter's command line split into words and redirections.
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

// Checks dos::parse_command_line on its own, without starting the interpreter. A table pairs each
// line with the words and redirections it must give, and one loop compares them in order, so a
// case is added as a row. A second test holds lines whose redirection lacks a name and asks only
// that the error be set.
struct SplitCase {
  std::string line;
  std::vector<std::string> words;
  std::vector<std::pair<dos::Redirection::Kind, std::string>> redirections;
};

TEST(ParseCommandLine, SplitsWordsAndRedirections) {
  using K = dos::Redirection::Kind;
  // Operators need no spaces round them, so "prog>out<in" gives one word and two redirections. A
  // word after a redirection's name still counts: "prog a >> log b" keeps b.
  const std::vector<SplitCase> cases = {
      {"dir *.* > dm~tmp", {"dir", "*.*"}, {{K::output, "dm~tmp"}}},
      {"pkunzip ABC      file_id.diz desc.sdi", {"pkunzip", "ABC", "file_id.diz", "desc.sdi"}, {}},
      {"  lha\te   X  ", {"lha", "e", "X"}, {}},
      {"prog>out<in", {"prog"}, {{K::output, "out"}, {K::input, "in"}}},
      {"prog a >> log b", {"prog", "a", "b"}, {{K::append, "log"}}},
      {"echo $HOME & (x) `ls` 'q' \"d\" ; | %P%", {"echo", "$HOME", "&", "(x)", "`ls`", "'q'", "\"d\"", ";", "|", "%P%"}, {}},
      {"", {}, {}},
  };
  for (const SplitCase& c : cases) {
    const dos::CommandLine parsed = dos::parse_command_line(c.line);
    EXPECT_TRUE(parsed.error.empty()) << c.line;
    EXPECT_EQ(parsed.words, c.words) << c.line;
    // Stops the test on a different count, since the loop below indexes both lists.
    ASSERT_EQ(parsed.redirections.size(), c.redirections.size()) << c.line;
    for (std::size_t i = 0; i < c.redirections.size(); ++i) {
      EXPECT_EQ(parsed.redirections[i].kind, c.redirections[i].first) << c.line;
      EXPECT_EQ(parsed.redirections[i].name, c.redirections[i].second) << c.line;
    }
  }
}

TEST(ParseCommandLine, RedirectionWithoutNameIsAnError) {
  for (const char* line : {"dir >", "dir > ", "prog <", "prog >>  "})
    EXPECT_FALSE(dos::parse_command_line(line).error.empty()) << line;
}

}  // namespace
