// Our decoder of ARJ member data against arj itself: archives made at test
// time with arj a -m0 to -m4 of members of every shape (empty, a few bytes,
// far larger than arj's window of 26,624 bytes, repeats from beyond it,
// bytes that do not compress, one byte over and over), members changed in
// ways arj never writes them (arj_data_changes_test.cpp), hand-made streams
// (arj_data_streams_test.cpp), and the cap. A member either decodes to exactly what arj
// extracts, or is refused: then the adapter leaves it to arj.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "test_support.h"

#include "dos/formats/arj_data.h"
#include "dos/formats/arj_directory.h"
#include "dos/formats/member_data.h"

#include "arj_data_fixture.h"

namespace fs = std::filesystem;
using namespace arj_fixture;
using dos::Decoded;
using dos::Member;

namespace {

TEST_F(ArjDataTest, EachMethodDecodesEveryMemberAsStored) {
  const std::vector<Content> files = contents();
  std::set<std::string> methods_seen;
  for (int method = 0; method <= 4; ++method) {
    const std::string label = "-m" + std::to_string(method);
    const std::string bytes = read_file(make(files, {label}));
    const std::vector<Member> members = directory_of(bytes);
    ASSERT_EQ(members.size(), files.size()) << label;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const Member& member = members[i];
      ASSERT_TRUE(member.stored) << label << " " << member.name;
      EXPECT_TRUE(dos::decodes_in_process(member)) << label << " " << member.name;
      methods_seen.insert(member.stored->method);
      if (member.name == "WORDS.TXT") {
        EXPECT_EQ(member.stored->method, std::to_string(method)) << "arj stored the words otherwise";
      }
      const Outcome outcome = decode(bytes, member);
      EXPECT_EQ(outcome.result, Decoded::whole) << label << " " << member.name;
      EXPECT_TRUE(outcome.out == files[i].data) << label << " " << member.name << ": " << outcome.out.size()
                                                << " bytes of " << files[i].data.size();
      // Nothing past the member's own data is read.
      const std::uint64_t data_end = i + 1 < members.size() ? members[i + 1].stored->header_offset : bytes.size();
      EXPECT_LE(outcome.farthest, data_end) << label << " " << member.name;
    }
  }
  EXPECT_EQ(methods_seen, (std::set<std::string>{"0", "1", "2", "3", "4"}));
}

TEST_F(ArjDataTest, TextAndBinaryMembersOfEveryMethodAgreeWithArj) {
  // arj -t1 stores text files as text; arj extracts the member, and so do we.
  std::mt19937 random(7);
  const std::vector<Content> files = {{"TEXT.TXT", words(random, 70000)}, {"SHORT.TXT", "a short text\r\n"}};
  for (int method = 0; method <= 4; ++method) {
    for (const char* type : {"-t0", "-t1"}) {
      const std::string label = std::string(type) + " -m" + std::to_string(method);
      const std::string bytes = read_file(make(files, {type, "-m" + std::to_string(method)}));
      for (const Member& member : directory_of(bytes)) {
        const Outcome outcome = decode(bytes, member);
        EXPECT_EQ(outcome.result, Decoded::whole) << label << " " << member.name;
        EXPECT_EQ(arj_extracts(bytes, member), outcome.out) << label << " " << member.name;
      }
    }
  }
}

TEST_F(ArjDataTest, MultiVolumeSetsAreLeftToArj) {
  std::mt19937 random(11);
  const std::string noise = random_bytes(random, 120000);
  const fs::path first = make({{"NOISE.BIN", noise}, {"FILE_ID.DIZ", "desc\r\n"}}, {"-v50k"});
  int volumes = 0;
  for (const auto& entry : fs::directory_iterator(first.parent_path())) {
    if (entry.path().stem() != "A") continue;
    ++volumes;
    const std::string bytes = read_file(entry.path());
    std::vector<Member> members;
    const bool read = dos::read_arj_directory(bytes_in_memory(bytes), members);
    for (const Member& member : members) {
      EXPECT_FALSE(dos::decodes_in_process(member)) << entry.path() << " " << member.name;
    }
    EXPECT_FALSE(read && !members.empty()) << entry.path();
  }
  EXPECT_EQ(volumes, 3);
}

TEST_F(ArjDataTest, NoMoreThanTheCapAndTheWriterTakes) {
  const std::vector<Content> files = contents();
  for (int method = 0; method <= 4; ++method) {
    const std::string bytes = read_file(make({files[3], files[1]}, {"-m" + std::to_string(method)}));
    const std::vector<Member> members = directory_of(bytes);
    ASSERT_EQ(members.size(), 2u);
    const Member& words_member = members[0];
    const std::uint64_t size = words_member.size;
    struct Case {
      std::uint64_t cap;
      std::uint64_t refuse_after;
      Decoded result;
      std::uint64_t most_written;
    };
    const std::vector<Case> cases = {
        {size, no_cap, Decoded::whole, size},
        {size - 1, no_cap, Decoded::refused, 0},  // over the cap: refused before any is decoded
        {1, no_cap, Decoded::refused, 0},
        {no_cap, 0, Decoded::failed, 0},
        {no_cap, 40000, Decoded::failed, 40000 + 65536},
    };
    for (const Case& c : cases) {
      const Outcome outcome = decode(bytes, words_member, c.cap, c.refuse_after);
      EXPECT_EQ(outcome.result, c.result) << method << " cap " << c.cap << " refusing after " << c.refuse_after;
      EXPECT_LE(outcome.out.size(), c.most_written) << method << " cap " << c.cap;
    }
  }
}

TEST_F(ArjDataTest, ACutArchiveNeverGivesOtherBytes) {
  const std::vector<Content> files = contents();
  for (int method = 1; method <= 4; ++method) {
    const std::string bytes = read_file(make({files[4], files[1], files[5]}, {"-m" + std::to_string(method)}));
    const std::vector<Member> members = directory_of(bytes);
    ASSERT_EQ(members.size(), 3u);
    const std::vector<std::string> wanted = {files[4].data, files[1].data, files[5].data};
    for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 64) {
      const std::string_view cut = std::string_view(bytes).substr(0, length);
      EXPECT_TRUE(directory_of(cut).empty()) << length;
      for (std::size_t i = 0; i < members.size(); ++i) {
        const Outcome outcome = decode(cut, members[i]);
        if (outcome.result == Decoded::whole) {
          EXPECT_TRUE(outcome.out == wanted[i]) << method << " cut to " << length << ", " << members[i].name;
        }
        EXPECT_LE(outcome.farthest, length);
      }
    }
  }
}

}  // namespace
