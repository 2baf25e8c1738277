// The command interpreter: line splitting and dir lines as functions, and
// the built program run in a folder of known files.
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
#include "test_support.h"

#include "dos/command/interpreter.h"

namespace fs = std::filesystem;

namespace {

// Tests the command interpreter at two levels. The parsing, exit and dir line functions are called
// directly; the built program is run through CommandTest, which gives it a scratch folder, a fixed
// PATH and captured output. Those tests plant files, run one line with /C or feed several on
// standard input, then compare status, output, errors and what is left on disk. Files that are
// listed get their time from local_time, so that the expected text is the same in each time zone.
const std::string command_program = std::string(TEXTRT_BUILD_DIR) + "/libexec/textrt/command";
const std::string test_programs = TEXTRT_TEST_PROGRAMS;

std::time_t local_time(int year, int month, int day, int hour, int minute) {
  // Zeroed first, so that the seconds and the fields not set below are 0.
  std::tm parts{};
  // tm counts years from 1900 and months from 0: December 2026 is tm_year 126, tm_mon 11.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  // A negative value leaves it to mktime to find out whether summer time applies on that date, so
  // the hour given is the hour a local clock shows.
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

// Splits at CR LF only; a bare LF stays inside its line. An empty line between two ends is kept as
// "", but a final CR LF adds none: "a\r\n\r\nb\r\n" gives "a", "", "b", and empty text gives no
// lines at all.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // Text after the last CR LF still counts as a line.
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A folder of its own for each test, and a second one beside it for files
// that must not show up in a listing.
class CommandTest : public ::testing::Test {
 protected:
  // Runs the interpreter in the work folder, the test programs on PATH.
  // With streams "dos", standard output and error are the DOS byte stream
  // (TEXTRT_STREAMS=dos) rather than streams of UTF-8.
  ChildResult run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& streams = "") {
    // The program's path goes first as argv[0]; with args empty nothing follows it, and the
    // interpreter reads its lines from input.
    std::vector<std::string> argv{command_program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_captured({
        .argv = argv,
        .input = input,
        .folder = work,
        .environment = {{"PATH", test_programs + ":/usr/bin:/bin"}, {"TEXTRT_STREAMS", streams}},
        .errors = ChildErrors::captured,
    });
  }
  // Hands the whole line over as one argument after /C, so its blanks, quotes and operators reach
  // the interpreter untouched.
  ChildResult run_line(const std::string& line, const std::string& streams = "") {
    return run({"/C", line}, "", streams);
  }

  // The file is stamped after it is written, because writing sets the modification time to now.
  // The name may hold a folder, as in "SUB/INNER.LZH", which the tests create beforehand.
  void make_file(const std::string& name, std::size_t size, std::time_t when) {
    write_file(work / name, std::string(size, 'x'));
    stamp(name, when);
  }
  void stamp(const std::string& name, std::time_t when) {
    // The first entry is the access time, the second the modification time, both in whole seconds.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, (work / name).c_str(), times, 0);
  }

  // The two ScratchFolder members stand before the paths taken from them: members are initialised
  // in the order they are declared, so moving work above work_folder would read a folder not yet
  // constructed.
  const ScratchFolder work_folder{"command-test"};
  const ScratchFolder outside_folder{"command-outside"};
  const fs::path work = work_folder.path();
  const fs::path outside = outside_folder.path();
};

// ---- line splitting ----

struct SplitCase {
  std::string line;
  std::vector<std::string> words;
  // Kind and name of each redirection, in the order they stand on the line.
  std::vector<std::pair<dos::Redirection::Kind, std::string>> redirections;
};

TEST(ParseCommandLine, SplitsWordsAndRedirections) {
  using K = dos::Redirection::Kind;
  // The long echo row holds characters a Unix shell would act on; here each stays part of a plain
  // word, and | and & split nothing. A tab separates words just as a space does.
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
    // An ASSERT, so that the indexing below never runs past the end of a shorter result.
    ASSERT_EQ(parsed.redirections.size(), c.redirections.size()) << c.line;
    for (std::size_t i = 0; i < c.redirections.size(); ++i) {
      EXPECT_EQ(parsed.redirections[i].kind, c.redirections[i].first) << c.line;
      EXPECT_EQ(parsed.redirections[i].name, c.redirections[i].second) << c.line;
    }
  }
}

// Blanks after the operator do not count as a name, so "dir > " fails just as "dir >" does.
TEST(ParseCommandLine, RedirectionWithoutNameIsAnError) {
  for (const char* line : {"dir >", "dir > ", "prog <", "prog >>  "})
    EXPECT_FALSE(dos::parse_command_line(line).error.empty()) << line;
}

// Only the first word decides: leading blanks and words after it are ignored, while "exits" is
// another word and "dir exit" is a dir line.
TEST(IsExit, KnowsExitInAnyCase) {
  EXPECT_TRUE(dos::is_exit("exit"));
  EXPECT_TRUE(dos::is_exit("  EXIT "));
  EXPECT_TRUE(dos::is_exit("Exit now"));
  EXPECT_FALSE(dos::is_exit("exits"));
  EXPECT_FALSE(dos::is_exit("dir exit"));
}

// ---- dir lines ----

TEST(DirEntryLine, PadsNameAndExtensionAndFormatsSizeDateTime) {
  // The first four fields are the arguments of dir_entry_line, the last the exact text expected.
  struct Case {
    std::string name;
    bool directory;
    std::uint64_t size;
    std::time_t when;
    std::string line;
  };
  // The columns are name 8, a space, extension 3, size 9 right-aligned, a space, date 8 and time
  // 8. The nine digits of 123456789 fill the size column with nothing to spare. Midnight shows as
  // 12:00a, 12:59 stays 12:59p and 23:01 becomes 11:01p. A folder shows <DIR> in place of its
  // size, so the 4096 does not appear.
  const std::vector<Case> cases = {
      {"FOO.ZIP", false, 1234, local_time(2026, 12, 22, 18, 37), "FOO      ZIP     1234 12-22-26   6:37p"},
      {"ABCDEFGH.ARJ", false, 7, local_time(1999, 3, 4, 9, 5), "ABCDEFGH ARJ        7 03-04-99   9:05a"},
      {"README", false, 0, local_time(2024, 1, 31, 0, 0), "README              0 01-31-24  12:00a"},
      {"X.C", false, 123456789, local_time(2024, 7, 1, 12, 59), "X        C  123456789 07-01-24  12:59p"},
      {"DOCS", true, 4096, local_time(2025, 10, 9, 23, 1), "DOCS            <DIR> 10-09-25  11:01p"},
  };
  for (const Case& c : cases) {
    const std::string line = dos::dir_entry_line(c.name, c.directory, c.size, c.when);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(line.size(), 38u) << c.name;  // fixed columns for sizes below a billion
  }
}

// ---- the program: dir ----

TEST_F(CommandTest, DirListsDosNamesWithTheirFirstTwelveCharacters) {
  const std::time_t when = local_time(2026, 12, 22, 18, 37);
  make_file("FOO.ZIP", 1234, when);
  make_file("abcdefgh.lzh", 10, when);  // exactly 8, lower case on the host
  make_file("a.arj", 3, when);          // shorter than 8
  make_file("README", 5, when);         // no extension
  make_file(".hidden", 1, when);        // hidden
  make_file("longfilename.txt", 1, when);  // not 8.3: seen under an alias
  make_file("two.dots.txt", 1, when);      // not 8.3
  make_file("A B.ZIP", 1, when);           // a space: the alias holds none
  fs::create_directory(work / "Docs");
  fs::create_directory(work / "MY DIR");
  // Only Docs needs a fixed time: its whole line is compared below, that of MY DIR just by its
  // first twelve characters.
  stamp("Docs", when);

  const ChildResult outcome = run_line("dir");
  EXPECT_EQ(outcome.status, 0);
  const std::vector<std::string> lines = crlf_lines(outcome.output);
  // The header lines are read by index next, so a shorter listing must stop the test here.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], " Volume in drive C has no label");
  EXPECT_EQ(lines[1], " Directory of C:\\");
  EXPECT_EQ(lines[2], "");
  std::multiset<std::string> firsts;
  // Entries start after the three header lines. The summary lines at the end begin with a space
  // and are passed over by that.
  for (std::size_t i = 3; i < lines.size(); ++i)
    if (lines[i].size() >= 12 && lines[i][0] != ' ') firsts.insert(lines[i].substr(0, 12));
  // A multiset, so that an entry listed twice fails the comparison. The order of the listing is
  // not checked, and .hidden must be missing.
  const std::multiset<std::string> expected = {"FOO      ZIP", "ABCDEFGH LZH", "A        ARJ", "README      ",
                                               "DOCS        ", "LONGF~OK TXT", "TWODO~JZ TXT", "AB~3I    ZIP",
                                               "MYDIR~GY    "};
  EXPECT_EQ(firsts, expected);
  EXPECT_NE(outcome.output.find("FOO      ZIP     1234 12-22-26   6:37p\r\n"), std::string::npos);
  EXPECT_NE(outcome.output.find("DOCS            <DIR> 12-22-26   6:37p\r\n"), std::string::npos);
  // Folders and the hidden file are not counted: the seven files hold 1234 + 10 + 3 + 5 + 1 + 1 +
  // 1 = 1255 bytes.
  EXPECT_NE(outcome.output.find("        7 file(s)       1255 bytes\r\n"), std::string::npos);
  // The number before it depends on the host's disk, so only the words are compared.
  EXPECT_NE(outcome.output.find(" bytes free\r\n"), std::string::npos);
  // Every line ends with CR LF: no bare LF anywhere.
  for (std::size_t i = 0; i < outcome.output.size(); ++i) {
    // A program on the host side would accept a bare LF, so splitting alone would not show one;
    // each byte is looked at instead.
    if (outcome.output[i] == '\n') {
      EXPECT_TRUE(i > 0 && outcome.output[i - 1] == '\r');
    }
  }
}

TEST_F(CommandTest, DirIntoAFileListsThatFileToo) {
  make_file("FOO.ZIP", 10, local_time(2026, 1, 2, 3, 4));
  const ChildResult outcome = run_line("dir *.* > dm~tmp");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "");
  ASSERT_TRUE(fs::exists(work / "DM~TMP"));  // a new file in capitals
  EXPECT_FALSE(fs::exists(work / "dm~tmp"));
  const std::string listing = read_file(work / "DM~TMP");
  EXPECT_NE(listing.find("\r\nFOO      ZIP       10 "), std::string::npos);
  // The redirection opens the file before dir runs, so the listing includes its own file, still at
  // size 0. The CR LF in front ties the match to the start of a line.
  EXPECT_NE(listing.find("\r\nDM~TMP              0 "), std::string::npos);
}

