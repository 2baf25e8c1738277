// The parts of the archiver adapters that need no archiver: the listing
// parsers, member names and patterns, the choice of members, the work folder
// and placing files. Real archives are driven end to end in tests/e2e.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/formats/listings.h"
#include "dos/formats/member_names.h"
#include "dos/running/limits.h"
#include "dos/adapters/member_requests.h"
#include "dos/adapters/workspace.h"
#include "test_support.h"

namespace {

using dos::Member;
using dos::MemberKind;

// What the listing tests compare of a member. The shown text is left out and checked apart where
// it matters, and number stays empty unless a case gives it, so zip and lha members must come back
// without one.
struct Expected {
  std::string name;
  std::uint64_t size;
  MemberKind kind;
  std::string number = {};
};

// Compares by position, so the order of the listing is part of what is tested. The count is
// asserted first because the loop indexes both lists by the length of expected and would run past
// a shorter result.
void expect_members(const std::vector<Member>& members, const std::vector<Expected>& expected) {
  ASSERT_EQ(members.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(members[i].name, expected[i].name) << i;
    EXPECT_EQ(members[i].size, expected[i].size) << i;
    EXPECT_EQ(members[i].kind, expected[i].kind) << i;
    EXPECT_EQ(members[i].number, expected[i].number) << i;
  }
}

// ---- zipinfo ----

TEST(ParseZipinfo, ReadsNamesSizesAndKinds) {
  // The first character of a line settles the kind: "-" and "?" give a file, "l" a link, "d" a
  // directory and "p" other. The two heading lines and the total give no member. One space parts
  // the time from the name, so in the line with two spaces the second one belongs to the name,
  // while the "\r" before the line end does not.
  const std::string listing =
      "Archive:  t.zip\n"
      "Zip file size: 784 bytes, number of entries: 9\n"
      "-rw-r--r--  3.0 unx        6 tx stor 26-Dec-22 18:49 docs/File_Id.Diz\n"
      "-rw-r--r--  3.0 unx  1048577 bx defN 26-Dec-22 18:49 DESC.SDI\n"
      "-rw-r--r--  3.0 unx        4 tx stor 26-Dec-22 18:49 a b [c].txt\n"
      "lrwxrwxrwx  3.0 unx       11 bx stor 26-Dec-22 18:49 link.diz\n"
      "drwxr-xr-x  3.0 unx        0 bx stor 26-Dec-22 18:49 docs/\n"
      "-rw-a--     2.0 fat        1 b- stor 80-Jan-01 00:00 DOCS\\FILE_ID.DIZ\n"
      "?rw-------  2.0 unx       16 b- shrk 26-Dec-22 18:50 uni\xc3\xa9/file_id.diz\n"
      "-rw-r--r--  3.0 unx        2 tx stor 26-Dec-22 18:49  leading space\r\n"
      "prw-r--r--  3.0 unx        0 bx stor 26-Dec-22 18:49 fifo\n"
      "9 files, 26 bytes uncompressed, 26 bytes compressed:  0.0%\n";
  // Names are kept byte for byte: the backslashes of the fat entry, the two UTF-8 bytes of one
  // letter and the slash that ends a directory all come through unchanged.
  expect_members(dos::parse_zipinfo(listing), {
                                                  {"docs/File_Id.Diz", 6, MemberKind::file},
                                                  {"DESC.SDI", 1048577, MemberKind::file},
                                                  {"a b [c].txt", 4, MemberKind::file},
                                                  {"link.diz", 11, MemberKind::link},
                                                  {"docs/", 0, MemberKind::directory},
                                                  {"DOCS\\FILE_ID.DIZ", 1, MemberKind::file},
                                                  {"uni\xc3\xa9/file_id.diz", 16, MemberKind::file},
                                                  {" leading space", 2, MemberKind::file},
                                                  {"fifo", 0, MemberKind::other},
                                              });
}

// A line that misses the shape in one place is skipped whole, with no member made from the columns
// that could be read.
TEST(ParseZipinfo, IgnoresLinesOfOtherShapes) {
  // Most entries differ from a good line in a single column. The last one has a size of twenty
  // nines, past the 18446744073709551615 that 64 bits hold: the line is dropped, and the size is
  // neither cut down nor wrapped round.
  const std::vector<std::string> listings = {
      "",
      "Empty zipfile.\n",
      "-rw-r--r--  3.0 unx        x tx stor 26-Dec-22 18:49 size not a number\n",
      "-rw-r--r--  3.0 unx        6 tx stor 26-12-22 18:49 date of another shape\n",
      "-rw-r--r--  3.0 unx        6 tx stor 26-Dec-22 18:49\n",  // no name
      "  -rw-r--r--  3.0 unx      6 tx stor 26-Dec-22 18:49 indented\n",
      "-rw-r--r--  3.0 unx 99999999999999999999 tx stor 26-Dec-22 18:49 too large\n",
  };
  for (const std::string& listing : listings) EXPECT_TRUE(dos::parse_zipinfo(listing).empty()) << listing;
}

// ---- lhasa ----

TEST(ParseLhaListing, ReadsNamesSizesAndKinds) {
  // The size comes from the SIZE column and not from PACKED: DESC.SDI is packed to 456 bytes but
  // counts as 450, and OLD.TXT as 4000 and not 1200. The owner column may be empty, the stamp may
  // hold a year or a time, and a bracketed system name in place of the modes means a file. One
  // name holds "-lh5-" itself, so the method column has to be the first such text in the line and
  // not the last.
  const std::string listing =
      " PERMSSN    UID  GID    PACKED    SIZE  RATIO METHOD CRC     STAMP          NAME\n"
      "---------- ----------- ------- ------- ------ ---------- ------------ -------------\n"
      "-rw-r--r--                  10      10 100.0% -lh0- aba4 May 17  2024 docs/File_Id.Diz\n"
      "-rw-r--r--   1000/1000     456     450 101.3% -lh5- a15d May 17 18:52 DESC.SDI\n"
      "drwxr-xr-x                   0       0 ****** -lhd- 0000 May 17  2024 docs/\n"
      "lrwxrwxrwx                   0       0 ****** -lhd- 0000 May 17  2024 link.diz -> /etc/passwd\n"
      "-rw-r--r--                   1       1 100.0% -lh0- 2200 May 17  2024 a name with spaces -lh5- x.txt\n"
      "[generic]                    2       2 100.0% -lh0- 142d May 17  2024 lvl0/file_id.diz\n"
      "[MS-DOS]                  1200    4000  30.0% -lh1- 142d Jan  1  1995 OLD.TXT\n"
      "---------- ----------- ------- ------- ------ ---------- ------------ -------------\n"
      " Total         7 files   70485   70468 100.0%            Dec 22 18:52\n";
  // Kept in a variable because the shown text of the link is looked at as well, which
  // expect_members does not compare.
  const std::vector<Member> members = dos::parse_lha_listing(listing);
  expect_members(members, {
                              {"docs/File_Id.Diz", 10, MemberKind::file},
                              {"DESC.SDI", 450, MemberKind::file},
                              {"docs/", 0, MemberKind::directory},
                              {"link.diz", 0, MemberKind::link},
                              {"a name with spaces -lh5- x.txt", 1, MemberKind::file},
                              {"lvl0/file_id.diz", 2, MemberKind::file},
                              {"OLD.TXT", 4000, MemberKind::file},
                          });
  // A link's name ends at the arrow, but shown keeps the whole column. The search for ambiguous
  // members needs that, as a name can hold an arrow of its own and the column alone does not tell
  // which arrow ends it.
  EXPECT_EQ(members[3].shown, "link.diz -> /etc/passwd");
}

// The lines lack a name, have a letter where a packed size belongs, or are no listing line at all.
// A member without a name could not be asked for later, so the link with nothing before its arrow
// is dropped too.
TEST(ParseLhaListing, IgnoresLinesOfOtherShapes) {
  // The braced list holds character pointers, so each turn builds its own string from one of them.
  for (const std::string listing : {"", "garbage line\n", "-rw-r--r-- 10 10 100.0% -lh0- aba4 May 17  2024\n",
                                    "-rw-r--r--  x  10 100.0% -lh0- aba4 May 17  2024 name\n",
                                    // a link whose name is empty before its arrow
                                    "lrwxrwxrwx     1000/1000      3       3 100.0% -lh0- 8e11 May 17  2024  -> x\n"})
    EXPECT_TRUE(dos::parse_lha_listing(listing).empty()) << listing;
}

// ---- arj ----

TEST(ParseArjListing, ReadsNumbersNamesSizesAndKinds) {
  // A member takes a line with its number and name, then a detail line with its sizes and modes;
  // the DTA, DTC and SymLink lines that may follow add nothing. Host names such as "ATARI ST" hold
  // a space, so columns cannot be found by counting words from the left. In the modes "u" stands
  // for a link and "d" for a directory, and the DOS form "---W" gives a file.
  const std::string listing =
      "ARJ32 v 3.10, Copyright (c) 1998-2004, ARJ Software Russia.\n"
      "\n"
      "Processing archive: t.arj\n"
      "Archive created: 2026-12-22 18:53:35, modified: 2026-12-22 18:53:35\n"
      "Sequence/Pathname/Comment/Chapters\n"
      "Rev/Host OS    Original Compressed Ratio DateTime modified Attributes/GUA BPMGS\n"
      "------------ ---------- ---------- ----- ----------------- -------------- -----\n"
      "001) ../up.diz\n"
      " 11 UNIX              3          3 1.000 26-12-22 18:53:35 -rw-r--r-- ---  +0  \n"
      "                                   DTA   26-12-22 18:53:35\n"
      "                                   DTC   26-12-22 18:53:35\n"
      "002) sp ace/File_Id.Diz\n"
      "  6 MS-DOS        2000000     123456 0.062 95-01-01 10:00:00 ---W           \n"
      "003) lnk.diz\n"
      " 11 UNIX              0          0 0.000 26-12-22 18:53:35 urw-r--r-- ---   0  \n"
      "                                   DTA   26-12-22 18:53:35\n"
      "    SymLink -> /etc/passwd\n"
      "004) folder\n"
      " 11 ATARI ST          0          0 0.000 26-12-22 18:53:35 drwxr-xr-x ---   0  \n"
      "1000) 001) fake.diz\n"
      " 11 UNIX              9          9 1.000 26-12-22 18:53:35 -rw-r--r-- ---   0  \n"
      "------------ ---------- ---------- -----\n"
      "     5 files         8          8 1.000 \n";
  // Numbers stay text with their leading zeros. In "1000) 001) fake.diz" the first bracket ends
  // the number, so a name made to look like a number cannot pass for member 001.
  expect_members(dos::parse_arj_listing(listing), {
                                                      {"../up.diz", 3, MemberKind::file, "001"},
                                                      {"sp ace/File_Id.Diz", 2000000, MemberKind::file, "002"},
                                                      {"lnk.diz", 0, MemberKind::link, "003"},
                                                      {"folder", 0, MemberKind::directory, "004"},
                                                      {"001) fake.diz", 9, MemberKind::file, "1000"},
                                                  });
}

// A name waits for its detail line. When another name comes first, the waiting one is dropped, so
// the sizes below 002 do not go to lost.diz; a name still waiting at the end of the text is
// dropped as well.
TEST(ParseArjListing, ANameWithoutItsDetailLineIsNoMember) {
  const std::string listing =
      "001) lost.diz\n"
      "002) found.diz\n"
      " 11 UNIX              3          3 1.000 26-12-22 18:53:35 -rw-r--r-- ---  +0  \n"
      "003) trailing.diz\n";
  // Only found.diz is left, and it keeps the number 002 that the listing gave it: members are not
  // counted afresh when some fall out.
  expect_members(dos::parse_arj_listing(listing), {{"found.diz", 3, MemberKind::file, "002"}});
}

// Whatever bytes come in, the parsers end and give members with names.
TEST(ListingParsers, SurviveRandomAndMangledInput) {
  // One good entry for each of the three parsers. Changes to it stay close to what they accept and
  // so reach deeper into them than plain noise, which would fail at the first column.
  const std::string seed_text =
      "-rw-r--r--  3.0 unx        6 tx stor 26-Dec-22 18:49 docs/File_Id.Diz\n"
      "-rw-r--r--                  10      10 100.0% -lh0- aba4 May 17  2024 docs/File_Id.Diz\n"
      "001) ../up.diz\n 11 UNIX              3          3 1.000 26-12-22 18:53:35 -rw-r--r-- ---  +0\n";
  // The seed is fixed, so a round that fails comes again on the next run and can be looked into.
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    std::string input = seed_text;
    // Between 1 and 20 changes: a few leave most of the entries readable, many break them up.
    const int changes = 1 + static_cast<int>(random() % 20);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = random() % input.size();
      // A change overwrites one byte, takes out up to 8 or puts in up to 4 copies of one byte. The
      // erase may ask for more than is left, as std::string stops at its end. Any byte value can
      // come up, zero and line ends among them.
      switch (random() % 3) {
        case 0: input[at] = static_cast<char>(random() % 256); break;
        case 1: input.erase(at, 1 + random() % 8); break;
        default: input.insert(at, std::string(1 + random() % 4, static_cast<char>(random() % 256))); break;
      }
      // The next change takes a remainder by input.size(), which would be a division by zero on an
      // empty string.
      if (input.empty()) input = "x";
    }
    // The three parsers have the same signature, which lets a braced list of their names become
    // one list of function pointers. Each gets the whole text, the entries meant for the other two
    // included.
    for (const auto& parse : {dos::parse_zipinfo, dos::parse_lha_listing, dos::parse_arj_listing})
      for (const Member& member : parse(input)) {
        // How many members come out is left open, as any count may be right for mangled text. What
        // has to hold is that each can be named, and that no name runs over the end of its line.
        EXPECT_FALSE(member.name.empty());
        EXPECT_EQ(member.name.find('\n'), std::string::npos);
      }
  }
}

