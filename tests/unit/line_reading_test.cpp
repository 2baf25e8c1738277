// The lines read_line hands out: taken from the file's buffer without a
// copy, they stay as they were read however long they live and whatever is
// read after them, each is its own, they take the text space a text of
// their size takes, and what buffers they hold is bounded; upper_case of a
// line gives its bytes in capitals, taken from the capitals its buffer made
// or made from the line as it is now. The marks that say where lines end,
// against the rule written out byte by byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "textrt/internal/files.h"
#include "textrt/internal/line_marks.h"
#include "textrt/internal/shared_bytes.h"
#include "textrt/textrt.h"

using namespace textrt;

namespace {

// Each test works in a fresh folder that is drive C:.
class LineReading : public ::testing::Test {
 protected:
  void TearDown() override {
    detail::release_all_files();
    ::unsetenv("TEXTRT_FILE_BUFFER");
  }
  void use_buffer_size(std::size_t size) {
    detail::release_all_files();
    ::setenv("TEXTRT_FILE_BUFFER", std::to_string(size).c_str(), 1);
    detail::files_start();
  }
  TempFolder folder;
};

// Lines of the length of their number (0 to 299 bytes, letters of every
// case and digits), each ended by CR LF.
std::vector<std::string> numbered_lines(std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line;
    for (std::size_t k = 0; k < i % 300; ++k) line += "aZq0Mx"[(i + k) % 6];
    lines.push_back(line);
  }
  return lines;
}

std::string file_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string in_capitals(std::string bytes) {
  for (char& c : bytes) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return bytes;
}

TEST_F(LineReading, LinesKeptStayAsTheyWereReadWhileTheBufferIsFilledAgain) {
  const std::vector<std::string> expected = numbered_lines(2000);
  folder.write("lines.txt", file_of(expected));
  for (std::size_t size : {512, 4096, 65536}) {
    use_buffer_size(size);
    open_input("lines.txt", 1);
    std::vector<Text> kept;
    while (at_end(1) == 0) kept.push_back(read_line(1));
    close_file(1);
    ASSERT_EQ(kept.size(), expected.size()) << size;
    for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i].view(), expected[i]) << size << " line " << i;
  }
}

TEST_F(LineReading, ALineIsItsOwn) {
  const std::vector<std::string> expected = numbered_lines(300);
  folder.write("lines.txt", file_of(expected));
  use_buffer_size(65536);
  open_input("lines.txt", 1);
  std::vector<Text> kept;
  for (int i = 0; i < 100; ++i) kept.push_back(read_line(1));
  // Written into, a line changes alone; its copy is a text apart.
  Text copy = kept[50];
  std::fill(kept[50].mutable_data(), kept[50].mutable_data() + kept[50].size(), '#');
  kept[60].append("!more");
  EXPECT_EQ(copy.view(), expected[50]);
  EXPECT_EQ(kept[50].view(), std::string(expected[50].size(), '#'));
  EXPECT_EQ(kept[60].view(), expected[60] + "!more");
  EXPECT_EQ(kept[61].view(), expected[61]);
  EXPECT_EQ(kept[49].view(), expected[49]);
  while (at_end(1) == 0) kept.push_back(read_line(1));
  for (std::size_t i = 61; i < kept.size(); ++i) ASSERT_EQ(kept[i].view(), expected[i]) << i;
}

// Lines of every byte value that can be in a line: after the first line
// upper-cased, its buffer's file makes the capitals as it looks for lines,
// and each line upper-cased then is still its own bytes in capitals.
TEST_F(LineReading, UpperCasedLinesAreTheirBytesInCapitals) {
  std::mt19937 random(32);
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    const std::size_t length = random() % 400;
    while (line.size() < length) {
      const auto c = static_cast<char>(random() % 256);
      if (c != '\r' && c != '\n' && c != '\0' && c != '\x1a') line += c;
    }
    lines.push_back(line);
  }
  folder.write("bytes.txt", file_of(lines));
  for (std::size_t size : {512, 65536}) {
    use_buffer_size(size);
    open_input("bytes.txt", 1);
    std::size_t index = 0;
    Text line;
    while (at_end(1) == 0) {
      line = read_line(1);
      // Now and then a line changed before it is upper-cased, or upper-cased
      // into a copy: the capitals are those of the line as it is.
      if (index % 97 == 5 && !line.empty()) {
        line.mutable_data()[0] = 'q';
        lines[index][0] = 'q';
      }
      if (index % 89 == 7) {
        ASSERT_EQ(upper_case(line).view(), in_capitals(lines[index])) << size << " line " << index;
        ASSERT_EQ(line.view(), lines[index]) << size << " line " << index;
      }
      line = upper_case(std::move(line));
      ASSERT_EQ(line.view(), in_capitals(lines[index])) << size << " line " << index;
      ++index;
    }
    close_file(1);
    EXPECT_EQ(index, lines.size());
  }
}

