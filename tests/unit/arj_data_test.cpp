// Our decoder of ARJ member data against arj itself: archives made at test
// time with arj a -m0 to -m4 of members of every shape (empty, a few bytes,
// far larger than arj's window of 26,624 bytes, repeats from beyond it,
// bytes that do not compress, one byte over and over), members changed in
// ways arj never writes them (tests/fixtures/arj_headers.py), hand-made
// streams, and the cap. A member either decodes to exactly what arj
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

namespace fs = std::filesystem;

namespace {

using dos::Decoded;
using dos::Member;

constexpr std::uint64_t no_cap = std::uint64_t{1} << 40;

ChildResult run_in(const fs::path& folder, const std::vector<std::string>& argv) {
  return run_captured({.argv = argv, .folder = folder, .errors = ChildErrors::captured});
}

// ---- contents ----

std::string random_bytes(std::mt19937& random, std::size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Text of words that repeat at every distance: what arj codes with many
// matches and literals, in several blocks.
std::string words(std::mt19937& random, std::size_t length) {
  static const char* const some[] = {"alpha ", "beta ", "gamma\r\n", "delta ", "FILE_ID.DIZ ", "archive ", "\t"};
  std::string text;
  while (text.size() < length) {
    if (random() % 5 == 0) text += std::to_string(random() % 100000) + " ";
    else text += some[random() % 7];
  }
  return text.substr(0, length);
}

// Blocks of random bytes, each repeated after another block of its own:
// matches from 24 KiB back, within the window of methods 1 to 3 and beyond
// that of method 4, in a member of 130 KiB.
std::string far_repeats(std::mt19937& random) {
  std::string data;
  for (int round = 0; round < 4; ++round) {
    const std::string first = random_bytes(random, 8 << 10);
    data += first + random_bytes(random, 16 << 10) + first;
  }
  return data + std::string(2 << 10, 'x');
}

struct Content {
  std::string name;
  std::string data;
};

std::vector<Content> contents() {
  std::mt19937 random(19910101);
  return {
      {"EMPTY.TXT", ""},
      {"FILE_ID.DIZ", "Archive 1: a description of what it holds.\r\n"},
      {"ONE.TXT", "x"},
      {"WORDS.TXT", words(random, 600 << 10)},
      {"SMALLER.TXT", words(random, 3000)},
      {"FAR.BIN", far_repeats(random)},
      {"NOISE.BIN", random_bytes(random, 50 << 10)},
      {"SAME.TXT", std::string(100000, 'z')},
      {"RAMPS.BIN", [] {
         std::string ramps;
         for (int i = 0; i < 400; ++i)
           for (int b = 0; b < 256; ++b) ramps += static_cast<char>((b * (i % 7 + 1)) & 0xFF);
         return ramps;
       }()},
  };
}

// ---- decoding ----

struct Outcome {
  Decoded result = Decoded::refused;
  std::string out;
  std::uint64_t farthest = 0;  // the end of the farthest read of the archive
};

// Decodes member from bytes, remembering how far the archive was read;
// the writer refuses once it has refuse_after bytes.
Outcome decode(std::string_view bytes, const Member& member, std::uint64_t cap = no_cap,
               std::uint64_t refuse_after = no_cap) {
  Outcome outcome;
  const dos::ArchiveBytes in_memory = dos::bytes_in_memory(bytes);
  dos::ArchiveBytes watched{.size = in_memory.size,
                            .read = [&](std::uint64_t offset, std::size_t length, std::string& out) {
                              outcome.farthest = std::max<std::uint64_t>(outcome.farthest, offset + length);
                              return in_memory.read(offset, length, out);
                            }};
  outcome.result = dos::decode_member(watched, member, cap, [&](std::string_view piece) {
    if (outcome.out.size() >= refuse_after) return false;
    outcome.out.append(piece);
    return true;
  });
  return outcome;
}

std::vector<Member> directory_of(std::string_view bytes) {
  std::vector<Member> members;
  if (!dos::read_arj_directory(dos::bytes_in_memory(bytes), members)) members.clear();
  return members;
}

// ---- archives ----

class ArjDataTest : public ::testing::Test {
 protected:
  // An archive of the files made by arj a with the options given.
  fs::path make(const std::vector<Content>& files, const std::vector<std::string>& options) {
    const fs::path stage = root / ("stage" + std::to_string(made_++));
    std::vector<std::string> command{"arj", "a", "-y"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back("A.ARJ");
    for (const Content& file : files) {
      write_file(stage / file.name, file.data);
      command.push_back(file.name);
    }
    const ChildResult made = run_in(stage, command);
    EXPECT_EQ(made.status, 0) << made.output;
    return stage / "A.ARJ";
  }

  // The archive's bytes with its members changed by python code, the body
  // of change(index, header, packed) (tests/fixtures/arj_headers.py).
  std::string changed(const std::string& bytes, const std::string& change) {
    const fs::path in = root / ("in" + std::to_string(made_));
    const fs::path out = root / ("out" + std::to_string(made_++));
    write_file(in, bytes);
    const std::string program =
        "import struct, sys, zlib\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "from arj_headers import *\n"
        "def rename(header, name):\n"
        "    first = header[0]\n"
        "    header[first:header.index(0, first)] = name\n"
        "def change(index, header, packed):\n" +
        indented(change) +
        "data = open(sys.argv[2], 'rb').read()\n"
        "open(sys.argv[3], 'wb').write(changed_arj(data, change))\n";
    const ChildResult result =
        run_in(root, {"python3", "-c", program, std::string(TEXTRT_SOURCE_DIR) + "/tests/fixtures", in, out});
    EXPECT_EQ(result.status, 0) << result.errors;
    return read_file(out);
  }

  // What arj itself extracts of the member of this number, or nothing when
  // it fails.
  std::optional<std::string> arj_extracts(const std::string& bytes, const Member& member) {
    const fs::path folder = root / ("arj" + std::to_string(made_++));
    write_file(folder / "A.ARJ", bytes);
    fs::create_directories(folder / "out");
    const ChildResult result = run_in(folder / "out", {"arj", "e", "-+", "-ja1", "-y", "-i", "-#", "../A.ARJ", member.number});
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder / "out")) files.push_back(entry.path());
    if (result.status != 0 || files.size() != 1) return std::nullopt;
    return read_file(files[0]);
  }

  static std::string indented(const std::string& body) {
    std::string out;
    std::size_t start = 0;
    while (start < body.size()) {
      const std::size_t end = body.find('\n', start);
      out += "    " + body.substr(start, end - start) + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out.empty() ? "    pass\n" : out;
  }

  const ScratchFolder root_folder{"arj-data-test"};
  const fs::path root = root_folder.path();

 private:
  int made_ = 0;
};

// ---- members as arj made them ----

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

// ---- members changed ----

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
      EXPECT_EQ(dos::decode_arj_member(dos::bytes_in_memory(bytes), member, no_cap, [](std::string_view) { return true; }),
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
    const bool read = dos::read_arj_directory(dos::bytes_in_memory(bytes), members);
    for (const Member& member : members) {
      EXPECT_FALSE(dos::decodes_in_process(member)) << entry.path() << " " << member.name;
    }
    EXPECT_FALSE(read && !members.empty()) << entry.path();
  }
  EXPECT_EQ(volumes, 3);
}

// ---- limits ----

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
    ASSERT_TRUE(dos::read_arj_local_header(dos::bytes_in_memory(bytes), member.stored->header_offset, header));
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

// ---- hand-made streams ----

// Bits as arj writes them, the most significant bit of each byte first.
class Bits {
 public:
  Bits& put(unsigned value, unsigned width) {
    for (unsigned k = width; k-- > 0;) {
      acc_ = static_cast<unsigned>(acc_ << 1 | ((value >> k) & 1));
      if (++count_ == 8) {
        bytes_ += static_cast<char>(acc_);
        acc_ = count_ = 0;
      }
    }
    return *this;
  }
  std::string bytes() const { return count_ == 0 ? bytes_ : bytes_ + static_cast<char>(acc_ << (8 - count_)); }