// ---- names and patterns ----

TEST(MemberNames, LastComponentTakesEitherSeparator) {
  EXPECT_EQ(dos::last_component("docs/File_Id.Diz"), "File_Id.Diz");
  EXPECT_EQ(dos::last_component("DOCS\\FILE_ID.DIZ"), "FILE_ID.DIZ");
  EXPECT_EQ(dos::last_component("../../x"), "x");
  EXPECT_EQ(dos::last_component("plain"), "plain");
  // A name that ends in a separator has an empty last component, so a folder entry written like
  // this matches no request, not even "*.*".
  EXPECT_EQ(dos::last_component("dir/"), "");
}

// A member's name goes to unzip as a pattern, so the characters with a meaning there get a
// backslash: "a[b]/f.diz" becomes "a\[b\]/f.diz". Without it the brackets would be a class and
// match "ab/f.diz" instead.
TEST(UnzipPattern, EscapesEveryPatternCharacter) {
  // A hyphen is escaped at the very start alone, where unzip would take the word for an option
  // such as -d; in "a-b" it stays as it is. The backslashes are doubled here once more for C++.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"docs/File_Id.Diz", "docs/File_Id.Diz"},
      {"a[b]/f.diz", "a\\[b\\]/f.diz"},
      {"st*r/q?m", "st\\*r/q\\?m"},
      {"back\\sl", "back\\\\sl"},
      {"-d/file_id.diz", "\\-d/file_id.diz"},
      {"a-b", "a-b"},
  };
  for (const auto& [name, pattern] : cases) EXPECT_EQ(dos::unzip_pattern(name), pattern) << name;
}