TEST_F(CommandTest, DirPatternsChooseEntries) {
  const std::time_t when = local_time(2026, 1, 2, 3, 4);
  make_file("ONE.ZIP", 1, when);
  make_file("TWO.ARJ", 1, when);
  make_file("three.zip", 1, when);
  fs::create_directory(work / "SUB");
  // Must come after SUB is made, and shows that a plain pattern does not reach into folders below.
  make_file("SUB/INNER.LZH", 1, when);
  struct Case {
    std::string line;
    std::set<std::string> firsts;
    std::string directory;
  };
  // "t*" has no extension part and still matches TWO.ARJ and three.zip. A folder's name alone
  // lists what is in it, and the header then shows that folder in capitals, however it was typed.
  const std::vector<Case> cases = {
      {"dir *.zip", {"ONE      ZIP", "THREE    ZIP"}, " Directory of C:\\"},
      {"dir t*", {"TWO      ARJ", "THREE    ZIP"}, " Directory of C:\\"},
      {"DIR sub", {"INNER    LZH"}, " Directory of C:\\SUB"},
      {"dir C:\\SUB\\*.*", {"INNER    LZH"}, " Directory of C:\\SUB"},
  };
  for (const Case& c : cases) {
    const ChildResult outcome = run_line(c.line);
    EXPECT_EQ(outcome.status, 0) << c.line;
    const std::vector<std::string> lines = crlf_lines(outcome.output);
    ASSERT_GE(lines.size(), 2u) << c.line;
    // The second header line tells which folder was listed, apart from which entries matched.
    EXPECT_EQ(lines[1], c.directory) << c.line;
    std::set<std::string> firsts;
    for (std::size_t i = 3; i < lines.size(); ++i)
      if (lines[i].size() >= 12 && lines[i][0] != ' ') firsts.insert(lines[i].substr(0, 12));
    EXPECT_EQ(firsts, c.firsts) << c.line;
  }
}

