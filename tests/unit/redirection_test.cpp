// The interpreter's redirections: < reads a file, > and >> write one as the
// library writes, never through a link or a hostile name, and a listing cut
// short is taken back.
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

TEST_F(CommandTest, OutputRedirectionCreatesOrReplaces) {
  EXPECT_EQ(run_line("argv_echo first > out.txt").status, 0);
  ASSERT_TRUE(fs::exists(work / "OUT.TXT"));
  EXPECT_EQ(read_file(work / "OUT.TXT"), "[first]\n");
  EXPECT_EQ(run_line("argv_echo second > OUT.txt").status, 0);
  EXPECT_EQ(read_file(work / "OUT.TXT"), "[second]\n");
  EXPECT_EQ(run_line("argv_echo third >> out.TXT").status, 0);
  EXPECT_EQ(read_file(work / "OUT.TXT"), "[second]\n[third]\n");
  EXPECT_EQ(run_line(">>new.log argv_echo fourth").status, 0);
  EXPECT_EQ(read_file(work / "NEW.LOG"), "[fourth]\n");
}

TEST_F(CommandTest, RedirectionFindsAnExistingFileWithoutRegardToCase) {
  write_file(work / "log.txt", "old\n");
  EXPECT_EQ(run_line("argv_echo new > LOG.TXT").status, 0);
  EXPECT_EQ(read_file(work / "log.txt"), "[new]\n");
  EXPECT_FALSE(fs::exists(work / "LOG.TXT"));
}

TEST_F(CommandTest, InputRedirectionFeedsTheProgram) {
  write_file(work / "input.txt", "line one\nline two\n");
  const ChildResult outcome = run_line("argv_echo -stdin < INPUT.TXT");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "[-stdin]\nline one\nline two\n");
  const ChildResult both = run_line("argv_echo -stdin <input.txt >copy");
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(read_file(work / "COPY"), "[-stdin]\nline one\nline two\n");
}

TEST_F(CommandTest, RedirectionFailuresRunNothing) {
  const ChildResult missing = run_line("argv_echo -stdin < nothere.txt");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.errors.find("File not found"), std::string::npos);
  EXPECT_EQ(missing.output, "");
  fs::create_directory(work / "ADIR");
  const ChildResult directory = run_line("argv_echo x > adir");
  EXPECT_NE(directory.status, 0);
  EXPECT_EQ(directory.output, "");
  const ChildResult wildcard = run_line("argv_echo x > *.txt");
  EXPECT_NE(wildcard.status, 0);
  EXPECT_FALSE(fs::exists(work / "*.TXT"));
}

TEST_F(CommandTest, OutputRedirectionDoesNotWriteThroughALink) {
  write_file(outside / "target", "keep\n");
  fs::create_symlink(outside / "target", work / "LINK.TXT");
  const ChildResult outcome = run_line("argv_echo x > link.txt");
  EXPECT_NE(outcome.status, 0);
  EXPECT_EQ(read_file(outside / "target"), "keep\n");
}