// The answer leans towards true: it is enough that one reading of the pattern fits. A "*" also
// runs over a slash, so "*.diz" takes "docs/f.diz", and a "?" needs exactly one character. Upper
// and lower case differ, and the whole name has to fit, not its last part.
TEST(LhaPattern, MayMatchCoversEveryReading) {
  EXPECT_TRUE(dos::lha_pattern_may_match("file_id.diz", "file_id.diz"));
  EXPECT_FALSE(dos::lha_pattern_may_match("file_id.diz", "FILE_ID.DIZ"));
  EXPECT_TRUE(dos::lha_pattern_may_match("st*r/f.diz", "stXYr/f.diz"));
  EXPECT_TRUE(dos::lha_pattern_may_match("*.diz", "docs/f.diz"));
  EXPECT_TRUE(dos::lha_pattern_may_match("q?m", "qxm"));
  EXPECT_TRUE(dos::lha_pattern_may_match("a[b]", "ab"));    // as a class
  EXPECT_TRUE(dos::lha_pattern_may_match("a[b]", "a[b]"));  // as itself
  EXPECT_FALSE(dos::lha_pattern_may_match("docs/f.diz", "f.diz"));
  EXPECT_FALSE(dos::lha_pattern_may_match("a?", "a"));
}

// What counts is the first character after the last "/". "..\FILE_ID.DIZ" has no slash, so the
// whole name is its last part and starts with a dot. In "docs/..\FILE_ID.DIZ" the part after the
// slash does so too.
TEST(ArjNames, NamesArjNeverFinishesExtracting) {
  // arj splits at '/' alone; a last part that starts with a dot spins it.
  for (const char* spins : {"..\\FILE_ID.DIZ", "..\\..\\FILE_ID.DIZ", ".\\FILE_ID.DIZ", "...\\DESC.SDI",
                            "docs/..\\FILE_ID.DIZ", ".FILE_ID.DIZ", "a/.b", "..FILE_ID.DIZ"})
    EXPECT_TRUE(dos::arj_never_ends_on(spins)) << spins;
  // Climbing names with a slash are fine for this question: the last part of "../FILE_ID.DIZ" is
  // "FILE_ID.DIZ". A dot further in, as in "x..\FILE_ID.DIZ", does no harm, and the last part of
  // "dir/" is empty.
  for (const char* ends : {"FILE_ID.DIZ", "../FILE_ID.DIZ", "../../FILE_ID.DIZ", "a/../FILE_ID.DIZ",
                           "a\\..\\FILE_ID.DIZ", "\\FILE_ID.DIZ", "x..\\FILE_ID.DIZ", "dir/"})
    EXPECT_FALSE(dos::arj_never_ends_on(ends)) << ends;
}

