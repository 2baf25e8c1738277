// dir: its lines as a function, and its listings of a folder of known files
// by the built interpreter.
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

TEST(DirEntryLine, PadsNameAndExtensionAndFormatsSizeDateTime) {
  struct Case {
    std::string name;
    bool directory;
    std::uint64_t size;
    std::time_t when;
    std::string line;
  };
  // The hours cover both ends of the 12-hour clock: 0:00 is 12:00a, 12:59 stays 12:59p and 23:01
  // becomes 11:01p. The directory is given a size of 4096, yet its line shows <DIR> in the size's
  // place, ending in the same column.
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
    // Twelve characters of name and extension, nine of size, a space, eight of date and eight of
    // padded time make 38. A size of 1000000000 would need a tenth digit, which the nine columns
    // do not hold.
    EXPECT_EQ(line.size(), 38u) << c.name;  // fixed columns for sizes below a billion
  }
}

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
  // Left without a stamp, so its time is that of the test run. Only its first twelve characters
  // are compared below.
  fs::create_directory(work / "MY DIR");
  stamp("Docs", when);

  const ChildResult outcome = run_line("dir");
  EXPECT_EQ(outcome.status, 0);
  const std::vector<std::string> lines = crlf_lines(outcome.output);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], " Volume in drive C has no label");
  EXPECT_EQ(lines[1], " Directory of C:\\");
  EXPECT_EQ(lines[2], "");
  // A multiset, so that an entry listed twice fails the comparison. Entries are told from the
  // totals by their first character: the totals begin with a space, an entry with its name. The
  // first three lines are the heading.
  std::multiset<std::string> firsts;
  for (std::size_t i = 3; i < lines.size(); ++i)
    if (lines[i].size() >= 12 && lines[i][0] != ' ') firsts.insert(lines[i].substr(0, 12));
  const std::multiset<std::string> expected = {"FOO      ZIP", "ABCDEFGH LZH", "A        ARJ", "README      ",
                                               "DOCS        ", "LONGF~OK TXT", "TWODO~JZ TXT", "AB~3I    ZIP",
                                               "MYDIR~GY    "};
  // Comparing the whole set also proves absence: .hidden has no row in it, so listing that file
  // would fail here.
  EXPECT_EQ(firsts, expected);
  EXPECT_NE(outcome.output.find("FOO      ZIP     1234 12-22-26   6:37p\r\n"), std::string::npos);
  EXPECT_NE(outcome.output.find("DOCS            <DIR> 12-22-26   6:37p\r\n"), std::string::npos);
  // Folders and the hidden file are left out of both figures: 1234 + 10 + 3 + 5 and three files of
  // one byte give 1255 bytes in 7 files.
  EXPECT_NE(outcome.output.find("        7 file(s)       1255 bytes\r\n"), std::string::npos);
  EXPECT_NE(outcome.output.find(" bytes free\r\n"), std::string::npos);
  // Every line ends with CR LF: no bare LF anywhere.
  for (std::size_t i = 0; i < outcome.output.size(); ++i) {
    if (outcome.output[i] == '\n') {
      EXPECT_TRUE(i > 0 && outcome.output[i - 1] == '\r');
    }
  }
}

TEST_F(CommandTest, DirIntoAFileListsThatFileToo) {
  make_file("FOO.ZIP", 10, local_time(2026, 1, 2, 3, 4));
  // The interpreter makes the target of > before dir reads the folder, so the listing contains its
  // own output file. Its size is still 0 there, as the entry is taken before the listing's text
  // has reached the file.
  const ChildResult outcome = run_line("dir *.* > dm~tmp");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "");
  ASSERT_TRUE(fs::exists(work / "DM~TMP"));  // a new file in capitals
  EXPECT_FALSE(fs::exists(work / "dm~tmp"));
  const std::string listing = read_file(work / "DM~TMP");
  EXPECT_NE(listing.find("\r\nFOO      ZIP       10 "), std::string::npos);
  EXPECT_NE(listing.find("\r\nDM~TMP              0 "), std::string::npos);
}