// `>` and `>>` write as the library does: never into an existing hidden
// file, through a link, into a file of more than one hard link or a device,
// nor outside the drive through a linked folder. Each row plants one such
// name where the listing would go.
TEST_F(CommandTest, RedirectedOutputNeverGoesThroughAHostileName) {
  enum class Plant { hidden_small, hidden_capitals, link_out, link_in, dangling, hard_link, device, folder_out,
                     folder_in };
  struct Row {
    const char* what;
    Plant plant;
    const char* target;   // the redirection's name
    const char* message;  // on standard error, or nullptr when the line runs
  };
  const Row table[] = {
      {"a hidden file in small letters", Plant::hidden_small, "dm~tmp", "Access denied"},
      {"a hidden file in capitals", Plant::hidden_capitals, "dm~tmp", "Access denied"},
      {"a link to a file outside", Plant::link_out, "dm~tmp", "Access denied"},
      {"a link to a file inside", Plant::link_in, "dm~tmp", "Access denied"},
      {"a dangling link", Plant::dangling, "dm~tmp", "Access denied"},
      {"a second hard link of a file outside", Plant::hard_link, "dm~tmp", "Access denied"},
      {"a device", Plant::device, "dm~tmp", "Access denied"},
      {"a folder linked outside", Plant::folder_out, "link\\dm~tmp", "Path not found"},
      {"a folder linked inside", Plant::folder_in, "link\\dm~tmp", nullptr},
  };
  for (const char* redirection : {" > ", " >> "}) {
    for (const Row& row : table) {
      const std::string label = std::string(row.what) + redirection;
      for (const auto& entry : fs::directory_iterator(work)) fs::remove_all(entry.path());
      for (const auto& entry : fs::directory_iterator(outside)) fs::remove_all(entry.path());
      write_file(outside / "TARGET", "outside\n");
      write_file(work / "KEPT.TXT", "kept\n");
      fs::create_directory(work / "SUB");
      const std::string planted = (work / "DM~TMP").string();
      switch (row.plant) {
        case Plant::hidden_small: write_file(work / ".dm~tmp", "kept\n"); break;
        case Plant::hidden_capitals: write_file(work / ".DM~TMP", "kept\n"); break;
        case Plant::link_out: fs::create_symlink(outside / "TARGET", planted); break;
        case Plant::link_in: fs::create_symlink("KEPT.TXT", planted); break;
        case Plant::dangling: fs::create_symlink("NOT-THERE", planted); break;
        case Plant::hard_link: fs::create_hard_link(outside / "TARGET", planted); break;
        case Plant::device:
          // A device of its own where devices can be made, a fifo otherwise.
          if (::mknod(planted.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
          }
          break;
        case Plant::folder_out: fs::create_directory_symlink(outside, work / "LINK"); break;
        case Plant::folder_in: fs::create_directory_symlink("SUB", work / "LINK"); break;
      }
      const ChildResult outcome = run_line(std::string("argv_echo listing") + redirection + row.target);
      if (row.message == nullptr) {
        EXPECT_EQ(outcome.status, 0) << label;
        EXPECT_EQ(read_file(work / "SUB" / "DM~TMP"), "[listing]\n") << label;
      } else {
        EXPECT_NE(outcome.status, 0) << label;
        EXPECT_NE(outcome.errors.find(row.message), std::string::npos) << label << ": " << outcome.errors;
        EXPECT_EQ(outcome.output, "") << label << ": the program ran";
      }
      EXPECT_EQ(read_file(outside / "TARGET"), "outside\n") << label;
      EXPECT_FALSE(fs::exists(outside / "DM~TMP")) << label;
      EXPECT_EQ(read_file(work / "KEPT.TXT"), "kept\n") << label;
      for (const char* hidden : {".dm~tmp", ".DM~TMP"})
        if (fs::exists(work / hidden)) {
          EXPECT_EQ(read_file(work / hidden), "kept\n") << label;
        }
    }
  }
}

TEST_F(CommandTest, AListingCutShortIsTakenBack) {
  // Under a file-size limit the listing cannot be written whole: a file the
  // line made or replaced is removed, and one it appended to gets back what
  // it held, so that no short listing looks like a true one.
  for (int i = 0; i < 100; ++i) make_file("A" + std::to_string(1000 + i) + ".ZIP", 1, local_time(2026, 1, 2, 3, 4));
  struct Case {
    const char* line;
    const char* before;  // what OUT.TXT holds before the line; nullptr: no such file
    const char* after;   // and afterwards; nullptr: no such file
  };
  const Case cases[] = {
      {"dir > out.txt", nullptr, nullptr},
      {"dir > out.txt", "an older file\r\n", nullptr},
      {"dir >> out.txt", "kept as it was\r\n", "kept as it was\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove(work / "OUT.TXT");
    if (c.before != nullptr) write_file(work / "OUT.TXT", c.before);
    // The limit is the listing's own: set in a copy of this process, which
    // the interpreter inherits.
    const int status = exit_status_in_child([&] {
      if (!set_limit(RLIMIT_FSIZE, 2000)) return 100;
      const ChildResult outcome = run_line(c.line);
      write_file(outside / "errors", outcome.errors);
      return outcome.status;
    });
    EXPECT_EQ(status, 1) << c.line;
    EXPECT_NE(read_file(outside / "errors").find("Insufficient disk space"), std::string::npos) << c.line;
    if (c.after == nullptr) {
      EXPECT_FALSE(fs::exists(work / "OUT.TXT")) << c.line;
    } else {
      EXPECT_EQ(read_file(work / "OUT.TXT"), c.after) << c.line;
    }
  }
}

// A host name typed reaches its file in the interpreter too: dir lists it,
// < reads it; > never writes under it.
TEST_F(CommandTest, AHostNameTypedReachesItsFile) {
  write_file(work / "my-notes-from-1994.txt", "notes\n");
  const ChildResult listed = run_line("dir MY-NOTES-FROM-1994.TXT");
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.output.find("MY-NO~"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("1 file(s)"), std::string::npos) << listed.output;
  const ChildResult read = run_line("argv_echo -stdin < my-notes-from-1994.txt");
  EXPECT_EQ(read.status, 0);
  EXPECT_NE(read.output.find("notes"), std::string::npos) << read.output;
  const ChildResult written = run_line("argv_echo x > my-notes-from-1994.txt");
  EXPECT_NE(written.status, 0);
  EXPECT_EQ(read_file(work / "my-notes-from-1994.txt"), "notes\n");
  const ChildResult created = run_line("argv_echo x > a-new-long-name.txt");
  EXPECT_NE(created.status, 0);
  EXPECT_FALSE(fs::exists(work / "a-new-long-name.txt"));
}

}  // namespace