// The result runs alongside the members, one flag for each. Only files are flagged, namely those
// that cannot be asked for by name without the risk of getting a link or a folder of that name;
// the link or folder itself stays false.
TEST(AmbiguousMembers, AFileOfTheNameOfALinkOrFolder) {
  // Places in this list are what the two expected lists below refer to: 0, 4 and 7 are files that
  // share their exact name with a link or a folder, while 6, 8 and 9 come close to one.
  const std::vector<Member> members = {
      {.name = "file_id.diz", .shown = "file_id.diz", .kind = MemberKind::file},
      {.name = "file_id.diz", .shown = "file_id.diz -> /etc/passwd", .kind = MemberKind::link},
      {.name = "desc.sdi", .shown = "desc.sdi", .kind = MemberKind::file},
      {.name = "docs", .shown = "docs", .kind = MemberKind::directory},
      {.name = "docs", .shown = "docs", .kind = MemberKind::file},
      {.name = "a -> b", .shown = "a -> b -> c", .kind = MemberKind::link},
      {.name = "a", .shown = "a", .kind = MemberKind::file},
      {.name = "a -> b", .shown = "a -> b", .kind = MemberKind::file},
      {.name = "d?cs", .shown = "d?cs", .kind = MemberKind::file},
      {.name = "DOCS", .shown = "DOCS", .kind = MemberKind::file},
  };
  // unzip's patterns match exactly; lhasa's are patterns, and a link's name
  // may end at any arrow of its column.
  EXPECT_EQ(dos::unzip_ambiguous(members),
            (std::vector<bool>{true, false, false, false, true, false, false, true, false, false}));
  // Two more flags than for unzip. File 6, "a", may be the link shown as "a -> b -> c" cut at its
  // first arrow, and file 8, "d?cs", matches the folder "docs" when read as a pattern. "DOCS"
  // stays false because case counts here.
  EXPECT_EQ(dos::lha_ambiguous(members),
            (std::vector<bool>{true, false, false, false, true, false, true, true, true, false}));
}

