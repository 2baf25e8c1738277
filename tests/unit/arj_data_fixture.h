// The set-up the tests of the ARJ member decoder share: members of every
// shape, archives of them made by arj at test time in a folder of the
// test's own, and a member decoded in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include "test_support.h"

#include "dos/formats/arj_data.h"
#include "dos/formats/arj_directory.h"
#include "dos/formats/member_data.h"
#include "memory_archive_fixture.h"

namespace arj_fixture {

namespace fs = std::filesystem;
using dos::Decoded;
using dos::Member;

inline constexpr std::uint64_t no_cap = std::uint64_t{1} << 40;

inline ChildResult run_in(const fs::path& folder, const std::vector<std::string>& argv) {
  return run_captured({.argv = argv, .folder = folder, .errors = ChildErrors::captured});
}

inline std::string random_bytes(std::mt19937& random, std::size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Text of words that repeat at every distance: what arj codes with many
// matches and literals, in several blocks.
inline std::string words(std::mt19937& random, std::size_t length) {
  static const char* const some[] = {"alpha ", "beta ", "gamma\r\n", "delta ", "FILE_ID.DIZ ", "archive ", "\t"};
  std::string text;
  while (text.size() < length) {
    if (random() % 5 == 0)
      text += std::to_string(random() % 100000) + " ";
    else
      text += some[random() % 7];
  }
  return text.substr(0, length);
}

// Blocks of random bytes, each repeated after another block of its own:
// matches from 24 KiB back, within the window of methods 1 to 3 and beyond
// that of method 4, in a member of 130 KiB.
inline std::string far_repeats(std::mt19937& random) {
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

inline std::vector<Content> contents() {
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
      {"RAMPS.BIN",
       [] {
         std::string ramps;
         for (int i = 0; i < 400; ++i)
           for (int b = 0; b < 256; ++b) ramps += static_cast<char>((b * (i % 7 + 1)) & 0xFF);
         return ramps;
       }()},
  };
}

struct Outcome {
  Decoded result = Decoded::refused;
  std::string out;
  std::uint64_t farthest = 0;  // the end of the farthest read of the archive
};

// Decodes member from bytes, remembering how far the archive was read;
// the writer refuses once it has refuse_after bytes.
inline Outcome decode(std::string_view bytes, const Member& member, std::uint64_t cap = no_cap,
                      std::uint64_t refuse_after = no_cap) {
  Outcome outcome;
  const dos::ArchiveBytes in_memory = bytes_in_memory(bytes);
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

inline std::vector<Member> directory_of(std::string_view bytes) {
  std::vector<Member> members;
  if (!dos::read_arj_directory(bytes_in_memory(bytes), members)) members.clear();
  return members;
}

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
    const ChildResult result =
        run_in(folder / "out", {"arj", "e", "-+", "-ja1", "-y", "-i", "-#", "../A.ARJ", member.number});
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

}  // namespace arj_fixture
