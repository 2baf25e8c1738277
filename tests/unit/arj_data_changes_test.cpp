// Our decoder of ARJ member data on members changed in ways arj never
// writes them (tests/fixtures/arj_headers.py): each is refused, or decoded
// to exactly what arj extracts of it.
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

// What becomes of a changed member: decoded here (and then exactly what
// arj extracts), refused by the decoder, or never offered to it.
enum class Expect { whole, refused, not_in_process, not_read };

struct Change {
  std::string name;
  std::vector<std::string> options;  // of arj a, besides -y
  std::size_t member;                // which of the files below is changed
  std::string python;                // the body of change(index, header, packed)
  Expect expect;
};

std::vector<Content> change_files() {
  std::mt19937 random(3);
  return {{"WORDS.TXT", words(random, 40000)}, {"TEXT.TXT", words(random, 1150)}, {"EMPTY.TXT", ""}};
}

std::vector<Change> changes() {
  const std::string only_words = "if index != 0: return\n";
  const std::string only_text = "if index != 1: return\n";
  const std::string only_empty = "if index != 2: return\n";
  return {
      {"as arj made it", {"-m1"}, 0, "pass", Expect::whole},
      {"garbled", {"-m1", "-gsecret"}, 0, "pass", Expect::not_in_process},
      {"a packed byte changed, method 1", {"-m1"}, 0,
       only_words + "packed[len(packed) // 2] ^= 0x55", Expect::refused},
      {"a packed byte changed, method 4", {"-m4"}, 0,
       only_words + "packed[len(packed) // 3] ^= 0x10", Expect::refused},
      // The block's size made larger: the data ends before the block does.
      {"the first packed byte changed, method 2", {"-m2"}, 0, only_words + "packed[0] ^= 0x80",
       Expect::whole},
      {"the codes' lengths changed, method 2", {"-m2"}, 0, only_words + "packed[3] ^= 0x21",
       Expect::refused},
      {"a stored byte changed", {"-m0"}, 0, only_words + "packed[100] ^= 1", Expect::refused},
      {"the CRC changed", {"-m3"}, 0, only_words + "header[CRC] ^= 1", Expect::refused},
      {"method 5", {"-m1"}, 0, only_words + "header[METHOD] = 5", Expect::not_in_process},
      {"method 8", {"-m1"}, 0, only_words + "header[METHOD] = 8", Expect::not_in_process},
      {"method 1 called 2", {"-m1"}, 0, only_words + "header[METHOD] = 2", Expect::whole},
      {"method 1 called 4", {"-m1"}, 0, only_words + "header[METHOD] = 4", Expect::refused},
      {"one packed byte more", {"-m1"}, 0, only_words + "packed += b'\\x5a'", Expect::whole},
      {"three packed bytes more", {"-m4"}, 0, only_words + "packed += b'\\x01\\x02\\x03'",
       Expect::refused},
      {"the packed data one byte short", {"-m1"}, 0, only_words + "del packed[-1]", Expect::refused},
      {"the packed data half gone", {"-m4"}, 0, only_words + "del packed[len(packed) // 2:]",
       Expect::refused},
      {"a stored member one byte short", {"-m0"}, 0, only_words + "del packed[-1]", Expect::refused},
      {"the original size one more", {"-m1"}, 0,
       only_words + "struct.pack_into('<I', header, ORIGINAL_SIZE, struct.unpack_from('<I', header, ORIGINAL_SIZE)[0] + 1)",
       Expect::refused},
      {"the original size one less", {"-m4"}, 0,
       only_words + "struct.pack_into('<I', header, ORIGINAL_SIZE, struct.unpack_from('<I', header, ORIGINAL_SIZE)[0] - 1)",
       Expect::refused},
      {"needs version 12", {"-m1"}, 0, only_words + "header[VERSION_NEEDED] = 12", Expect::refused},
      {"method 4 from version 1", {"-m4"}, 0, only_words + "header[VERSION] = 1", Expect::refused},
      {"a chapter", {"-m1"}, 0, only_words + "header[CHAPTERS] = 1\nheader[CHAPTERS + 1] = 1",
       Expect::refused},
      {"flagged as going on in the next volume", {"-m1"}, 0, only_words + "header[FLAGS] |= VOLUME",
       Expect::not_read},
      {"flagged as continued", {"-m1"}, 0, only_words + "header[FLAGS] |= CONTINUED", Expect::not_read},
      {"flagged garbled, not garbled", {"-m1"}, 0, only_words + "header[FLAGS] |= GARBLED",
       Expect::not_in_process},
      {"made on MS-DOS", {"-m1"}, 0, "header[HOST] = OS_DOS", Expect::whole},
      {"made on OS/2", {"-m1"}, 0, "header[HOST] = OS_2", Expect::not_read},
      // A text file made on another host comes out with its high bits
      // cleared; one made on Unix, or a binary file, as it was stored.
      {"a text made on MS-DOS, high bits set", {"-m0", "-t1"}, 1,
       only_text + "packed[:] = bytes(b | 0x80 if i % 3 == 0 else b for i, b in enumerate(packed))\n"
                   "header[HOST] = OS_DOS\nstruct.pack_into('<I', header, CRC, zlib.crc32(bytes(packed)))",
       Expect::whole},
      {"a text made on Windows, high bits set", {"-m0", "-t1"}, 1,
       only_text + "packed[:] = bytes(b | 0x80 for b in packed)\n"
                   "header[HOST] = OS_WINDOWS\nstruct.pack_into('<I', header, CRC, zlib.crc32(bytes(packed)))",
       Expect::whole},
      {"a text made on Unix, high bits set", {"-m0", "-t1"}, 1,
       only_text + "packed[:] = bytes(b | 0x80 for b in packed)\n"
                   "struct.pack_into('<I', header, CRC, zlib.crc32(bytes(packed)))",
       Expect::whole},
      {"a binary made on MS-DOS, high bits set", {"-m0", "-t0"}, 1,
       only_text + "packed[:] = bytes(b | 0x80 for b in packed)\n"
                   "header[HOST] = OS_DOS\nstruct.pack_into('<I', header, CRC, zlib.crc32(bytes(packed)))",
       Expect::whole},
      // An empty member of method 1: arj reads two packed bytes ahead, and
      // calls a third a CRC error.
      {"an empty member of method 1, two packed bytes", {"-m1"}, 2,
       only_empty + "header[METHOD] = 1\npacked[:] = b'\\0\\0'", Expect::whole},
      {"an empty member of method 4, three packed bytes", {"-m1"}, 2,
       only_empty + "header[METHOD] = 4\npacked[:] = b'\\0\\0\\0'", Expect::refused},
      {"an empty stored member with a byte", {"-m1"}, 2, only_empty + "packed[:] = b'x'", Expect::refused},
      // arj on Unix takes only '/' for a separator, and makes a file of the
      // name "docs\WORDS.TXT".
      {"a backslash in the last part of the name", {"-m1"}, 0, only_words + "rename(header, b'docs\\\\WORDS.TXT')",
       Expect::not_in_process},
      {"a backslash before the last slash", {"-m1"}, 0, only_words + "rename(header, b'a\\\\b/WORDS.TXT')",
       Expect::whole},
  };
}