TEST(MembersMatching, ByLastComponentWithoutRegardToCase) {
  // The fields are given in order: name, shown, size, kind and number. The tests refer to members
  // by their place in this list, counted from 0.
  const std::vector<Member> members = {
      {"docs/File_Id.Diz", "", 1, MemberKind::file, ""},   {"desc.sdi", "", 1, MemberKind::file, ""},
      {"../FILE_ID.DIZ", "", 1, MemberKind::file, ""},     {"file_id.diz.bak", "", 1, MemberKind::file, ""},
      {"longname_file_id.diz", "", 1, MemberKind::file, ""}, {"DOCS\\DESC.SDI", "", 1, MemberKind::file, ""},
      {"dir/", "", 0, MemberKind::directory, ""},
      // A name that ends in a dot is no 8.3 name: placed as it is, it would
      // be seen under an alias rather than the name it was chosen by.
      {"readme.", "", 1, MemberKind::file, ""},
  };
  // The folder part plays no role and neither does case, so 0 and 2 match. "file_id.diz.bak" and
  // "longname_file_id.diz" hold the wanted name but are not equal to it.
  EXPECT_EQ(dos::members_matching(members, "FILE_ID.DIZ"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(dos::members_matching(members, "DESC.SDI"), (std::vector<std::size_t>{1, 5}));
  EXPECT_EQ(dos::members_matching(members, "*.SDI"), (std::vector<std::size_t>{1, 5}));
  // Even the widest pattern leaves out members whose last component is no 8.3 name: the one with
  // two dots, the one with 16 characters before its dot, the one ending in a dot and the folder
  // with an empty last component.
  EXPECT_EQ(dos::members_matching(members, "*.*"), (std::vector<std::size_t>{0, 1, 2, 5}));
  EXPECT_TRUE(dos::members_matching(members, "NONE.TXT").empty());
  // DOS takes "README" and "README." for the same name, so this is the request that would find
  // "readme." if such members were let through.
  EXPECT_TRUE(dos::members_matching(members, "README").empty());
}

// ---- settings ----

TEST(Settings, AWholeNumberOfDigitsAloneIsTaken) {
  // The value of a case counts only when taken is true; the others carry 0 there.
  struct Case {
    const char* text;
    bool taken;
    std::uint64_t value;
  };
  // The limits passed below are 1 and 1000. Under the lowest a text is refused, as "0" is, but
  // over the highest it is taken and brought down: "1001" gives 1000, and so does a row of nines
  // too long for 64 bits, so the digits must be read without wrapping round. Signs, spaces and
  // trailing letters are refused.
  const Case cases[] = {
      {"1", true, 1},           {"999", true, 999},         {"007", true, 7},
      {"99999999999999999999999", true, 1000},  // past the highest: the highest
      {"1001", true, 1000},     {"", false, 0},             {"0", false, 0},
      {"-5", false, 0},         {"+5", false, 0},           {" 5", false, 0},
      {"5 ", false, 0},         {"5k", false, 0},           {"0x10", false, 0},
      {"1e3", false, 0},
  };
  for (const Case& c : cases) {
    // This start value lies outside 1 to 1000, so it cannot be mistaken for a result.
    std::uint64_t value = 12345;
    EXPECT_EQ(dos::parse_setting(c.text, 1, 1000, value), c.taken) << c.text;
    // A refused text must leave the caller's value as it was, so that a default set beforehand
    // stays in force.
    EXPECT_EQ(value, c.taken ? c.value : 12345u) << c.text;
  }
}

TEST(Settings, ARefusedSettingIsNamedAndTheDefaultUsed) {
  // A null pointer means that the variable is not set, which is not the same as set but empty: the
  // first gives the default in silence, the second is refused with a message.
  struct Case {
    const char* cap;
    const char* timeout;
    dos::Limits limits;
    std::vector<std::string> refused;
  };
  // The two settings stand alone: one refused does not spoil the other. The default cap is 1u <<
  // 20, the 1048576 of the messages. A timeout of 100000 is over the highest and becomes 86400
  // without a word, since only refused texts are reported.
  const std::vector<Case> cases = {
      {nullptr, nullptr, {1u << 20, 30}, {}},
      {"5000", "7", {5000, 7}, {}},
      {"-5", "7", {1u << 20, 7},
       {"TEXTRT_MEMBER_CAP=-5 is no number of bytes (1 or more); the default 1048576 is used"}},
      {"1000", "soon", {1000, 30},
       {"TEXTRT_ARCHIVER_TIMEOUT=soon is no number of seconds (1 or more); the default 30 is used"}},
      {"0", "100000", {1u << 20, 86400},
       {"TEXTRT_MEMBER_CAP=0 is no number of bytes (1 or more); the default 1048576 is used"}},
      {"", "9", {1u << 20, 9},
       {"TEXTRT_MEMBER_CAP= is no number of bytes (1 or more); the default 1048576 is used"}},
      {"77", "", {77, 30},
       {"TEXTRT_ARCHIVER_TIMEOUT= is no number of seconds (1 or more); the default 30 is used"}},
  };
  for (const Case& c : cases) {
    // The variables are changed in a child process, so the environment of the test program stays
    // as it was for the tests that follow. The comparison is done in there too and comes back as
    // the exit status, 0 when limits and messages both agree.
    const int status = exit_status_in_child([&] {
      if (c.cap != nullptr) ::setenv("TEXTRT_MEMBER_CAP", c.cap, 1);
      else ::unsetenv("TEXTRT_MEMBER_CAP");
      if (c.timeout != nullptr) ::setenv("TEXTRT_ARCHIVER_TIMEOUT", c.timeout, 1);
      else ::unsetenv("TEXTRT_ARCHIVER_TIMEOUT");
      std::vector<std::string> refused;
      const dos::Limits limits = dos::limits_from_environment(refused);
      return limits.member_cap == c.limits.member_cap && limits.timeout_seconds == c.limits.timeout_seconds &&
                     refused == c.refused
                 ? 0
                 : 1;
    });
    EXPECT_EQ(status, 0) << (c.cap ? c.cap : "(none)") << " " << (c.timeout ? c.timeout : "(none)");
  }
}

// ---- choosing members ----

TEST(ChooseMembers, PicksEachMemberOnceAndNamesWhatIsNotFound) {
  TempFolder folder;
  // Only the names matter here, and the other fields keep their defaults. "long_readme.txt" has 11
  // characters before its dot and so is no DOS name: it is not chosen even when nothing is asked
  // for.
  const std::vector<Member> members = {
      {.name = "docs/File_Id.Diz"}, {.name = "desc.sdi"}, {.name = "FILE_ID.DIZ"}, {.name = "long_readme.txt"},
  };
  // A chosen member is written as its place in members and the name it gets on the DOS side, which
  // is its last component in capitals.
  struct Case {
    std::vector<std::string> requests;
    std::vector<std::pair<std::size_t, std::string>> chosen;
    std::vector<std::string> not_found;
  };
  // Three patterns that all match desc.sdi still choose it once. The folder in a request is
  // dropped: "DOCS\DESC.SDI" finds the desc.sdi of the top level. Two members may be chosen under
  // the same DOS name, as 2 and 0 are, so a caller has to be ready for that.
  const std::vector<Case> cases = {
      // No request asks for every member whose last component is a DOS
      // name; a member at the top level comes before one in a folder.
      {{}, {{1, "DESC.SDI"}, {2, "FILE_ID.DIZ"}, {0, "FILE_ID.DIZ"}}, {}},
      {{"file_id.diz"}, {{2, "FILE_ID.DIZ"}, {0, "FILE_ID.DIZ"}}, {}},
      {{"desc.sdi", "*.SDI", "d*.*"}, {{1, "DESC.SDI"}}, {}},
      {{"DOCS\\DESC.SDI"}, {{1, "DESC.SDI"}}, {}},
      // What is no DOS name is said first, then the patterns that match nothing.
      {{"none.txt", "desc.sdi", "a|b", "docs/"},
       {{1, "DESC.SDI"}},
       {"a|b (not a DOS name)", "docs/ (not a DOS name)", "NONE.TXT"}},
  };
  for (const Case& test : cases) {
    const dos::Choice choice = dos::choose_members(members, test.requests);
    std::vector<std::pair<std::size_t, std::string>> chosen;
    // Turned into pairs, so that the whole list can be compared and printed at once.
    for (const dos::Selection& selection : choice.chosen) chosen.emplace_back(selection.index, selection.dos_name);
    EXPECT_EQ(chosen, test.chosen) << testing::PrintToString(test.requests);
    EXPECT_EQ(choice.not_found, test.not_found) << testing::PrintToString(test.requests);
  }
}

// The sort is by the number of folders in the name and, where that is equal, by the place in the
// archive.
TEST(ChooseMembers, TheTopLevelComesFirstThenTheFirstStored) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> names;
    std::vector<std::size_t> order;
  };
  // In the second case 2 lies in no folder, 1 and 3 in one each and keep their stored order, and 0
  // in two, which gives 2, 1, 3, 0. A leading "./" does not count as a folder, so "./FILE_ID.DIZ"
  // stays ahead of the plain name stored after it.
  const std::vector<Case> cases = {
      {{"DOCS/FILE_ID.DIZ", "FILE_ID.DIZ"}, {1, 0}},
      {{"A/B/FILE_ID.DIZ", "A/FILE_ID.DIZ", "FILE_ID.DIZ", "C/FILE_ID.DIZ"}, {2, 1, 3, 0}},
      {{"FILE_ID.DIZ", "file_id.diz", "DOCS\\FILE_ID.DIZ"}, {0, 1, 2}},
      {{"./FILE_ID.DIZ", "X/FILE_ID.DIZ", "FILE_ID.DIZ"}, {0, 2, 1}},
  };
  for (const Case& test : cases) {
    std::vector<Member> members;
    for (const std::string& name : test.names) members.push_back({.name = name});
    std::vector<std::size_t> order;
    for (const dos::Selection& selection : dos::choose_members(members, {"file_id.diz"}).chosen)
      order.push_back(selection.index);
    EXPECT_EQ(order, test.order) << testing::PrintToString(test.names);
  }
}