// The three failures differ in stream: a pattern with no match reports on standard output, while a
// missing folder and an unknown drive report on standard error. All three end with a status other
// than 0.
TEST_F(CommandTest, DirWithoutMatchesSaysFileNotFound) {
  const ChildResult none = run_line("dir *.xyz");
  EXPECT_NE(none.status, 0);
  EXPECT_NE(none.output.find("File not found"), std::string::npos);
  const ChildResult missing = run_line("dir nodir\\*.*");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.errors.find("Path not found"), std::string::npos);
  const ChildResult drive = run_line("dir Q:*.*");
  EXPECT_NE(drive.status, 0);
  EXPECT_NE(drive.errors.find("Invalid drive"), std::string::npos);
}

// ---- the program: redirection ----

TEST_F(CommandTest, OutputRedirectionCreatesOrReplaces) {
  // argv_echo prints each argument in brackets on a line of its own, ended by a bare LF, so the
  // file shows exactly what the program was given.
  EXPECT_EQ(run_line("argv_echo first > out.txt").status, 0);
  ASSERT_TRUE(fs::exists(work / "OUT.TXT"));
  EXPECT_EQ(read_file(work / "OUT.TXT"), "[first]\n");
  EXPECT_EQ(run_line("argv_echo second > OUT.txt").status, 0);
  EXPECT_EQ(read_file(work / "OUT.TXT"), "[second]\n");
  // Appending finds OUT.TXT whatever case is typed, and keeps the line already there.
  EXPECT_EQ(run_line("argv_echo third >> out.TXT").status, 0);
  EXPECT_EQ(read_file(work / "OUT.TXT"), "[second]\n[third]\n");
  // A redirection may stand before the program's name, and >> makes the file when there is none.
  EXPECT_EQ(run_line(">>new.log argv_echo fourth").status, 0);
  EXPECT_EQ(read_file(work / "NEW.LOG"), "[fourth]\n");
}

