// The in-process reader of ARJ directories, against arj's listing of
// archives made for real with arj: harmful ones, numbers past a thousand,
// and an archive cut short.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "test_support.h"

#include "dos/formats/arj_directory.h"
#include "dos/formats/archiver_listings.h"
#include "dos/formats/lzh_directory.h"
#include "dos/formats/zip_directory.h"


#include "archive_directories_fixture.h"

namespace fs = std::filesystem;
using namespace directories_fixture;
using dos::Member;
using dos::MemberKind;

namespace {

// Checks the ARJ reader in three ways: on the shared cases, on numbering in an archive of 1002
// members, and on every shorter prefix of two archives. The numbering test has arj build its
// archive and compares what is read with what listed_members gives. The prefix test takes the
// reading of the uncut bytes as its reference.
TEST_F(DirectoriesTest, ArjMembersAreTheListingsOrRefused) { check_cases(arj_cases()); }

TEST_F(DirectoriesTest, ArjNumbersPassAThousand) {
  const fs::path stage = root / "many";
  for (int i = 0; i < 1002; ++i) write_file(stage / ("F" + std::to_string(i) + ".TXT"), std::to_string(i));
  ASSERT_EQ(run_in(stage, {"arj", "a", "-y", "-e", "A.ARC", "*.TXT"}).status, 0);
  std::vector<Member> read;
  ASSERT_TRUE(read_directory(Kind::arj, read_file(stage / "A.ARC"), read));
  ASSERT_EQ(read.size(), 1002u);
  EXPECT_EQ(read.front().number, "001");
  // Index 999 is the thousandth member. Numbers are padded to three digits, as in 001, and widen
  // to four from here on.
  EXPECT_EQ(read[999].number, "1000");
  std::vector<Member> listed;
  ASSERT_TRUE(listed_members(Kind::arj, stage / "A.ARC", listed));
  expect_same_members(read, listed, "1002 members");
}

TEST_F(DirectoriesTest, AnArjCutShortGivesTheMembersBeforeTheCut) {
  // The archives are picked by their place in arj_cases(), so reordering that list changes what is
  // cut.
  for (std::size_t c : {0u, 2u}) {
    const Case arj = arj_cases()[c];
    const std::string bytes = read_file(make(arj, static_cast<int>(c)));
    std::vector<Member> whole;
    ASSERT_TRUE(read_arj_directory(bytes_in_memory(bytes), whole)) << arj.name;
    std::vector<Member> none;
    EXPECT_FALSE(read_damaged_arj_directory(bytes_in_memory(bytes), none)) << "a whole archive is not damaged";
    std::size_t given = 0;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      const std::string_view cut = std::string_view(bytes).substr(0, length);
      std::vector<Member> read;
      // A cut may be refused. given counts those that were not, so the test cannot pass by
      // refusing them all.
      if (!read_damaged_arj_directory(bytes_in_memory(cut), read)) continue;
      ++given;
      // Asserted first, since the loop below indexes whole with positions of read.
      ASSERT_LE(read.size(), whole.size()) << arj.name << " cut to " << length;
      for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, whole[i].name) << arj.name << " cut to " << length;
        EXPECT_EQ(read[i].number, whole[i].number);
        EXPECT_EQ(read[i].stored->crc, whole[i].stored->crc);
      }
    }
    EXPECT_GT(given, 0u) << arj.name << ": no cut gave the members before it";
  }
}

}  // namespace
