// Line ends: a file read as its first line end says (LineEnds::first_found)
// and by line feeds alone, against the rules of line_rules.h and whatever
// the buffer size, a copy whose lines end as they were read, and the line
// ends of output files with the checks of their calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files_fixture.h"
#include "line_rules.h"
#include "test_support.h"
#include "textrt/files.h"

using namespace textrt;
using files_fixture::bytes;
using files_fixture::Files;
using files_fixture::generated_texts;

namespace {

// A copy as a program makes it with line ends asked for: the lines read from
// INPUT.TXT (with ends as given) written to OUT.TXT, whose lines end as they
// were read; the copy's bytes, or the code the copy failed with.
struct Copy {
  std::vector<std::string> lines;
  std::string bytes;
  Code failure = Code::none;
};

Copy copy_with_line_ends(TempFolder& folder, const std::string& contents, LineEnds ends) {
  folder.write("input.txt", contents);
  Copy copy;
  copy.failure = code_of([&] {
    open_input("INPUT.TXT", 1);
    set_line_ends(1, ends);
    open_output("OUT.TXT", 2);
    end_lines_as_read(2, 1);
    while (at_end(1) == 0) {
      const Text line = read_line(1);
      copy.lines.push_back(line.str());
      write_line(2, line);
    }
  });
  close_all();
  copy.bytes = folder.read("OUT.TXT");
  return copy;
}

// What the copy of a file is by the reference rules: by line feeds, the file
// itself; by the dos rules, each line with CR LF.
std::string expected_copy(const std::string& contents, bool by_line_feeds) {
  std::string bytes;
  if (by_line_feeds) {
    const line_rules::LineFeedReading reading = line_rules::read_by_line_feeds(contents);
    for (std::size_t i = 0; i < reading.lines.size(); ++i) bytes += reading.lines[i] + (reading.ended[i] ? "\n" : "");
  } else {
    for (const std::string& line : line_rules::read_all(contents).lines) bytes += line + "\r\n";
  }
  return bytes;
}

struct LineFeedCase {
  const char* what;
  std::string contents;
  std::vector<std::string> lines;
  std::string copy;
};

std::vector<LineFeedCase> line_feed_cases() {
  const std::string q32766(32766, 'q');
  const std::string q40000(40000, 'q');
  return {
      {"line feed lines", "a\nb\n", {"a", "b"}, "a\nb\n"},
      {"last line without end", "a\nb", {"a", "b"}, "a\nb"},
      {"CR LF later stays in the line", "a\nb\r\nc\n", {"a", "b\r", "c"}, "a\nb\r\nc\n"},
      {"NUL, Ctrl-Z and CR are bytes of the line", std::string("x\n\0y\x1az\rw\n", 9),
       {"x", std::string("\0y\x1az\rw", 6)}, std::string("x\n\0y\x1az\rw\n", 9)},
      {"NUL before the first end", std::string("\0\0\nab", 5), {std::string("\0\0", 2), "ab"},
       std::string("\0\0\nab", 5)},
      {"empty lines", "\n\n", {"", ""}, "\n\n"},
      {"first line end past the buffer", q40000 + "\nz", {q32766, std::string(40000 - 32766, 'q'), "z"},
       q40000 + "\nz"},
      {"longest line and its line feed", q32766 + "\nr", {q32766, "r"}, q32766 + "\nr"},
      {"longest line then more", "\n" + q32766 + "x", {"", q32766, "x"}, "\n" + q32766 + "x"},
      {"two pieces", "\n" + q32766 + q32766, {"", q32766, q32766}, "\n" + q32766 + q32766},
      // The dos rules stay where the first line end is no line feed alone.
      {"CR LF first", "a\r\nb\nc\r\n", {"a", "b\nc"}, "a\r\nb\nc\r\n"},
      {"lone CR first", "a\rb\n", {"a", "b\n"}, "a\r\nb\n\r\n"},
      {"no line end at all", "no end", {"no end"}, "no end\r\n"},
      {"Ctrl-Z before any line end", "ab\x1a\ncd\n", {"ab"}, "ab\r\n"},
      {"empty file", "", {}, ""},
  };
}

}  // namespace

TEST_F(Files, FirstFoundLineEndsReadAndCopyAsTheFirstLineEndSays) {
  for (std::size_t size : {512, 1, 2, 3, 7, 65536}) {
    use_buffer_size(size);
    for (const LineFeedCase& c : line_feed_cases()) {
      const Copy copy = copy_with_line_ends(folder, c.contents, LineEnds::first_found);
      EXPECT_EQ(copy.failure, Code::none) << c.what << " (buffer " << size << ")";
      EXPECT_EQ(copy.lines, c.lines) << c.what << " (buffer " << size << ")";
      EXPECT_EQ(copy.bytes, c.copy) << c.what << " (buffer " << size << ")";
    }
  }
}