 private:
  std::string bytes_;
  unsigned acc_ = 0;
  unsigned count_ = 0;
};

std::uint32_t crc_of(std::string_view data) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Method 4's numbers: a literal is 0 and 8 bits; a match of length 3 is
// "1 0 0", then its distance less one, "0" and 9 bits.
Bits& literal4(Bits& bits, char c) { return bits.put(0, 1).put(static_cast<unsigned char>(c), 8); }
Bits& match3_of_4(Bits& bits, unsigned distance) { return bits.put(0b100, 3).put(0, 1).put(distance - 1, 9); }

// Method 1's block of single-symbol codes: symbols of no bits each.
std::string single_block_1(unsigned symbols, unsigned char_symbol, unsigned distance_symbol = 0) {
  Bits bits;
  bits.put(symbols, 16).put(0, 5).put(0, 5);           // the code of code lengths: one symbol
  bits.put(0, 9).put(char_symbol, 9);                  // the character code: one symbol
  bits.put(0, 5).put(distance_symbol, 5);              // the distance code: one symbol
  return bits.bytes();
}

TEST(ArjStreams, HandMadeStreamsDecodeOrAreRefused) {
  struct Case {
    std::string name;
    unsigned method;
    std::string packed;
    std::string original;  // what it must decode to; its size and CRC are the member's
    Decoded result;
  };
  Bits aaaa;
  match3_of_4(literal4(aaaa, 'A'), 1);
  Bits early;
  match3_of_4(early, 1);
  Bits abab;
  match3_of_4(literal4(literal4(abab, 'A'), 'B'), 2);
  Bits incomplete;  // the code of code lengths: one length of 1 bit, half a code
  incomplete.put(100, 16).put(1, 5).put(1, 3).put(0, 2);
  const std::vector<Case> cases = {
      {"method 4: a literal and a match", 4, aaaa.bytes(), "AAAA", Decoded::whole},
      {"method 4: two literals and an overlapping match", 4, abab.bytes(), "ABABA", Decoded::whole},
      {"method 4: two zero bytes more", 4, aaaa.bytes() + std::string(2, '\0'), "AAAA", Decoded::whole},
      {"method 4: three zero bytes more", 4, aaaa.bytes() + std::string(3, '\0'), "AAAA", Decoded::refused},
      {"method 4: a match before the data", 4, early.bytes(), std::string(3, '\0'), Decoded::refused},
      {"method 4: a match past the size", 4, aaaa.bytes(), "AAA", Decoded::refused},
      {"method 4: more than the data holds", 4, aaaa.bytes(), "AAAA" + std::string(40, '\0'), Decoded::refused},
      {"method 4: no data", 4, "", "", Decoded::whole},
      {"method 1: single-symbol codes", 1, single_block_1(4, 'A'), "AAAA", Decoded::whole},
      {"method 3: single-symbol codes, 65535 of them", 3, single_block_1(65535, 'q'), std::string(65535, 'q'),
       Decoded::whole},
      {"method 1: a block of no symbols", 1, single_block_1(0, 'A'), "AAAA", Decoded::refused},
      {"method 1: a character beyond the code", 1, single_block_1(4, 510), "AAAA", Decoded::refused},
      {"method 1: a match before the data", 1, single_block_1(1, 256), std::string(3, '\0'), Decoded::refused},
      {"method 2: a distance code of a symbol beyond it", 2, single_block_1(4, 'A', 17), "AAAA", Decoded::refused},
      {"method 1: an incomplete code", 1, incomplete.bytes(), "AAAA", Decoded::refused},
      {"method 0: stored", 0, "stored", "stored", Decoded::whole},
      {"method 0: sizes that differ", 0, "stored!", "stored", Decoded::refused},
      {"method 5", 5, "stored", "stored", Decoded::refused},
  };
  for (const Case& c : cases) {
    const std::string archive = "lead" + c.packed + "tail";
    const dos::ArjData data{.offset = 4,
                            .packed_size = c.packed.size(),
                            .method = c.method,
                            .size = c.original.size(),
                            .crc = crc_of(c.original)};
    std::string out;
    const Decoded result = dos::decode_arj_data(dos::bytes_in_memory(archive), data, no_cap, [&](std::string_view piece) {
      out.append(piece);
      return true;
    });
    EXPECT_EQ(result, c.result) << c.name;
    if (result == Decoded::whole) {
      EXPECT_EQ(out, c.original) << c.name;
    }
    EXPECT_LE(out.size(), c.original.size()) << c.name;
  }
}

}  // namespace