// ---- the work folder and placing files ----

bool is_link(const std::string& path) {
  struct stat status{};
  // lstat looks at the link itself, where stat would follow it and report on the file behind it. A
  // path that is not there gives false.
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

TEST(Workspace, FirstFolderIsTheWorkFolderWhenItHoldsExtractionsOnly) {
  TempFolder folder;
  // Declared outside the block, because the path is needed after the Workspace has gone.
  std::string work;
  {
    dos::Workspace workspace;
    // No folder is made until one is asked for, and until then the path is empty.
    EXPECT_TRUE(workspace.path().empty());
    // With nothing but extractions to hold, the work folder itself serves as the first folder.
    // Later ones are numbered within it from 1, so the second call gives "/1".
    const std::string first = workspace.new_folder(dos::WorkFolderHolds::extractions_only);
    work = workspace.path();
    EXPECT_EQ(first, work);
    // Searching backwards from position 0 can only find the text at the very start, which makes
    // this a test for a prefix.
    EXPECT_EQ(work.rfind("./.textrt-", 0), 0u) << work;  // hidden from the DOS side
    EXPECT_EQ(workspace.new_folder(dos::WorkFolderHolds::extractions_only), work + "/1");
    EXPECT_EQ(workspace.new_folder(dos::WorkFolderHolds::extractions_only), work + "/2");
  }
  // The end of the block has run the destructor, which takes the work folder and the numbered ones
  // in it away.
  EXPECT_FALSE(folder.exists(work));
}

TEST(Workspace, FirstFolderIsOneOfItsOwnBesideOtherFiles) {
  TempFolder folder;
  dos::Workspace workspace;
  // When other files are to lie in the work folder, even the first extraction gets a numbered
  // folder, so what an archiver writes cannot mix with them.
  const std::string first = workspace.new_folder(dos::WorkFolderHolds::more_than_extractions);
  EXPECT_FALSE(workspace.path().empty());
  EXPECT_EQ(first, workspace.path() + "/1");
}

TEST(Workspace, GoesWithAllItHoldsButNothingALinkPointsTo) {
  TempFolder folder;
  folder.write("outside.txt", "kept");
  std::string work;
  {
    dos::Workspace workspace;
    const std::string extraction = workspace.new_folder(dos::WorkFolderHolds::more_than_extractions);
    work = workspace.path();
    // A file and folders two deep, so the removal has to work its way down and cannot rely on an
    // empty folder.
    folder.write(extraction + "/part.txt", "x");
    folder.make_folder(extraction + "/deep/er");
    // The link lies inside the work folder and points out of it. A removal that followed it would
    // take outside.txt along.
    ASSERT_EQ(symlink(folder.at("outside.txt").c_str(), (work + "/link").c_str()), 0);
  }
  EXPECT_FALSE(folder.exists(work));
  EXPECT_EQ(folder.read("outside.txt"), "kept");
}

TEST(Workspace, EmptyFolderKeepsTheFolder) {
  TempFolder folder;
  folder.make_folder("work/inner");
  folder.write("work/inner/a.txt", "a");
  folder.write("work/b.txt", "b");
  // Only the contents go, at any depth; the folder stays and can be filled again.
  dos::empty_folder(folder.at("work"));
  EXPECT_TRUE(folder.exists("work"));
  EXPECT_FALSE(folder.exists("work/inner"));
  EXPECT_FALSE(folder.exists("work/b.txt"));
}

// One entry that is neither a plain file nor a folder makes the whole answer false, and so does a
// file with a second name elsewhere. Empty folders beside the file do no harm and are not listed.
TEST(PlainFilesIn, TrustsPlainFilesOfTheirOwnOnly) {
  enum class Extra { none, empty_folder, link, hard_link, fifo };
  struct Case {
    Extra extra;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {Extra::none, true}, {Extra::empty_folder, true}, {Extra::link, false}, {Extra::hard_link, false},
      {Extra::fifo, false},
  };
  for (const Case& test : cases) {
    TempFolder folder;
    folder.make_folder("out");
    folder.write("out/FILE_ID.DIZ", "12345");
    switch (test.extra) {
      case Extra::none: break;
      case Extra::empty_folder: folder.make_folder("out/docs"); break;
      case Extra::link: ASSERT_EQ(symlink("/etc/passwd", folder.at("out/x").c_str()), 0); break;
      // The second name lies outside "out", so nothing in that folder looks odd; only the link
      // count of the file, now 2, gives it away.
      case Extra::hard_link: ASSERT_EQ(link(folder.at("out/FILE_ID.DIZ").c_str(), folder.at("twin").c_str()), 0); break;
      case Extra::fifo: ASSERT_EQ(mkfifo(folder.at("out/x").c_str(), 0600), 0); break;
    }
    std::vector<dos::ExtractedFile> found;
    EXPECT_EQ(dos::plain_files_in(folder.at("out"), found), test.trusted) << static_cast<int>(test.extra);
    // What was found is looked at only when the answer was true. The name comes without its
    // folder, and the size is that of the five bytes written above.
    if (test.trusted) {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].name, "FILE_ID.DIZ");
      EXPECT_EQ(found[0].size, 5u);
    }
  }
}