TEST_F(CommandTest, RedirectionFindsAnExistingFileWithoutRegardToCase) {
  // Written straight to the host in small letters, so that a match can only come from comparing
  // without regard to case.
  write_file(work / "log.txt", "old\n");
  EXPECT_EQ(run_line("argv_echo new > LOG.TXT").status, 0);
  EXPECT_EQ(read_file(work / "log.txt"), "[new]\n");
  // A second file in capitals would mean that the existing one had been missed.
  EXPECT_FALSE(fs::exists(work / "LOG.TXT"));
}

TEST_F(CommandTest, InputRedirectionFeedsTheProgram) {
  write_file(work / "input.txt", "line one\nline two\n");
  // With -stdin, argv_echo prints its arguments and then copies its standard input, so both show
  // in one output.
  const ChildResult outcome = run_line("argv_echo -stdin < INPUT.TXT");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "[-stdin]\nline one\nline two\n");
  // Both redirections on one line: the program's output goes to the new file COPY.
  const ChildResult both = run_line("argv_echo -stdin <input.txt >copy");
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(read_file(work / "COPY"), "[-stdin]\nline one\nline two\n");
}

TEST_F(CommandTest, RedirectionFailuresRunNothing) {
  const ChildResult missing = run_line("argv_echo -stdin < nothere.txt");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.errors.find("File not found"), std::string::npos);
  // Empty output shows that the program was not started; it would have printed its argument in
  // brackets.
  EXPECT_EQ(missing.output, "");
  fs::create_directory(work / "ADIR");
  // The name finds the folder ADIR without regard to case, and a folder cannot take output.
  const ChildResult directory = run_line("argv_echo x > adir");
  EXPECT_NE(directory.status, 0);
  EXPECT_EQ(directory.output, "");
  const ChildResult wildcard = run_line("argv_echo x > *.txt");
  EXPECT_NE(wildcard.status, 0);
  // New files are named in capitals, so this is the name a pattern taken literally would have
  // produced.
  EXPECT_FALSE(fs::exists(work / "*.TXT"));
}