// A program that keeps one line of each buffer holds no more than a few
// buffers: the lines after them are copies.
TEST_F(LineReading, LinesKeptFromManyBuffersHoldFewOfThem) {
  const std::vector<std::string> expected = numbered_lines(3000);
  folder.write("lines.txt", file_of(expected));
  use_buffer_size(4096);
  open_input("lines.txt", 1);
  std::vector<Text> kept;
  std::vector<std::string> kept_expected;
  for (std::size_t i = 0; at_end(1) == 0; ++i) {
    Text line = read_line(1);
    if (i % 30 == 0) {
      kept.push_back(std::move(line));
      kept_expected.push_back(expected[i]);
    }
    EXPECT_LE(detail::orphans_alive, detail::most_orphans);
  }
  close_file(1);
  for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i].view(), kept_expected[i]) << i;
  kept.clear();
  EXPECT_EQ(detail::orphans_alive, 0u);
}

// A line taken from the buffer takes the text space a text of its size
// takes, and gives it back when it goes.
TEST_F(LineReading, LinesTakeAndGiveBackTheirTextSpace) {
  folder.write("lines.txt", file_of(std::vector<std::string>(50, std::string(100, 'x'))));
  use_buffer_size(65536);
  open_input("lines.txt", 1);
  const std::size_t before = text_space_used();
  {
    std::vector<Text> kept;
    while (at_end(1) == 0) kept.push_back(read_line(1));
    EXPECT_EQ(text_space_used(), before + 50 * 128);
  }
  EXPECT_EQ(text_space_used(), before);
}

// ---------------------------------------------------------------------------
// The marks

// The marks of buffer[from, to) by the rule: NUL, CR, Ctrl-Z, and LF but
// right after a CR (the byte before from counts).
std::vector<std::uint32_t> marks_by_rule(const unsigned char* buffer, std::size_t from, std::size_t to) {
  std::vector<std::uint32_t> marks;
  for (std::size_t i = from; i < to; ++i) {
    const unsigned char c = buffer[i];
    const bool lf_after_cr = c == '\n' && buffer[i - 1] == '\r';
    if ((c == 0 || c == '\r' || c == 0x1a || c == '\n') && !lf_after_cr) marks.push_back(static_cast<std::uint32_t>(i));
  }
  return marks;
}

TEST(LineMarks, EveryPlaceOfEverySliceFollowsTheRule) {
  std::mt19937 random(7);
  // A buffer as files have it: a byte 0 before it, and room after it.
  std::vector<unsigned char> store(32 + detail::mark_slice + 64, 0);
  unsigned char* buffer = store.data() + 32;
  std::vector<std::uint32_t> marks(detail::mark_room);
  std::vector<unsigned char> capitals(detail::mark_slice + 64);
  const std::string dense("\r\n\0\x1a\t a", 7);
  for (int round = 0; round < 400; ++round) {
    for (std::size_t i = 0; i < detail::mark_slice; ++i) {
      buffer[i] = round % 2 == 0 ? static_cast<unsigned char>(random()) : static_cast<unsigned char>(dense[random() % 7]);
    }
    const std::size_t from = round % 5 == 0 ? 0 : random() % 200;
    const std::size_t to = detail::mark_slice - (round % 3 == 0 ? 0 : random() % 100);
    const bool with_capitals = round % 2 == 1;
    const std::size_t n = detail::find_marks(buffer, from, to, marks.data(), with_capitals ? capitals.data() : nullptr);
    EXPECT_EQ(std::vector<std::uint32_t>(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(n)),
              marks_by_rule(buffer, from, to))
        << "round " << round << " from " << from << " to " << to;
    if (with_capitals) {
      for (std::size_t i = from; i < to; ++i) {
        const unsigned char c = buffer[i];
        ASSERT_EQ(capitals[i], c >= 'a' && c <= 'z' ? c - 32 : c) << "round " << round << " at " << i;
      }
    }
  }
}

}  // namespace