TEST(PutIntoPlace, ReplacesOnlyWhereAllowedAndNeverThroughALink) {
  enum class There { nothing, file, link };
  struct Case {
    dos::Placing placing;
    There there;
    dos::Placed placed;
    // Read through a link if there is one. That is why the refused case with a link expects "old",
    // the contents of OLD.TXT.
    std::string target_holds;  // what reading the target gives afterwards
  };
  // A new file gives way to anything already there, a link included. Placing over something
  // replaces the link itself with a plain file and does not write into the file it points to.
  const std::vector<Case> cases = {
      {dos::Placing::new_file, There::nothing, dos::Placed::done, "extracted"},
      {dos::Placing::new_file, There::file, dos::Placed::exists, "old"},
      {dos::Placing::new_file, There::link, dos::Placed::exists, "old"},
      {dos::Placing::over_existing, There::file, dos::Placed::done, "extracted"},
      {dos::Placing::over_existing, There::link, dos::Placed::done, "extracted"},
  };
  for (const Case& test : cases) {
    const std::string label = std::to_string(static_cast<int>(test.placing)) + "/" +
                              std::to_string(static_cast<int>(test.there));
    TempFolder folder;
    folder.write("x1", "extracted");
    // The set-user-ID bit and a mode for the owner alone, neither of which may survive the move.
    ASSERT_EQ(chmod(folder.at("x1").c_str(), 04700), 0);
    folder.write("OLD.TXT", "old");
    if (test.there == There::file) folder.write("FILE.TXT", "old");
    if (test.there == There::link) {
      // The target is relative, so FILE.TXT leads to OLD.TXT in the same folder.
      ASSERT_EQ(symlink("OLD.TXT", folder.at("FILE.TXT").c_str()), 0);
    }
    EXPECT_EQ(dos::put_into_place(folder.at("x1"), {.root = folder.path(), .beneath = "FILE.TXT"}, test.placing), test.placed) << label;
    EXPECT_EQ(folder.read("FILE.TXT"), test.target_holds) << label;
    EXPECT_EQ(folder.read("OLD.TXT"), "old") << label;  // what a link points to stays
    const bool moved = test.placed == dos::Placed::done;
    // The extracted file is moved and not copied: it is gone after success, and still there for
    // the caller when it was refused.
    EXPECT_EQ(folder.exists("x1"), !moved) << label;
    if (moved) {
      struct stat status{};
      // lstat again, since stat would report a plain file even if the link were still in place.
      ASSERT_EQ(lstat(folder.at("FILE.TXT").c_str(), &status), 0);
      EXPECT_TRUE(S_ISREG(status.st_mode)) << label;
      // 04700 went in and 0644 has to come out, compared over all twelve mode bits so that a
      // special bit left behind would show.
      EXPECT_EQ(status.st_mode & 07777, 0644u) << label;  // no modes from the archive
    } else {
      // After a refusal the target is still what it was: a link remains a link and is not turned
      // into a copy.
      EXPECT_EQ(is_link(folder.at("FILE.TXT")), test.there == There::link) << label;
    }
  }
}

// A missing folder is not made on the way. The answer is failed and not exists, so a caller can
// tell a name that is taken from a place that cannot be used.
TEST(PutIntoPlace, FailsWhereNoFileCanBe) {
  TempFolder folder;
  folder.write("x1", "extracted");
  // Cleared first, so that a value left by an earlier call cannot satisfy the check below.
  errno = 0;
  EXPECT_EQ(dos::put_into_place(folder.at("x1"), {.root = folder.path(), .beneath = "MISSING/FILE.TXT"},
                                dos::Placing::new_file),
            dos::Placed::failed);
  // The reason has to reach the caller in errno, so no clean-up after the failed step may
  // overwrite it.
  EXPECT_EQ(errno, ENOENT);
  // The extracted file is left whole, so nothing is lost by a failed attempt.
  EXPECT_EQ(folder.read("x1"), "extracted");
}

}  // namespace
