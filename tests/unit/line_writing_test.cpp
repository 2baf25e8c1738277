// Lines upper-cased and written: write_line takes a line of capitals made
// by its buffer straight from there, one after another, and the file gets
// the bytes the program wrote whatever it does between and after: other
// texts among the lines, lines kept, changed after they were written,
// written twice or left out, other line ends, buffers of any size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files_fixture.h"
#include "test_support.h"
#include "textrt/internal/files.h"
#include "textrt/textrt.h"

using namespace textrt;

namespace {

// Each test works in a fresh folder that is drive C:.
class LineWriting : public files_fixture::FileBuffers {};

// Lines of 0 to 299 bytes of mixed case, many of them short.
std::vector<std::string> mixed_lines(std::size_t count) {
  std::mt19937 random(1995);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.";
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t length = i % 5 == 0 ? random() % 16 : random() % 300;
    std::string line;
    while (line.size() < length) line += letters[random() % letters.size()];
    lines.push_back(line);
  }
  return lines;
}

std::string in_capitals(std::string bytes) {
  for (char& c : bytes) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return bytes;
}

// What a program does with line index, upper-cased as line, writing to file
// 2; it returns what it wrote, line ends included.
using Writer = std::function<std::string(std::size_t index, Text& line, std::vector<Text>& kept)>;

struct WritingCase {
  const char* what;
  Writer writer;
  LineEnds ends = LineEnds::dos;
};

std::string write_as_is(Text& line, const char* end = "\r\n") {
  write_line(2, line);
  return line.str() + end;
}

const std::vector<WritingCase>& writing_cases() {
  static const std::vector<WritingCase> cases = {
      {"each line as it is", [](std::size_t, Text& line, std::vector<Text>&) { return write_as_is(line); }},
      {"a line written to after it was written",
       [](std::size_t, Text& line, std::vector<Text>&) {
         std::string written = write_as_is(line);
         if (!line.empty()) line.mutable_data()[0] = '#';
         return written;
       }},
      {"lines kept after they were written",
       [](std::size_t, Text& line, std::vector<Text>& kept) {
         std::string written = write_as_is(line);
         kept.push_back(line);
         return written;
       }},
      {"a text of its own after every few lines",
       [](std::size_t index, Text& line, std::vector<Text>&) {
         std::string written = write_as_is(line);
         if (index % 3 == 0) {
           const Text own("own text " + std::to_string(index));
           write_line(2, own);
           written += own.str() + "\r\n";
         }
         return written;
       }},
      {"every other line left out",
       [](std::size_t index, Text& line, std::vector<Text>&) {
         return index % 2 == 0 ? write_as_is(line) : std::string();
       }},
      {"each line written twice",
       [](std::size_t, Text& line, std::vector<Text>&) {
         std::string written = write_as_is(line);
         return written + write_as_is(line);
       }},
      {"a line cut short",
       [](std::size_t index, Text& line, std::vector<Text>&) {
         if (index % 4 == 1 && line.size() > 1) line = left_part(line, static_cast<Int16>(line.size() - 1));
         return write_as_is(line);
       }},
      {"a line one byte longer",
       [](std::size_t index, Text& line, std::vector<Text>&) {
         if (index % 4 == 2) line = join_text(line, Text("\r"));
         return write_as_is(line);
       }},
      {"the line before written again",
       [](std::size_t index, Text& line, std::vector<Text>& kept) {
         std::string written = write_as_is(line);
         if (index % 7 == 3 && !kept.empty()) {
           write_line(2, kept.back());
           written += kept.back().str() + "\r\n";
         }
         if (!kept.empty()) kept.pop_back();
         kept.push_back(line);
         return written;
       }},
      {"line feeds as line ends",
       [](std::size_t, Text& line, std::vector<Text>&) { return write_as_is(line, "\n"); }, LineEnds::line_feed},
  };
  return cases;
}

// The copy of a text of many buffers, upper-cased, each case's way, with
// buffers of several sizes: the file is what was written.
TEST_F(LineWriting, TheFileHoldsWhatWasWrittenWhateverIsDoneWithTheLines) {
  const std::vector<std::string> lines = mixed_lines(6000);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  folder.write("lines.txt", text);
  for (const WritingCase& c : writing_cases()) {
    for (std::size_t size : {512, 4096, 65536, 262144}) {
      use_buffer_size(size);
      open_input("lines.txt", 1);
      open_output("copy.txt", 2);
      set_line_ends(2, c.ends);
      std::string expected;
      std::vector<Text> kept;
      std::size_t index = 0;
      Text line;
      while (at_end(1) == 0) {
        line = read_line(1);
        ASSERT_EQ(line.view(), lines[index]) << c.what << ", buffer " << size << ", line " << index;
        line = upper_case(std::move(line));
        expected += c.writer(index, line, kept);
        ++index;
      }
      close_all();
      ASSERT_EQ(index, lines.size()) << c.what << ", buffer " << size;
      // Only the lines written are in capitals: compare with what was written.
      const std::string written = folder.read("COPY.TXT");
      ASSERT_EQ(written.size(), expected.size()) << c.what << ", buffer " << size;
      ASSERT_TRUE(written == expected) << c.what << ", buffer " << size << ": first difference at byte "
                                       << std::mismatch(written.begin(), written.end(), expected.begin()).first -
                                              written.begin();
      for (const Text& k : kept) ASSERT_EQ(k.view(), in_capitals(std::string(k.view()))) << c.what;
    }
  }
}

// Two outputs written from one input, lines going to each in turn: each file
// gets its own lines.
TEST_F(LineWriting, TwoOutputsFromOneInputEachGetTheirLines) {
  const std::vector<std::string> lines = mixed_lines(3000);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  folder.write("lines.txt", text);
  for (std::size_t size : {512, 65536}) {
    use_buffer_size(size);
    open_input("lines.txt", 1);
    open_output("even.txt", 2);
    open_output("odd.txt", 3);
    std::string even;
    std::string odd;
    std::size_t index = 0;
    Text line;
    while (at_end(1) == 0) {
      line = upper_case(read_line(1));
      write_line(index % 2 == 0 ? 2 : 3, line);
      (index % 2 == 0 ? even : odd) += in_capitals(lines[index]) + "\r\n";
      ++index;
    }
    close_all();
    EXPECT_TRUE(folder.read("EVEN.TXT") == even) << size;
    EXPECT_TRUE(folder.read("ODD.TXT") == odd) << size;
  }
}

}  // namespace
