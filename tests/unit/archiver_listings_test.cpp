// The parsers of what the archivers list: zipinfo, lha and arj listings
// read into members, and lines of other shapes, random and mangled input
// ignored.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/formats/archiver_listings.h"
#include "test_support.h"

namespace {

using dos::Member;
using dos::MemberKind;

// One member as a test expects it. It covers the name, size, kind and number of a Member but not
// its shown text, so a test that cares about that text checks it separately.
struct Expected {
  std::string name;
  std::uint64_t size;
  MemberKind kind;
  // Empty unless a row gives it, and only the arj tests do. The comparison still runs for the
  // other rows, so the zipinfo and lha tests also check that their parsers leave number empty.
  std::string number = {};
};

// Compares by position, so the parsers must keep the order of the listing. The count is checked
// first and a mismatch returns at once, because the loop indexes members by the length of
// expected. The index is printed with each failure to point at the row.
void expect_members(const std::vector<Member>& members, const std::vector<Expected>& expected) {
  ASSERT_EQ(members.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(members[i].name, expected[i].name) << i;
    EXPECT_EQ(members[i].size, expected[i].size) << i;
    EXPECT_EQ(members[i].kind, expected[i].kind) << i;
    EXPECT_EQ(members[i].number, expected[i].number) << i;
  }
}

// Nine members must come from twelve lines: the two heading lines and the totals line give none.
// The rows differ in their first letter, which goes with the kind: l is a link, d a directory, p
// other, while both - and ? count as files.
TEST(ParseZipinfo, ReadsNamesSizesAndKinds) {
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
  // A name is everything after the single space behind the time. The row with two spaces there
  // keeps one of them, as " leading space", while its closing \r is dropped. A directory keeps its
  // slash and a DOS path its backslashes.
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

// Each line is parsed alone, so a single one wrongly accepted makes its result non-empty. The last
// has a size of twenty nines, above the 64-bit maximum of 18446744073709551615: the line must be
// dropped, not given a wrapped or clamped size.
TEST(ParseZipinfo, IgnoresLinesOfOtherShapes) {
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

// The columns before the sizes vary: the owner may be absent, and [generic] or [MS-DOS] may stand
// where the permissions do. The size wanted is the second number, so OLD.TXT with 1200 packed
// gives 4000. Method -lhd- serves both the directory and the link, so it can't tell them apart. A
// name that itself contains -lh5- must come through whole.
TEST(ParseLhaListing, ReadsNamesSizesAndKinds) {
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
  // The name of a link stops before its arrow, while shown keeps the text as listed, target
  // included.
  EXPECT_EQ(members[3].shown, "link.diz -> /etc/passwd");
}

// The rows lack a name, have a packed size that is no number (though the size after it is fine),
// or have nothing before the arrow. The last must give no member rather than one with an empty
// name.
TEST(ParseLhaListing, IgnoresLinesOfOtherShapes) {
  for (const std::string listing : {"", "garbage line\n", "-rw-r--r-- 10 10 100.0% -lh0- aba4 May 17  2024\n",
                                    "-rw-r--r--  x  10 100.0% -lh0- aba4 May 17  2024 name\n",
                                    // a link whose name is empty before its arrow
                                    "lrwxrwxrwx     1000/1000      3       3 100.0% -lh0- 8e11 May 17  2024  -> x\n"})
    EXPECT_TRUE(dos::parse_lha_listing(listing).empty()) << listing;
}

// Here a member spans lines: number and name first, then the details, then perhaps DTA, DTC or
// SymLink lines that must not become members. A host name may hold a space, as ATARI ST does, so
// counting words from the left would misplace the sizes.
TEST(ParseArjListing, ReadsNumbersNamesSizesAndKinds) {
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
  // Numbers stay text, with their zeros. Only the first one on a line counts: "1000) 001)
  // fake.diz" is number 1000 with the name "001) fake.diz".
  expect_members(dos::parse_arj_listing(listing), {
                                                      {"../up.diz", 3, MemberKind::file, "001"},
                                                      {"sp ace/File_Id.Diz", 2000000, MemberKind::file, "002"},
                                                      {"lnk.diz", 0, MemberKind::link, "003"},
                                                      {"folder", 0, MemberKind::directory, "004"},
                                                      {"001) fake.diz", 9, MemberKind::file, "1000"},
                                                  });
}

// A name waits for the detail line right after it. Here 002 replaces 001, which never got one, and
// takes the size 3 under its own number; 003 meets the end of the input and is dropped.
TEST(ParseArjListing, ANameWithoutItsDetailLineIsNoMember) {
  const std::string listing =
      "001) lost.diz\n"
      "002) found.diz\n"
      " 11 UNIX              3          3 1.000 26-12-22 18:53:35 -rw-r--r-- ---  +0  \n"
      "003) trailing.diz\n";
  expect_members(dos::parse_arj_listing(listing), {{"found.diz", 3, MemberKind::file, "002"}});
}

// Whatever bytes come in, the parsers end and give members with names.
TEST(ListingParsers, SurviveRandomAndMangledInput) {
  // One valid entry for each parser, so that a few changes leave input close to what it accepts.
  // Each parser also gets the other two formats.
  const std::string seed_text =
      "-rw-r--r--  3.0 unx        6 tx stor 26-Dec-22 18:49 docs/File_Id.Diz\n"
      "-rw-r--r--                  10      10 100.0% -lh0- aba4 May 17  2024 docs/File_Id.Diz\n"
      "001) ../up.diz\n 11 UNIX              3          3 1.000 26-12-22 18:53:35 -rw-r--r-- ---  +0\n";
  // A fixed seed, so a failing round comes back when the test is run again.
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    std::string input = seed_text;
    const int changes = 1 + static_cast<int>(random() % 20);
    for (int i = 0; i < changes; ++i) {
      // The remainder needs a non-empty input, and keeps the position inside it, as erase and
      // insert require.
      const std::size_t at = random() % input.size();
      switch (random() % 3) {
        case 0: input[at] = static_cast<char>(random() % 256); break;
        // Removes one to eight bytes; near the end erase takes only what is left.
        case 1: input.erase(at, 1 + random() % 8); break;
        default: input.insert(at, std::string(1 + random() % 4, static_cast<char>(random() % 256))); break;
      }
      // The next change takes a remainder by the size, which must not be zero.
      if (input.empty()) input = "x";
    }
    for (const auto& parse : {dos::parse_zipinfo, dos::parse_lha_listing, dos::parse_arj_listing})
      for (const Member& member : parse(input)) {
        // How many members survive the changes is left open; only what holds for each one is
        // checked.
        EXPECT_FALSE(member.name.empty());
        // A name comes from a single line, so a newline in it would mean that two lines had been
        // run together.
        EXPECT_EQ(member.name.find('\n'), std::string::npos);
      }
  }
}

}  // namespace