TEST_F(ArjDataTest, ChangedMembersAreRefusedOrDecodedAsArjExtractsThem) {
  const std::vector<Content> files = change_files();
  for (const Change& c : changes()) {
    const std::string bytes = changed(read_file(make(files, c.options)), c.python);
    const std::vector<Member> members = directory_of(bytes);
    if (c.expect == Expect::not_read) {
      EXPECT_TRUE(members.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(members.size(), files.size()) << c.name;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Member& member = members[i];
      const Outcome outcome = decode(bytes, member);
      if (i != c.member) {
        EXPECT_EQ(outcome.result, members[i].stored->encrypted ? Decoded::refused : Decoded::whole)
            << c.name << ", unchanged " << member.name;
        continue;
      }
      EXPECT_EQ(dos::decodes_in_process(member), c.expect != Expect::not_in_process) << c.name;
      const Decoded wanted = c.expect == Expect::whole ? Decoded::whole : Decoded::refused;
      EXPECT_EQ(outcome.result, wanted) << c.name;
      // The decoder's own refusal, where the directory's would not come first.
      EXPECT_EQ(dos::decode_arj_member(bytes_in_memory(bytes), member, no_cap, [](std::string_view) { return true; }),
                c.expect == Expect::whole ? Decoded::whole : Decoded::refused)
          << c.name;
      if (outcome.result == Decoded::whole) {
        EXPECT_EQ(arj_extracts(bytes, member), outcome.out) << c.name << ": decoded here, but arj extracts otherwise";
      }
    }
  }
}

TEST_F(ArjDataTest, AHeaderThatIsNoLongerTheMembersIsRefused) {
  // The directory was read from the archive as it was; the header read
  // again at the member's offset says otherwise now.
  const std::vector<Content> files = change_files();
  const std::string bytes = read_file(make(files, {"-m1"}));
  const std::vector<Member> members = directory_of(bytes);
  ASSERT_EQ(members.size(), files.size());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"garbled", "header[FLAGS] |= GARBLED"},
      {"going on in the next volume", "header[FLAGS] |= VOLUME"},
      {"continued", "header[FLAGS] |= CONTINUED"},
      {"another method", "header[METHOD] = 3"},
      {"another CRC", "header[CRC + 1] ^= 4"},
      {"a directory", "header[FILE_TYPE] = 3"},
      {"another name", "first = header[0]\nheader[first] = ord('V')"},
      {"a header CRC that fails", "header[HOST] = 0"},
  };
  for (const auto& [what, change] : cases) {
    std::string other = changed(bytes, "if index != 0: return\n" + change);
    if (what == "a header CRC that fails") other[members[0].stored->header_offset + 4 + 3] ^= 1;
    EXPECT_EQ(decode(other, members[0]).result, Decoded::refused) << what;
    EXPECT_EQ(decode(other, members[1]).result, Decoded::whole) << what << ": the next member";
  }
}

TEST_F(ArjDataTest, ChangedBytesAreRefusedOrDecodedAsArjDoes) {
  const std::vector<Content> files = contents();
  std::mt19937 random(20240101);
  for (int method = 1; method <= 4; ++method) {
    const std::string bytes = read_file(make({files[4]}, {"-m" + std::to_string(method)}));
    const std::vector<Member> members = directory_of(bytes);
    ASSERT_EQ(members.size(), 1u);
    const Member& member = members[0];
    ASSERT_EQ(member.stored->method, std::to_string(method));
    dos::ArjLocalHeader header;
    ASSERT_TRUE(dos::read_arj_local_header(bytes_in_memory(bytes), member.stored->header_offset, header));
    int whole = 0;
    for (int round = 0; round < 60; ++round) {
      std::string changed_bytes = bytes;
      const int changes = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < changes; ++k)
        changed_bytes[header.data_offset + random() % header.packed_size] = static_cast<char>(random() % 256);
      const Outcome outcome = decode(changed_bytes, member);
      if (outcome.result != Decoded::whole) continue;
      ++whole;
      EXPECT_EQ(arj_extracts(changed_bytes, member), outcome.out) << method << " round " << round;
    }
    // A change that leaves the bytes as they were decodes whole, as may one
    // in bits arj never reads; most are refused.
    EXPECT_LT(whole, 30) << method;
  }
}

}  // namespace