// Every generated text, read as the first line end says and by line feeds
// alone, against the rules byte by byte: the same lines, and a copy by line
// feeds that is the file itself.
TEST_F(Files, LineEndsFollowTheRulesByteByByteWhateverTheBufferSize) {
  std::vector<std::string> texts = generated_texts();
  // Texts whose first line end is a line feed alone.
  for (std::size_t i = 0; i < 100; ++i) texts.push_back("lf\n" + texts[i]);
  for (std::size_t size : {1, 2, 17, 64, 512, 65536}) {
    use_buffer_size(size);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string& text = texts[i];
      const bool by_line_feeds = line_rules::first_end_is_line_feed(text);
      const Copy found = copy_with_line_ends(folder, text, LineEnds::first_found);
      EXPECT_EQ(found.lines, by_line_feeds ? line_rules::read_by_line_feeds(text).lines : line_rules::read_all(text).lines)
          << "text " << i << " (buffer " << size << ")";
      EXPECT_EQ(static_cast<int>(found.failure), by_line_feeds ? 0 : line_rules::read_all(text).failure) << "text " << i;
      if (found.failure == Code::none) {
        EXPECT_EQ(found.bytes, expected_copy(text, by_line_feeds)) << "text " << i;
      }
      const Copy by_feeds = copy_with_line_ends(folder, text, LineEnds::line_feed);
      EXPECT_EQ(by_feeds.lines, line_rules::read_by_line_feeds(text).lines) << "text " << i << " (buffer " << size << ")";
      EXPECT_EQ(by_feeds.bytes, text) << "text " << i << " (buffer " << size << ")";
    }
  }
}

TEST_F(Files, LineEndsOfOutputFilesAndTheirChecks) {
  folder.write("in.txt", "dos\r\nline\r\n");
  open_input("in.txt", 1);
  open_output("lf.txt", 2);
  set_line_ends(2, LineEnds::line_feed);
  write_line(2, "one");
  write_line(2, bytes(std::string(600, 'w')));  // the full way, past the 512-byte buffer
  open_output("follow.txt", 3);
  write_line(3, "before");  // no line read yet: CR LF
  end_lines_as_read(3, 1);
  write_line(3, read_line(1));  // read by the dos rules: CR LF
  set_line_ends(1, LineEnds::line_feed);
  write_line(3, read_line(1));  // "line\r" ended by its line feed
  close_file(1);
  write_line(3, "after");  // the input closed: CR LF
  set_line_ends(3, LineEnds::dos);
  close_all();
  EXPECT_EQ(folder.read("LF.TXT"), "one\n" + std::string(600, 'w') + "\n");
  EXPECT_EQ(folder.read("FOLLOW.TXT"), "before\r\ndos\r\nline\r\nafter\r\n");

  open_input("in.txt", 1);
  open_output("out.txt", 2);
  const std::pair<const char*, std::function<void()>> not_open[] = {
      {"set_line_ends not open", [] { set_line_ends(3, LineEnds::line_feed); }},
      {"set_line_ends 0", [] { set_line_ends(0, LineEnds::dos); }},
      {"set_line_ends 256", [] { set_line_ends(256, LineEnds::dos); }},
      {"end_lines_as_read, output not open", [] { end_lines_as_read(3, 1); }},
      {"end_lines_as_read, input not open", [] { end_lines_as_read(2, 3); }},
      {"end_lines_as_read, input 0", [] { end_lines_as_read(2, 0); }},
  };
  for (const auto& [what, call] : not_open) EXPECT_EQ(code_of(call), Code::bad_file_name_or_number) << what;
  const std::pair<const char*, std::function<void()>> wrong_mode[] = {
      {"first_found for output", [] { set_line_ends(2, LineEnds::first_found); }},
      {"end_lines_as_read into an input", [] { end_lines_as_read(1, 1); }},
      {"end_lines_as_read from an output", [] { end_lines_as_read(2, 2); }},
  };
  for (const auto& [what, call] : wrong_mode) EXPECT_EQ(code_of(call), Code::bad_file_mode) << what;
  // A file with no line end keeps the dos rules, and its longest line.
  folder.write("long.txt", std::string(32767, 'x'));
  open_input("long.txt", 4);
  set_line_ends(4, LineEnds::first_found);
  EXPECT_EQ(code_of([] { read_line(4); }), Code::illegal_function_call);
}
