// Member names: the last component, 8.3, capitals, the patterns unzip and
// lha are given, the names arj never finishes extracting, and members that
// asking for another could bring out.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/formats/archiver_listings.h"
#include "dos/formats/member_names.h"
#include "test_support.h"

namespace {

using dos::Member;
using dos::MemberKind;

// Checks the functions that take a member's name apart, turn it into a pattern for a host
// unpacker, or tell which names would cause trouble there. The tests call them on literal names,
// touch no files and share no state. The last test passes a whole list, because whether a member
// is ambiguous depends on the members around it.
TEST(MemberNames, LastComponentTakesEitherSeparator) {
  EXPECT_EQ(dos::last_component("docs/File_Id.Diz"), "File_Id.Diz");
  EXPECT_EQ(dos::last_component("DOCS\\FILE_ID.DIZ"), "FILE_ID.DIZ");
  EXPECT_EQ(dos::last_component("../../x"), "x");
  EXPECT_EQ(dos::last_component("plain"), "plain");
  EXPECT_EQ(dos::last_component("dir/"), "");
}

TEST(UnzipPattern, EscapesEveryPatternCharacter) {
  // A minus is escaped only where it begins the name, where unzip could take it for an option:
  // "-d/file_id.diz" gains a backslash and "a-b" stays as it is. A slash is left alone, and a
  // backslash in the name is doubled.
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

TEST(LhaPattern, MayMatchCoversEveryReading) {
  EXPECT_TRUE(dos::lha_pattern_may_match("file_id.diz", "file_id.diz"));
  EXPECT_FALSE(dos::lha_pattern_may_match("file_id.diz", "FILE_ID.DIZ"));
  EXPECT_TRUE(dos::lha_pattern_may_match("st*r/f.diz", "stXYr/f.diz"));
  // The star runs across a slash, so a pattern without a folder can still reach into one.
  EXPECT_TRUE(dos::lha_pattern_may_match("*.diz", "docs/f.diz"));
  EXPECT_TRUE(dos::lha_pattern_may_match("q?m", "qxm"));
  EXPECT_TRUE(dos::lha_pattern_may_match("a[b]", "ab"));    // as a class
  EXPECT_TRUE(dos::lha_pattern_may_match("a[b]", "a[b]"));  // as itself
  EXPECT_FALSE(dos::lha_pattern_may_match("docs/f.diz", "f.diz"));
  // A question mark needs a character to stand for; it does not match nothing.
  EXPECT_FALSE(dos::lha_pattern_may_match("a?", "a"));
}

TEST(ArjNames, NamesArjNeverFinishesExtracting) {
  // arj splits at '/' alone; a last part that starts with a dot spins it.
  for (const char* spins : {"..\\FILE_ID.DIZ", "..\\..\\FILE_ID.DIZ", ".\\FILE_ID.DIZ", "...\\DESC.SDI",
                            "docs/..\\FILE_ID.DIZ", ".FILE_ID.DIZ", "a/.b", "..FILE_ID.DIZ"})
    EXPECT_TRUE(dos::arj_never_ends_on(spins)) << spins;
  // The dot counts only at the start of what follows the last '/'. "docs/..\FILE_ID.DIZ" leaves
  // "..\FILE_ID.DIZ" and spins, while "../FILE_ID.DIZ" leaves "FILE_ID.DIZ" and ends. "dir/"
  // leaves an empty part, which ends too.
  for (const char* ends : {"FILE_ID.DIZ", "../FILE_ID.DIZ", "../../FILE_ID.DIZ", "a/../FILE_ID.DIZ",
                           "a\\..\\FILE_ID.DIZ", "\\FILE_ID.DIZ", "x..\\FILE_ID.DIZ", "dir/"})
    EXPECT_FALSE(dos::arj_never_ends_on(ends)) << ends;
}

TEST(AmbiguousMembers, AFileOfTheNameOfALinkOrFolder) {
  // Both answers hold one flag per entry, in this order. Links and folders are not flagged
  // themselves, only the files that share a name with one.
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
  // Two more files are flagged than for unzip. "a" is, because the link's column "a -> b -> c" may
  // be cut at its first arrow, and "d?cs" is, because as a pattern it matches the folder "docs".
  // "DOCS" stays clear, as case counts.
  EXPECT_EQ(dos::lha_ambiguous(members),
            (std::vector<bool>{true, false, false, false, true, false, true, true, true, false}));
}

}  // namespace
