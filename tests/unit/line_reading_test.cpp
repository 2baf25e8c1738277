// The lines read_line hands out: taken from the file's buffer without a
// copy, they stay as they were read however long they live and whatever is
// read after them, each is its own, they take the text space a text of
// their size takes, and what buffers they hold is bounded; upper_case of a
// line gives its bytes in capitals, taken from the capitals its buffer made
// or made from the line as it is now. And the lines of a file, read as the
// rules of line_rules.h say whatever the buffer size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files_fixture.h"
#include "line_rules.h"
#include "test_support.h"
#include "textrt/internal/files.h"
#include "textrt/internal/shared_bytes.h"
#include "textrt/textrt.h"

using namespace textrt;

namespace {

// Each test works in a fresh folder that is drive C:.
class LineReading : public files_fixture::FileBuffers {};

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

// Lines read by the rules of line_rules.h, whatever the buffer size; a break
// and the text space in a long read; at_end before any read.
using files_fixture::Files;
using files_fixture::generated_texts;

struct ReadCase {
  const char* what;
  std::string contents;
  std::vector<std::string> lines;
  Code failure = Code::none;
};

std::vector<ReadCase> read_cases() {
  const std::string x511(511, 'x');
  const std::string x510(510, 'x');
  const std::string q32766(32766, 'q');
  std::string long_ab;
  for (int i = 0; i < 2000; ++i) long_ab += "ab";
  std::string crlf_only;
  for (int i = 0; i < 5000; ++i) crlf_only += "\r\n";
  return {
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone CR", "one\rtwo\r", {"one", "two"}},
      {"LF only", "one\ntwo\n", {"one\ntwo\n"}},
      {"LF then CR inside", "a\n\rb\r\nc", {"a\n\rb", "c"}},
      {"LF CR CR", "a\n\r\rb", {"a\n\r", "b"}},
      {"NUL dropped", std::string("a\0b\r\n\0\r\n", 8), {"ab", ""}},
      {"Ctrl-Z mid line", "ab\x1a" "cd\r\nef", {"ab"}},
      {"Ctrl-Z after a line", "ab\r\n\x1a" "rest\r\n", {"ab"}},
      {"empty file", "", {}},
      {"last line without end", "ab\r\ncd", {"ab", "cd"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"CR then Ctrl-Z", "ab\r\x1a", {"ab"}},
      {"CR at the end", "ab\r", {"ab"}},
      {"CR LF split by the buffer", x511 + "\r\ny", {x511, "y"}},
      {"LF CR split by the buffer", x511 + "\n\rz\r\n", {x511 + "\n\rz"}},
      {"Ctrl-Z first in a buffer", x510 + "\r\n\x1a" "tail", {x510}},
      {"line over many buffers", long_ab + "\r\nc", {long_ab, "c"}},
      {"longest line", q32766 + "\r\nnext", {q32766, "next"}},
      {"longest line with NULs", q32766 + std::string("\0\0\r\n", 4), {q32766}},
      {"longest line at the end", q32766, {q32766}},
      {"one byte too long", q32766 + "q\r\n", {}, Code::illegal_function_call},
      // Lines ends are looked for 4096 bytes at a time in a large buffer.
      {"CR LF across the bytes looked at", std::string(4095, 'x') + "\r\ny\r\n", {std::string(4095, 'x'), "y"}},
      {"CR at the end of the bytes looked at", std::string(4095, 'x') + "\rz", {std::string(4095, 'x'), "z"}},
      {"nothing but line ends", std::string(9000, '\r'), std::vector<std::string>(9000)},
      {"nothing but CR LF", crlf_only, std::vector<std::string>(5000)},
  };
}

// NUL bytes never count toward the longest line, so a line of them goes on
// as long as the file does: a break asked for meanwhile (here by SIGTERM, as
// from outside) ends the run inside the read, as at the next statement.
TEST_F(Files, ABreakEndsTheRunInsideALongReadOfNulBytes) {
  folder.write("nuls.txt", std::string(std::size_t{1} << 20, '\0') + "\r\n");
  struct Row {
    const char* what;
    void (*routine)();
    int status;
  };
  const Row table[] = {
      {"a break during the read", [] {
         open_input("nuls.txt", 1);
         ::raise(SIGTERM);
         read_line(1);
         std::_Exit(3);
       }, 0},
      {"no break: the read runs to its end", [] {
         open_input("nuls.txt", 1);
         read_line(1);
         std::_Exit(3);
       }, 3},
  };
  for (const Row& row : table) {
    const int status = exit_status_in_child([&] {
      ::setsid();
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      return run_program("FILES   ", row.routine);
    });
    EXPECT_EQ(status, row.status) << row.what;
  }
}

TEST_F(Files, ReadLineGivesTheSameLinesWhateverTheBufferSize) {
  for (std::size_t size : {512, 1, 2, 3, 7, 65536}) {
    use_buffer_size(size);
    for (const ReadCase& c : read_cases()) {
      Code failure = Code::none;
      const std::vector<std::string> lines = lines_of(c.contents, failure);
      EXPECT_EQ(failure, c.failure) << c.what << " (buffer " << size << ")";
      EXPECT_EQ(lines, c.lines) << c.what << " (buffer " << size << ")";
    }
  }
}

TEST_F(Files, ReadLineFollowsTheRulesByteByByteWhateverTheBufferSize) {
  const std::vector<std::string> texts = generated_texts();
  for (std::size_t size : {1, 2, 3, 16, 17, 63, 64, 65, 100, 512, 65536}) {
    use_buffer_size(size);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      line_rules::Reading got;
      Code failure = Code::none;
      got.lines = lines_of(texts[i], failure);
      got.failure = number(failure);
      EXPECT_EQ(got, line_rules::read_all(texts[i])) << "text " << i << " (buffer " << size << ")";
    }
  }
}

// The bytes a line needs a look at are found 32 and 64 at a time, by their
// low bits among others: every byte value, at every place of such a step,
// next to every line end, is read as the rules say.
TEST_F(Files, EveryByteValueIsReadAsTheRulesSayAtEveryPlaceOfABlock) {
  use_buffer_size(65536);
  for (int value = 0; value < 256; ++value) {
    std::string text;
    for (std::size_t at = 0; at < 70; ++at) {
      text += std::string(at, 'j') + static_cast<char>(value) + "m\r\n";
      text += static_cast<char>(value);
      text += "\r";
      text += static_cast<char>(value);
      text += "\n";
    }
    line_rules::Reading got;
    Code failure = Code::none;
    got.lines = lines_of(text, failure);
    got.failure = number(failure);
    EXPECT_EQ(got, line_rules::read_all(text)) << "byte " << value;
  }
}


// A line taken whole from the buffer fails, when no text space is left for
// it, at the place of the program's call, as a line collected across
// buffers does.
TEST_F(Files, OutOfStringSpaceInAReadNamesThePlaceOfTheCall) {
  for (std::size_t size : {65536, 512}) {
    use_buffer_size(size);
    folder.write("long.txt", std::string(20000, 'l') + "\r\n");
    open_input("long.txt", 1);
    const Text big = repeat_char(32767, "x");
    std::vector<Text> kept;
    try {
      for (;;) kept.push_back(join_text(big, ""));
    } catch (const Failure&) {
    }
    int code = 0;
    int line = 0;
    const int call_line = __LINE__ + 2;
    try {
      read_line(1);
    } catch (const Failure& failure) {
      code = failure.code;
      line = static_cast<int>(failure.where.line());
    }
    EXPECT_EQ(code, number(Code::out_of_string_space)) << "buffer " << size;
    EXPECT_EQ(line, call_line) << "buffer " << size;
    close_file(1);
  }
}

TEST_F(Files, AtEndAnswersBeforeAnyReadOfAnEmptyFileAndAfterCtrlZ) {
  folder.write("empty", "");
  open_input("empty", 1);
  EXPECT_EQ(at_end(1), -1);
  EXPECT_EQ(code_of([] { read_line(1); }), Code::input_past_end_of_file);
  folder.write("z.txt", "\x1a" "never read\r\n");
  open_input("z.txt", 2);
  EXPECT_EQ(at_end(2), -1);
  EXPECT_EQ(at_end(2), -1);
  folder.write("one.txt", "x");
  open_input("one.txt", 3);
  EXPECT_EQ(at_end(3), 0);
  EXPECT_EQ(at_end(3), 0);  // the byte looked at is put back
  EXPECT_EQ(read_line(3), Text("x"));
  EXPECT_EQ(at_end(3), -1);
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

}  // namespace