TEST_F(CommandTest, DirPatternsChooseEntries) {
  const std::time_t when = local_time(2026, 1, 2, 3, 4);
  make_file("ONE.ZIP", 1, when);
  make_file("TWO.ARJ", 1, when);
  make_file("three.zip", 1, when);
  fs::create_directory(work / "SUB");
  // Lies only in the subfolder, so INNER in a listing proves that the folder named in the command
  // was read, and its absence that the root's patterns do not descend.
  make_file("SUB/INNER.LZH", 1, when);
  struct Case {
    std::string line;
    std::set<std::string> firsts;
    std::string directory;
  };
  // Patterns match without regard to case, and t* without a dot matches names with an extension
  // too. A bare folder name lists what the folder holds. The heading names the folder alone, never
  // the pattern.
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
    // Guards the index of the heading line below; ASSERT leaves the test where EXPECT would go on
    // and read past the end.
    ASSERT_GE(lines.size(), 2u) << c.line;
    EXPECT_EQ(lines[1], c.directory) << c.line;
    std::set<std::string> firsts;
    for (std::size_t i = 3; i < lines.size(); ++i)
      if (lines[i].size() >= 12 && lines[i][0] != ' ') firsts.insert(lines[i].substr(0, 12));
    EXPECT_EQ(firsts, c.firsts) << c.line;
  }
}

