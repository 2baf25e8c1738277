// The in-process readers of archive directories, against the archivers' own
// listings: archives made for real with zip and arj, and LZH archives from
// the tests' writer (lhasa only extracts), harmful ones included. A reader
// either gives exactly the members that the listing parser gives for the
// archiver's listing, or refuses, and then the listing is used: what the
// three readers share (each reader alone: zip_, arj_ and
// lzh_directory_test.cpp).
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

TEST_F(DirectoriesTest, TruncatedArchivesAreRefusedOrListedAlike) {
  const std::vector<Case> cases = {zip_cases()[0], arj_cases()[0], arj_cases()[2], lzh_cases()[0], lzh_cases()[2]};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string bytes = read_file(make(cases[i], static_cast<int>(i)));
    std::vector<Member> whole;
    ASSERT_TRUE(read_directory(cases[i].kind, bytes, whole)) << cases[i].name;
    std::size_t taken = 0;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      std::vector<Member> read;
      if (!read_directory(cases[i].kind, std::string_view(bytes).substr(0, length), read)) continue;
      ++taken;
      // Only an LZH archive cut between two members, or before its end
      // byte, is still one.
      EXPECT_EQ(cases[i].kind, Kind::lzh) << cases[i].name << " cut to " << length;
      if (length + 1 < bytes.size()) {
        EXPECT_LT(read.size(), whole.size()) << cases[i].name << " cut to " << length;
      }
      expect_read_agrees(cases[i].kind, root, bytes.substr(0, length), cases[i].name + " cut to " + std::to_string(length));
    }
    if (cases[i].kind != Kind::lzh) {
      EXPECT_EQ(taken, 0u) << cases[i].name;
    }
  }
}

TEST_F(DirectoriesTest, ChangedBytesAreRefusedOrListedAlike) {
  const std::vector<Case> cases = {zip_cases()[0], zip_cases()[8], arj_cases()[2], lzh_cases()[0], lzh_cases()[3]};
  std::mt19937 random(20240517);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string bytes = read_file(make(cases[i], static_cast<int>(i)));
    for (int round = 0; round < 300; ++round) {
      std::string changed = bytes;
      const int changes = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < changes; ++k) changed[random() % changed.size()] = static_cast<char>(random() % 256);
      expect_read_agrees(cases[i].kind, root, changed, cases[i].name + " round " + std::to_string(round));
    }
  }
}

TEST(ArchiveDirectories, GarbageIsRefused) {
  // Random bytes, also behind each kind's signature, and headers whose
  // sizes point past the end or loop.
  std::mt19937 random(7);
  const std::vector<std::string> starts = {"", "PK\x03\x04", std::string("\x60\xea", 2), "\x20\x00-lh0-",
                                           std::string("\x1a\x00-lh5-", 7)};
  for (const std::string& start : starts) {
    for (int round = 0; round < 300; ++round) {
      std::string bytes = start;
      const std::size_t length = random() % 600;
      for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(random() % 256);
      for (Kind kind : {Kind::zip, Kind::arj, Kind::lzh}) {
        std::vector<Member> members;
        EXPECT_FALSE(read_directory(kind, bytes, members)) << round;
        EXPECT_TRUE(members.empty()) << round;
      }
    }
  }
  const std::vector<std::pair<Kind, std::string>> crafted = {
      // An end record whose directory lies beyond the archive.
      {Kind::zip, std::string("PK\x05\x06\0\0\0\0\x01\0\x01\0\xff\xff\xff\x7f\0\0\0\0\0\0", 22)},
      // An end record of 0xFFFF entries over an empty directory.
      {Kind::zip, std::string("PK\x05\x06\0\0\0\0\xff\xff\xff\xff\0\0\0\0\0\0\0\0\0\0", 22)},
      // An ARJ header larger than arj allows.
      {Kind::arj, std::string("\x60\xea\x29\x0a", 4) + std::string(2700, 'x')},
      // A level 2 header whose extended header runs past it.
      {Kind::lzh, std::string("\x1c\x00-lh0-\0\0\0\0\0\0\0\0\0\0\0\0\x20\x02\0\0U\xff\xff\0\0\0", 28)},
      // A level 1 header with a chain of empty extended headers.
      {Kind::lzh, std::string("\x1a\x00-lh0-\xff\xff\xff\xff\0\0\0\0\0\0\0\0\x20\x01\0\0\0M\x03\0", 28) +
                      std::string(600, '\0')},
  };
  for (const auto& [kind, bytes] : crafted) {
    std::vector<Member> members;
    EXPECT_FALSE(read_directory(kind, bytes, members)) << static_cast<int>(kind);
  }
}

TEST(ArchiveDirectories, ShortReadsAreRefused) {
  // A file that shrinks while it is read gives fewer bytes than asked for.
  const std::string data = "PK\x05\x06" + std::string(18, '\0');
  dos::ArchiveBytes archive;
  archive.size = 1000;
  archive.read = [&data](std::uint64_t, std::size_t length, std::string& out) {
    out = data.substr(0, std::min(length, data.size()));
    return true;
  };
  std::vector<Member> members;
  EXPECT_FALSE(dos::read_zip_directory(archive, members));
  EXPECT_FALSE(dos::read_arj_directory(archive, members));
  EXPECT_FALSE(dos::read_lzh_directory(archive, members));
}

}  // namespace