// The link's own name is a plain 8.3 one, so the refusal comes from its being a link and not from
// its name. The status alone would not do: the target is read back too.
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
  // Each value picks one branch of the switch below, which does the planting; a new kind needs a
  // value, a row and a case.
  enum class Plant { hidden_small, hidden_capitals, link_out, link_in, dangling, hard_link, device, folder_out,
                     folder_in };
  struct Row {
    const char* what;
    Plant plant;
    const char* target;   // the redirection's name
    // Where a row holds nullptr, the line must succeed and write inside the drive.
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
      // Both folders are emptied before each run, nine rows for each of two operators. Otherwise
      // the SUB/DM~TMP left by the > pass would make the >> pass append to it and fail the exact
      // comparison. remove_all on a link takes the link away, not what it points to.
      for (const auto& entry : fs::directory_iterator(work)) fs::remove_all(entry.path());
      for (const auto& entry : fs::directory_iterator(outside)) fs::remove_all(entry.path());
      write_file(outside / "TARGET", "outside\n");
      write_file(work / "KEPT.TXT", "kept\n");
      fs::create_directory(work / "SUB");
      // In capitals, the name a new dm~tmp would get, so the planted entry stands exactly in its
      // place.
      const std::string planted = (work / "DM~TMP").string();
      switch (row.plant) {
        case Plant::hidden_small: write_file(work / ".dm~tmp", "kept\n"); break;
        case Plant::hidden_capitals: write_file(work / ".DM~TMP", "kept\n"); break;
        case Plant::link_out: fs::create_symlink(outside / "TARGET", planted); break;
        // A relative target is resolved from the link's own folder, so this points to
        // work/KEPT.TXT.
        case Plant::link_in: fs::create_symlink("KEPT.TXT", planted); break;
        case Plant::dangling: fs::create_symlink("NOT-THERE", planted); break;
        // Both names share one file, so a write under either would change TARGET; both scratch
        // folders must be on one file system for the link to be made.
        case Plant::hard_link: fs::create_hard_link(outside / "TARGET", planted); break;
        case Plant::device:
          // A device of its own where devices can be made, a fifo otherwise.
          if (::mknod(planted.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            // mknod for a device usually needs privileges, so an ordinary user's run takes this
            // branch.
            ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
          }
          break;
        // Here the last part of the name is harmless and the folder before it is the link, which
        // leads off the drive.
        case Plant::folder_out: fs::create_directory_symlink(outside, work / "LINK"); break;
        // This link stays on the drive, the one case that must go on working: the listing lands in
        // SUB.
        case Plant::folder_in: fs::create_directory_symlink("SUB", work / "LINK"); break;
      }
      const ChildResult outcome = run_line(std::string("argv_echo listing") + redirection + row.target);
      if (row.message == nullptr) {
        EXPECT_EQ(outcome.status, 0) << label;
        // The same text for both operators, since SUB was just made and >> starts from no file.
        EXPECT_EQ(read_file(work / "SUB" / "DM~TMP"), "[listing]\n") << label;
      } else {
        EXPECT_NE(outcome.status, 0) << label;
        EXPECT_NE(outcome.errors.find(row.message), std::string::npos) << label << ": " << outcome.errors;
        EXPECT_EQ(outcome.output, "") << label << ": the program ran";
      }
      // Checked after every row, whatever was planted: a refusal with the right message must also
      // have left the files alone.
      EXPECT_EQ(read_file(outside / "TARGET"), "outside\n") << label;
      EXPECT_FALSE(fs::exists(outside / "DM~TMP")) << label;
      EXPECT_EQ(read_file(work / "KEPT.TXT"), "kept\n") << label;
      // At most one of the two hidden files exists in a run, so only the one found is read.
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
  // The second row shows that > does not bring the older file back: it ends with no file, as if
  // none had been there. Only >> restores the earlier content.
  const Case cases[] = {
      {"dir > out.txt", nullptr, nullptr},
      {"dir > out.txt", "an older file\r\n", nullptr},
      {"dir >> out.txt", "kept as it was\r\n", "kept as it was\r\n"},
  };
  for (const Case& c : cases) {
    // The file left by the row before would otherwise change what this one starts from.
    fs::remove(work / "OUT.TXT");
    if (c.before != nullptr) write_file(work / "OUT.TXT", c.before);
    // The limit is the listing's own: set in a copy of this process, which
    // the interpreter inherits.
    const int status = exit_status_in_child([&] {
      // A hundred entries of at least 40 bytes, CR LF included, make over 4000 bytes, so 2000 cuts
      // the listing short. The status 100 tells a limit that could not be set from the 1 expected
      // of the interpreter.
      if (!set_limit(RLIMIT_FSIZE, 2000)) return 100;
      const ChildResult outcome = run_line(c.line);
      // Only an exit status comes back from the child process, so the messages travel through a
      // file. It lies in the outside folder, where it adds no entry to the listing.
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

TEST_F(CommandTest, DirListsLongNamesUnderTheirAliasesAndWritesUtf8ToATerminal) {
  make_file("my-cool-game-v1.2.zip", 1, local_time(2026, 1, 2, 3, 4));
  make_file("caf\xc3\xa9.zip", 1, local_time(2026, 1, 2, 3, 4));
  // The literal is split because a hex escape takes in each hex digit that follows: unsplit, the b
  // and e of "ber" would join \xbc.
  make_file("\xc3\xbc" "ber-cool.txt", 1, local_time(2026, 1, 2, 3, 4));
  struct Case {
    const char* way;
    const char* line;
    const char* streams;
    bool dos_bytes;  // else UTF-8
  };
  // The stream setting matters for a pipe only; the interpreter's own redirections write DOS bytes
  // with the setting left empty.
  const Case cases[] = {
      {"a Linux pipe", "dir", "", false},
      {"a Linux pipe, TEXTRT_STREAMS=utf-8", "dir", "utf-8", false},
      {"a Linux pipe, TEXTRT_STREAMS=dos", "dir", "dos", true},
      {"the interpreter's >", "dir > out.txt", "", true},
      {"the interpreter's >>", "dir >> out.txt", "", true},
  };
  for (const Case& c : cases) {
    fs::remove(work / "OUT.TXT");
    const ChildResult outcome = run_line(c.line, c.streams);
    EXPECT_EQ(outcome.status, 0) << c.way;
    // The file exists only for the rows that redirect, as it is removed before each run; the other
    // rows are read from captured output.
    const std::string listing = fs::exists(work / "OUT.TXT") ? read_file(work / "OUT.TXT") : outcome.output;
    EXPECT_NE(listing.find("\r\nMY-CO~38 ZIP "), std::string::npos) << c.way << listing;
    if (c.dos_bytes) {
      // Code page 437 bytes, as the same run on the PC wrote them.
      EXPECT_NE(listing.find("\r\nCAF\x90     ZIP "), std::string::npos) << c.way << listing;
      // In code page 437, \x9a is the capital Ü of the alias and \x81 the small ü of the host name
      // at the end of the line.
      EXPECT_NE(listing.find("\r\n\x9a" "BER-~HL TXT "), std::string::npos) << c.way << listing;
      EXPECT_NE(listing.find(" \x81" "ber-cool.txt\r\n"), std::string::npos) << c.way << listing;
    } else {
      // A log a person or a script reads: UTF-8, host names as the host has them.
      EXPECT_NE(listing.find("\r\nCAF\xc3\x89     ZIP "), std::string::npos) << c.way << listing;
      EXPECT_NE(listing.find("\r\n\xc3\x9c" "BER-~HL TXT "), std::string::npos) << c.way << listing;
      EXPECT_NE(listing.find(" \xc3\xbc" "ber-cool.txt\r\n"), std::string::npos) << c.way << listing;
      // \x90 is É in code page 437 and occurs in none of the UTF-8 sequences here, so finding it
      // would mean DOS bytes had leaked in.
      EXPECT_EQ(listing.find('\x90'), std::string::npos) << c.way << listing;
    }
  }
  // On a terminal: what the terminal shows, UTF-8.
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The controller must be granted and unlocked before its terminal side can be opened, so each
  // step stops the test if it fails.
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  // run_dir is called in this process, not in the built program, so the process's own folder has
  // to move to work and back. init_drives is called after each move.
  const std::string old_folder = fs::current_path();
  fs::current_path(work);
  textrt::dosnames::init_drives();
  EXPECT_EQ(dos::run_dir({}, terminal).status, 0);
  fs::current_path(old_folder);
  textrt::dosnames::init_drives();
  ::close(terminal);
  // The terminal side is closed by now, so the loop ends: once what was written has been read,
  // read fails on Linux instead of waiting for more. The short listing waits in the terminal's
  // buffer until then.
  std::string shown;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(controller, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<std::size_t>(n));
  ::close(controller);
  EXPECT_NE(shown.find("CAF\xc3\x89     ZIP "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\xc3\x9c" "BER-~HL TXT "), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x90'), std::string::npos) << shown;
}

// The line of an entry seen under an alias ends with its host name, as the
// stream shows host names: on the DOS byte stream as code page 437 text;
// in a Linux file or pipe (and on a terminal) as the host has it, a control
// character and a byte that is no UTF-8 as '?'. Its first twelve
// characters stay as they are. A plain name's line ends at its time.
TEST_F(CommandTest, DirEndsTheLineOfAnAliasedEntryWithItsHostName) {
  const std::time_t when = local_time(2026, 1, 2, 3, 4);
  make_file("Super Tool 48 v1.2.zip", 1, when);
  make_file("GAME.ZIP", 1, when);
  // The two names differ only in case and would share one DOS name. The one already in capitals
  // keeps it, the other is listed under an alias.
  make_file("dup.zip", 1, when);
  make_file("DUP.ZIP", 1, when);
  make_file("caf\xc3\xa9 au lait.txt", 1, when);
  make_file("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.zip", 1, when);
  // Shown as it is, this line feed would break the entry's line in two.
  make_file("line\nbreak.txt", 1, when);
  make_file("caf\xe9 latin-1.txt", 1, when);
  // The three bytes are U+202E, which reverses the direction of the text after it; it is expected
  // as '?' too.
  make_file("rtl\xe2\x80\xae" "evil.txt", 1, when);
  // \xc2\x9b is U+009B, a control character that terminals may take as the start of a command,
  // here followed by 2J.
  make_file("csi\xc2\x9b" "2J.txt", 1, when);
  // By the first twelve characters, what follows the time.
  const auto ends_of = [](const std::string& listing, bool utf8) {
    // A map by the first twelve characters, so the order of the listing does not matter.
    std::map<std::string, std::string> ends;
    for (const std::string& line : crlf_lines(listing)) {
      // The a or p of the time is at byte 37, or a little later when a letter before it takes two
      // bytes. Starting at 35, inside the minutes, skips the name columns and finds that letter
      // before the host name's own.
      const std::size_t time_end = line.find_first_of("ap", 35);
      if (line.size() < 12 || line[0] == ' ' || time_end == std::string::npos) continue;
      // The first twelve characters: of UTF-8, a letter may take more bytes.
      std::size_t twelve = utf8 ? 0 : 12;
      // Counts characters by the bytes that start one, those not of the form 10xxxxxx, and stops
      // at the start of the thirteenth. "CAFÉA~BD TXT" is twelve characters in 13 bytes, so twelve
      // ends at 13.
      for (std::size_t characters = 0; utf8 && twelve < line.size() && characters <= 12; ++twelve) {
        if ((static_cast<unsigned char>(line[twelve]) & 0xC0) != 0x80 && ++characters > 12) break;
      }
      // Nothing follows the time of a plain name, which gives the "" expected for GAME and DUP.
      ends[line.substr(0, twelve)] = line.substr(time_end + 1);
    }
    return ends;
  };
  const ChildResult dos = run_line("dir", "dos");
  EXPECT_EQ(dos.status, 0);
  const std::map<std::string, std::string> dos_expected = {
      {"SUPER~QH ZIP", " Super Tool 48 v1.2.zip"},
      {"GAME     ZIP", ""},
      {"DUP      ZIP", ""},
      {"DUP~Z1   ZIP", " dup.zip"},
      {"CAF\x90" "A~BD TXT", " caf\x82 au lait.txt"},
      {"_133~YL  ZIP", " \?\?\?-133.zip"},
      {"LINEB~8H TXT", " line?break.txt"},
      {"CAFLA~U6 TXT", " caf? latin-1.txt"},
      {"RTLEV~RJ TXT", " rtl?evil.txt"},
      {"CSI2J~RM TXT", " csi?2J.txt"},
  };
  EXPECT_EQ(ends_of(dos.output, false), dos_expected) << dos.output;
  const ChildResult utf8 = run_line("dir");
  EXPECT_EQ(utf8.status, 0);
  // Differs from the DOS table only where UTF-8 can show the letter: the é and the three Japanese
  // characters. The line feed, the stray byte and the control characters stay '?'.
  const std::map<std::string, std::string> utf8_expected = {
      {"SUPER~QH ZIP", " Super Tool 48 v1.2.zip"},
      {"GAME     ZIP", ""},
      {"DUP      ZIP", ""},
      {"DUP~Z1   ZIP", " dup.zip"},
      {"CAF\xc3\x89" "A~BD TXT", " caf\xc3\xa9 au lait.txt"},
      {"_133~YL  ZIP", " \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.zip"},
      {"LINEB~8H TXT", " line?break.txt"},
      {"CAFLA~U6 TXT", " caf? latin-1.txt"},
      {"RTLEV~RJ TXT", " rtl?evil.txt"},
      {"CSI2J~RM TXT", " csi?2J.txt"},
  };
  EXPECT_EQ(ends_of(utf8.output, true), utf8_expected) << utf8.output;
}

TEST_F(CommandTest, DirSlashQuestionMarkPrintsItsUsage) {
  make_file("GAME.ZIP", 1, local_time(2026, 1, 2, 3, 4));
  const ChildResult outcome = run_line("dir /?");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.output.starts_with("Lists the files and folders of a folder under their DOS names.\r\n"))
      << outcome.output;
  EXPECT_NE(outcome.output.find("DIR [drive:][path][name]\r\n"), std::string::npos);
  // The usage takes the place of the listing, so the file made above must not appear.
  EXPECT_EQ(outcome.output.find("GAME"), std::string::npos);
  EXPECT_EQ(outcome.errors, "");
  EXPECT_EQ(run_line("dir /w").status, 1);  // other switches stay refused
}

// A host name typed reaches its file in the interpreter too: dir lists it,
// < reads it; > never writes under it.
TEST_F(CommandTest, AHostNameTypedReachesItsFile) {
  write_file(work / "my-notes-from-1994.txt", "notes\n");
  // Typed in capitals against a name in small letters: long host names are compared without regard
  // to case as well.
  const ChildResult listed = run_line("dir MY-NOTES-FROM-1994.TXT");
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.output.find("MY-NO~"), std::string::npos) << listed.output;
  // Exactly one match, shown under its alias and not a second time.
  EXPECT_NE(listed.output.find("1 file(s)"), std::string::npos) << listed.output;
  const ChildResult read = run_line("argv_echo -stdin < my-notes-from-1994.txt");
  EXPECT_EQ(read.status, 0);
  EXPECT_NE(read.output.find("notes"), std::string::npos) << read.output;
  // Reading by the long name works, but writing under it is refused even though the file exists,
  // and its content must stay.
  const ChildResult written = run_line("argv_echo x > my-notes-from-1994.txt");
  EXPECT_NE(written.status, 0);
  EXPECT_EQ(read_file(work / "my-notes-from-1994.txt"), "notes\n");
  // A long name that matches nothing is refused too; no file is made under it.
  const ChildResult created = run_line("argv_echo x > a-new-long-name.txt");
  EXPECT_NE(created.status, 0);
  EXPECT_FALSE(fs::exists(work / "a-new-long-name.txt"));
}

// ---- the program: other programs ----

TEST_F(CommandTest, ProgramsAreFoundWithoutRegardToCase) {
  // The name is found in any mix of case, and also with .exe typed after it.
  for (const char* name : {"argv_echo", "ARGV_ECHO", "Argv_Echo", "argv_echo.exe"}) {
    const ChildResult outcome = run_line(std::string(name) + " hello");
    EXPECT_EQ(outcome.status, 0) << name;
    EXPECT_EQ(outcome.output, "[hello]\n") << name;
  }
}

TEST_F(CommandTest, SpecialCharactersAreNoMoreThanArguments) {
  // No shell sees the line: variables, patterns and quotes reach the program as typed, and the
  // backquoted command is simply split at its blank into two arguments.
  const ChildResult outcome = run_line("argv_echo $HOME & (x) `touch pwned` 'q' \"d\" ; | %PATH% *.*  end");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "[$HOME]\n[&]\n[(x)]\n[`touch]\n[pwned`]\n['q']\n[\"d\"]\n[;]\n[|]\n[%PATH%]\n[*.*]\n[end]\n");
  // This file would appear if a shell had run the backquoted part.
  EXPECT_FALSE(fs::exists(work / "pwned"));
}

TEST_F(CommandTest, ExitStatusIsTheProgramsOwn) {
  for (int code : {0, 3, 7, 42}) EXPECT_EQ(run_line("argv_echo -exit=" + std::to_string(code)).status, code);
  EXPECT_EQ(run_line("exit").status, 0);
  // dir fails when nothing matches, so the folder needs a file before a plain dir can end with 0.
  make_file("ANY.TXT", 1, local_time(2026, 1, 2, 3, 4));
  EXPECT_EQ(run_line("dir").status, 0);
  EXPECT_NE(run_line("dir *.none").status, 0);
}

// Only leading digits count, read as decimal: "0007" is 7, and "now" and "-1" give 0. Values above
// 255, the largest status a process can end with, are held at 255, so 256 does not wrap round to
// 0.
TEST_F(CommandTest, ExitEndsWithTheStatusItIsGiven) {
  // line: the status it ends with
  const std::vector<std::pair<std::string, int>> cases = {
      {"exit", 0},       {"exit 3", 3},    {"EXIT 42", 42},  {"exit 0", 0},     {"exit 255", 255},
      {"exit 256", 255}, {"exit 0007", 7}, {"exit now", 0},  {"exit -1", 0},    {"exit 99999999999999", 255},
      {"  exit   9 ", 9}, {"exit 12 more", 12},
  };
  for (const auto& [line, status] : cases) {
    // The built program and the function are both held to the same table.
    EXPECT_EQ(run_line(line).status, status) << line;
    EXPECT_EQ(dos::exit_status(line), status) << line;
  }
}

TEST_F(CommandTest, InteractiveExitEndsWithItsStatus) {
  // The status 3 also shows that reading stopped there, since the line after it would have ended
  // with argv_echo's 0.
  EXPECT_EQ(run({}, "argv_echo one\nexit 3\nargv_echo never\n").status, 3);
  EXPECT_EQ(run({}, "exit\n").status, 0);
}

TEST_F(CommandTest, UnknownProgramIsABadCommand) {
  const ChildResult outcome = run_line("no_such_program_here a b");
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.errors.find("Bad command or file name"), std::string::npos);
  // A path with slashes is not accepted as a program, although /bin is one of the folders on PATH.
  const ChildResult with_slash = run_line("/bin/true");
  EXPECT_NE(with_slash.status, 0);
}

TEST_F(CommandTest, ALineWithOneProgramReplacesTheInterpreter) {
  // With exec the program's parent is the process that started the
  // interpreter: this test.
  const ChildResult outcome = run_line("argv_echo -ppid");
  EXPECT_EQ(outcome.status, 0);
  // Compares the first line only; anything argv_echo prints after it does not matter here.
  EXPECT_EQ(outcome.output.substr(0, outcome.output.find('\n')), "ppid " + std::to_string(getpid()));
}

TEST_F(CommandTest, CommandLineTailMayBeSplitOrJoined) {
  // Arguments after /C are put back together as one line.
  EXPECT_EQ(run({"/C", "argv_echo", "a", "b"}).output, "[a]\n[b]\n");
  // The switch works in small letters, and the line may follow it without a blank.
  EXPECT_EQ(run({"/cargv_echo a"}).output, "[a]\n");
}

// ---- the program: interactive ----

TEST_F(CommandTest, InteractivePromptRunsLinesUntilExit) {
  // Lines may end in CR LF or LF alone. The second line lists the file the first one made, so each
  // must be finished before the next starts.
  const ChildResult outcome = run({}, "argv_echo one > a.txt\r\ndir *.txt > b.txt\nargv_echo two\nexit\nargv_echo never\n");
  EXPECT_EQ(outcome.status, 0);
  // The prompt is the very first output, four characters long, before any line has been run.
  EXPECT_EQ(outcome.output.substr(0, 4), "C:\\>");
  EXPECT_NE(outcome.output.find("[two]"), std::string::npos);
  EXPECT_EQ(outcome.output.find("[never]"), std::string::npos);
  EXPECT_EQ(read_file(work / "A.TXT"), "[one]\n");
  EXPECT_NE(read_file(work / "B.TXT").find("A        TXT"), std::string::npos);
}

TEST_F(CommandTest, InteractiveEndsAtEndOfInput) {
  // The last line has no line end and must still run; running out of input then ends the
  // interpreter with 0, with no exit needed.
  const ChildResult outcome = run({}, "argv_echo last");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.output.find("[last]"), std::string::npos);
}

}  // namespace