TEST_F(CommandTest, DirWithoutMatchesSaysFileNotFound) {
  // An empty match is reported in the listing itself, on standard output, while a missing folder
  // or drive is reported on standard error. All three give a status other than 0.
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

TEST_F(CommandTest, DirListsLongNamesUnderTheirAliasesAndWritesUtf8ToATerminal) {
  make_file("my-cool-game-v1.2.zip", 1, local_time(2026, 1, 2, 3, 4));
  make_file("caf\xc3\xa9.zip", 1, local_time(2026, 1, 2, 3, 4));
  make_file("\xc3\xbc" "ber-cool.txt", 1, local_time(2026, 1, 2, 3, 4));
  struct Case {
    const char* way;
    const char* line;
    const char* streams;
    bool dos_bytes;  // else UTF-8
  };
  const Case cases[] = {
      {"a Linux pipe", "dir", "", false},
      {"a Linux pipe, TEXTRT_STREAMS=utf-8", "dir", "utf-8", false},
      {"a Linux pipe, TEXTRT_STREAMS=dos", "dir", "dos", true},
      {"the interpreter's >", "dir > out.txt", "", true},
      {"the interpreter's >>", "dir >> out.txt", "", true},
  };
  for (const Case& c : cases) {
    // Must go before each run: >> would append to the listing of the case before, and a file left
    // behind would be read below in place of the pipe's output.
    fs::remove(work / "OUT.TXT");
    const ChildResult outcome = run_line(c.line, c.streams);
    EXPECT_EQ(outcome.status, 0) << c.way;
    // With a redirection the listing is in the file and the pipe has none of it; otherwise the
    // pipe's output is taken.
    const std::string listing = fs::exists(work / "OUT.TXT") ? read_file(work / "OUT.TXT") : outcome.output;
    EXPECT_NE(listing.find("\r\nMY-CO~38 ZIP "), std::string::npos) << c.way << listing;
    if (c.dos_bytes) {
      // Code page 437 bytes, as the same run on the PC wrote them.
      EXPECT_NE(listing.find("\r\nCAF\x90     ZIP "), std::string::npos) << c.way << listing;
      // The literal is split because B and E are hexadecimal digits: unsplit, they would be read
      // as part of the \x escape. The alias has the capital, 9A, and the host name at the line's
      // end keeps the small letter, 81.
      EXPECT_NE(listing.find("\r\n\x9a" "BER-~HL TXT "), std::string::npos) << c.way << listing;
      EXPECT_NE(listing.find(" \x81" "ber-cool.txt\r\n"), std::string::npos) << c.way << listing;
    } else {
      // A log a person or a script reads: UTF-8, host names as the host has them.
      EXPECT_NE(listing.find("\r\nCAF\xc3\x89     ZIP "), std::string::npos) << c.way << listing;
      EXPECT_NE(listing.find("\r\n\xc3\x9c" "BER-~HL TXT "), std::string::npos) << c.way << listing;
      EXPECT_NE(listing.find(" \xc3\xbc" "ber-cool.txt\r\n"), std::string::npos) << c.way << listing;
      // None of the UTF-8 sequences expected here contains the byte 90, so finding it would mean
      // that a code page 437 capital e acute had slipped through.
      EXPECT_EQ(listing.find('\x90'), std::string::npos) << c.way << listing;
    }
  }
  // On a terminal: what the terminal shows, UTF-8.
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A pseudo-terminal stands in for the screen: what dir writes to the terminal end is read back
  // from the controller. The terminal end can be opened only after grantpt and unlockpt.
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  // run_dir works in this process, unlike run_line's child, so it lists the test's own current
  // folder. The folder is changed for the call and put back after it, with init_drives called
  // after each change.
  const std::string old_folder = fs::current_path();
  fs::current_path(work);
  textrt::dosnames::init_drives();
  EXPECT_EQ(dos::run_dir({}, terminal).status, 0);
  fs::current_path(old_folder);
  textrt::dosnames::init_drives();
  ::close(terminal);
  // Reading starts only after dir has finished, so the listing has to fit in the terminal's
  // buffer; keep the folder small. With the terminal end closed, read hands over what is left and
  // then fails, which ends the loop.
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
  // Both this name and the next would be DUP.ZIP in capitals. The one already in capitals keeps
  // the plain name and the other is listed under an alias.
  make_file("dup.zip", 1, when);
  make_file("DUP.ZIP", 1, when);
  make_file("caf\xc3\xa9 au lait.txt", 1, when);
  make_file("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.zip", 1, when);
  make_file("line\nbreak.txt", 1, when);
  // E9 alone is no UTF-8, so it adds nothing to the alias (CAFLA) and shows as '?' in the host
  // name. The next two names are valid UTF-8, holding the control characters U+202E and U+009B,
  // and show '?' on both kinds of stream.
  make_file("caf\xe9 latin-1.txt", 1, when);
  make_file("rtl\xe2\x80\xae" "evil.txt", 1, when);
  make_file("csi\xc2\x9b" "2J.txt", 1, when);
  // By the first twelve characters, what follows the time.
  const auto ends_of = [](const std::string& listing, bool utf8) {
    std::map<std::string, std::string> ends;
    for (const std::string& line : crlf_lines(listing)) {
      // The a or p that closes the time is at index 37, or 38 when a two-byte letter comes before
      // it. Searching from 35 skips the letters of the name and meets only the time's last
      // characters first.
      const std::size_t time_end = line.find_first_of("ap", 35);
      if (line.size() < 12 || line[0] == ' ' || time_end == std::string::npos) continue;
      // The first twelve characters: of UTF-8, a letter may take more bytes.
      std::size_t twelve = utf8 ? 0 : 12;
      // Counts characters by their first bytes, passing over continuation bytes (10xxxxxx), and
      // stops at the start of the thirteenth. For CAFÉA~BD TXT that is byte 13, as the accented
      // letter takes two.
      for (std::size_t characters = 0; utf8 && twelve < line.size() && characters <= 12; ++twelve) {
        if ((static_cast<unsigned char>(line[twelve]) & 0xC0) != 0x80 && ++characters > 12) break;
      }
      // A plain name's line stops at its time, which leaves an empty text here. Comparing whole
      // maps then also catches entries that are missing or were not expected.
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
  // The folder holds GAME.ZIP so that this can show the usage came instead of a listing, not ahead
  // of one.
  EXPECT_EQ(outcome.output.find("GAME"), std::string::npos);
  EXPECT_EQ(outcome.errors, "");
  EXPECT_EQ(run_line("dir /w").status, 1);  // other switches stay refused
}

}  // namespace
