#include "textrt/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "line_rules.h"
#include "test_support.h"
#include "textrt/failures.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/drives.h"
#include "textrt/internal/files.h"
#include "textrt/run.h"

using namespace textrt;

namespace {

Text bytes(const std::string& s) { return Text(std::string_view(s)); }

// Each test works in a fresh folder that is drive C:, with a fresh table of
// open files and buffers of 512 bytes, the size these tests count with.
class Files : public ::testing::Test {
 protected:
  void SetUp() override { use_buffer_size(512); }
  void TearDown() override {
    detail::release_all_files();
    ::unsetenv("TEXTRT_FILE_BUFFER");
  }
  void use_buffer_size(std::size_t size) {
    ::setenv("TEXTRT_FILE_BUFFER", std::to_string(size).c_str(), 1);
    detail::files_start();
  }
  // The lines read_line gives for the bytes of a file, until at_end says -1.
  std::vector<std::string> lines_of(const std::string& contents, Code& failure) {
    folder.write("input.txt", contents);
    std::vector<std::string> lines;
    failure = code_of([&] {
      open_input("INPUT.TXT", 1);
      while (at_end(1) == 0) lines.push_back(read_line(1).str());
    });
    if (failure == Code::none) {
      EXPECT_EQ(at_end(1), -1);
      EXPECT_EQ(code_of([] { read_line(1); }), Code::input_past_end_of_file);
    }
    close_file(1);
    return lines;
  }

  TempFolder folder;
};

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

}  // namespace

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

// Texts made to meet every way a line is taken: long runs of letters across
// the buffer and the bytes looked at sixteen and sixty-four at a time, line
// ends, line feeds kept in lines, NUL bytes, tabs and other control bytes
// below 27 that are no line end, bytes above 127, now and then a Ctrl-Z.
std::vector<std::string> generated_texts() {
  std::mt19937 random(1995);
  const std::string rare = std::string("\r\n\0\t\x01\x19\x1b\x80\xff", 9);
  std::vector<std::string> texts;
  for (int n = 0; n < 300; ++n) {
    const std::size_t length = random() % (n < 200 ? 400 : 5000);
    const unsigned specials_in = 2 + random() % 60;  // one byte in this many
    std::string text;
    while (text.size() < length) {
      if (random() % specials_in == 0) {
        text += rare[random() % rare.size()];
      } else if (random() % 500 == 0 && n % 3 == 0) {
        text += '\x1a';
      } else {
        text += static_cast<char>('a' + random() % 26);
      }
    }
    texts.push_back(text);
  }
  return texts;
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

TEST_F(Files, WrongNumbersAndModesFail) {
  folder.write("in.txt", "line\r\n");
  open_input("in.txt", 1);
  open_output("out.txt", 2);
  const std::pair<const char*, std::function<void()>> table[] = {
      {"read_line not open", [] { read_line(3); }},
      {"read_line 0", [] { read_line(0); }},
      {"read_line 300", [] { read_line(300); }},
      {"at_end not open", [] { at_end(3); }},
      {"write_line not open", [] { write_line(3, "x"); }},
      {"write_line -1", [] { write_line(-1, "x"); }},
  };
  for (const auto& [what, call] : table) EXPECT_EQ(code_of(call), Code::bad_file_name_or_number) << what;
  EXPECT_EQ(code_of([] { read_line(2); }), Code::input_past_end_of_file);
  EXPECT_EQ(code_of([] { at_end(2); }), Code::bad_file_mode);
  EXPECT_EQ(code_of([] { write_line(1, "x"); }), Code::bad_file_mode);
  EXPECT_EQ(code_of([] { close_file(3); }), Code::none);
  EXPECT_EQ(code_of([] { close_file(0); }), Code::none);
  EXPECT_EQ(code_of([] { close_file(999); }), Code::none);
  EXPECT_EQ(read_line(1), Text("line"));
}

TEST_F(Files, OpenChecksComeInTheirOrder) {
  folder.write("ok.txt", "x");
  open_input("ok.txt", 1);
  struct Row {
    const char* name;
    FileNumber number;
    Code code;
  };
  const Row table[] = {
      {"", 256, Code::bad_file_name_or_number},
      {"x|y", 256, Code::bad_file_name_or_number},
      {"ok.txt", -1, Code::bad_file_name_or_number},
      {"", 0, Code::bad_file_name_or_number},
      {"*.txt", 0, Code::bad_file_name},
      {"a|b", 0, Code::bad_file_name},
      {"q:x", 0, Code::device_unavailable},
      {"ok.txt", 0, Code::bad_file_name_or_number},
      {"..\\ok.txt", 0, Code::bad_file_name_or_number},
      {"*.txt", 1, Code::bad_file_name},
      {"other.txt", 1, Code::file_already_open},
      {"..\\ok.txt", 2, Code::path_not_found},
      {"abcdefghi.txt", 2, Code::bad_file_name},
  };
  for (const Row& row : table) {
    EXPECT_EQ(code_of([&] { open_input(row.name, row.number); }), row.code) << row.name << " " << row.number;
    EXPECT_EQ(code_of([&] { open_output(row.name, row.number); }), row.code) << row.name << " " << row.number;
  }
}

TEST_F(Files, AFileOpenElsewhereCannotBeOpenedAgainExceptForInput) {
  folder.write("a.txt", "x");
  open_input("a.txt", 1);
  EXPECT_EQ(code_of([] { open_input("A.TXT", 2); }), Code::none);  // input under several numbers
  EXPECT_EQ(code_of([] { open_output("c:\\A.txt", 3); }), Code::file_already_open);
  close_file(1);
  close_file(2);
  open_output("a.txt", 3);
  EXPECT_EQ(code_of([] { open_input("A.TXT", 4); }), Code::file_already_open);
  EXPECT_EQ(code_of([] { open_output("/a.txt", 4); }), Code::file_already_open);
  EXPECT_EQ(code_of([] { open_input("a.txt", 3); }), Code::file_already_open);  // the number itself
}

TEST_F(Files, HostConditionsGiveTheirCodes) {
  folder.write("ro.txt", "keep");
  ::chmod(folder.at("ro.txt").c_str(), 0444);
  folder.make_folder("subdir");
  struct Row {
    const char* what;
    std::function<void()> call;
    Code code;
  };
  const Row table[] = {
      {"read-only for output", [] { open_output("ro.txt", 1); }, Code::path_file_access_error},
      {"read-only deleted", [] { delete_file("RO.TXT"); }, Code::path_file_access_error},
      {"directory for input", [] { open_input("subdir", 1); }, Code::path_file_access_error},
      {"directory for output", [] { open_output("SUBDIR", 1); }, Code::path_file_access_error},
      {"a name ending in a separator", [] { open_input("subdir\\", 1); }, Code::path_file_access_error},
      {"missing directory for input", [] { open_input("nodir\\x.txt", 1); }, Code::path_not_found},
      {"missing directory for output", [] { open_output("nodir\\x.txt", 1); }, Code::path_not_found},
      {"missing directory by separator", [] { open_output("nodir\\", 1); }, Code::path_not_found},
      {"a file as directory", [] { open_input("ro.txt\\x", 1); }, Code::path_not_found},
      {"above the root", [] { open_output("..\\x.txt", 1); }, Code::path_not_found},
      {"missing file", [] { open_input("missing.txt", 1); }, Code::file_not_found},
  };
  for (const Row& row : table) EXPECT_EQ(code_of(row.call), row.code) << row.what;
  EXPECT_EQ(folder.read("ro.txt"), "keep");
  open_input("ro.txt", 1);  // a read-only file can be read
  EXPECT_EQ(read_line(1), Text("keep"));
  EXPECT_FALSE(folder.exists("X.TXT"));
}

// Only a regular file opens for input: a device (whose data may never end),
// a fifo, a socket, and a link to any of them are no ordinary files. A link
// to a device outside the drive leads out of it: the path is not found.
TEST_F(Files, ForInputAnythingButARegularFileIsNotFound) {
  folder.write("plain.txt", "line\r\n");
  ::symlink("plain.txt", folder.at("link.txt").c_str());
  ::symlink("/dev/zero", folder.at("zero.txt").c_str());
  ::symlink("/dev/null", folder.at("null.txt").c_str());
  ::symlink("/dev/urandom", folder.at("random.txt").c_str());
  ::mkfifo(folder.at("fifo.txt").c_str(), 0644);
  ::symlink("fifo.txt", folder.at("tofifo.txt").c_str());
  ::symlink("nowhere", folder.at("dangling.txt").c_str());
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = folder.at("sock.txt");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::pair<const char*, Code> table[] = {
      {"plain.txt", Code::none},
      {"link.txt", Code::none},
      {"zero.txt", Code::path_not_found},
      {"null.txt", Code::path_not_found},
      {"random.txt", Code::path_not_found},
      {"fifo.txt", Code::file_not_found},
      {"tofifo.txt", Code::file_not_found},
      {"dangling.txt", Code::file_not_found},
      {"sock.txt", Code::file_not_found},
  };
  for (const auto& [name, code] : table) {
    EXPECT_EQ(code_of([name = name] { open_input(name, 1); }), code) << name;
    close_file(1);
  }
  ::close(socket_fd);
}

// A device inside a drive (a drive whose root is /dev) is no ordinary file
// either: its data may never end, so it is not opened for input.
TEST_F(Files, ADeviceInsideADriveIsNotFoundForInput) {
  ::setenv("TEXTRT_DRIVES", "D=/dev", 1);
  dosnames::init_drives();
  const std::pair<const char*, Code> table[] = {
      {"D:\\ZERO", Code::file_not_found}, {"D:\\NULL", Code::file_not_found}, {"D:\\URANDOM", Code::file_not_found}};
  for (const auto& [name, code] : table) {
    EXPECT_EQ(code_of([name = name] { open_input(name, 1); }), code) << name;
    close_file(1);
  }
  ::unsetenv("TEXTRT_DRIVES");
  dosnames::init_drives();
}

TEST_F(Files, NamesAreFoundWithoutRegardToCaseAndCreatedInCapitals) {
  folder.write("readme.txt", "lower\r\n");
  folder.write("data.txt", "small");
  folder.write("DATA.TXT", "capitals");
  open_input("ReadMe.TXT", 1);
  EXPECT_EQ(read_line(1), Text("lower"));
  open_input("data.txt", 2);
  EXPECT_EQ(read_line(2), Text("capitals"));
  close_all();
  open_output("newfile.txt", 3);
  close_file(3);
  EXPECT_TRUE(folder.exists("NEWFILE.TXT"));
  EXPECT_FALSE(folder.exists("newfile.txt"));
  open_output("readme.txt", 4);  // an existing lower-case file keeps its host name
  write_line(4, "rewritten");
  close_file(4);
  EXPECT_EQ(folder.read("readme.txt"), "rewritten\r\n");
  EXPECT_FALSE(folder.exists("README.TXT"));
}

TEST_F(Files, WriteLineAddsCrLfToTheBytesAsTheyAre) {
  open_output("out.txt", 1);
  write_line(1, bytes(std::string("a\tb\x1a\0c", 6)));
  write_line(1, "");
  write_line(1, bytes(std::string(300, 'w')));
  close_file(1);
  EXPECT_EQ(folder.read("OUT.TXT"), std::string("a\tb\x1a\0c\r\n\r\n", 10) + std::string(300, 'w') + "\r\n");
  open_output("empty.txt", 2);
  close_file(2);
  EXPECT_EQ(folder.read("EMPTY.TXT"), "");
}

// The old contents stay visible to other readers until the buffer first
// reaches the disk: when it is full (512 bytes) or the file is closed.
TEST_F(Files, TruncationWaitsForTheFirstWriteThatReachesTheDisk) {
  const std::string old(2000, 'o');
  folder.write("old.txt", old);
  open_output("old.txt", 1);
  EXPECT_EQ(folder.read("old.txt"), old);
  write_line(1, bytes(std::string(509, 'n')));  // 511 bytes
  EXPECT_EQ(folder.read("old.txt"), old);
  write_line(1, "");  // 513: the first 512 reach the disk
  EXPECT_EQ(folder.read("old.txt"), std::string(509, 'n') + "\r\n\r");
  close_file(1);
  EXPECT_EQ(folder.read("old.txt"), std::string(509, 'n') + "\r\n\r\n");

  folder.write("second.txt", "old contents");
  open_output("second.txt", 2);
  write_line(2, "new");
  EXPECT_EQ(folder.read("second.txt"), "old contents");
  close_file(2);
  EXPECT_EQ(folder.read("second.txt"), "new\r\n");

  folder.write("third.txt", "old contents");
  open_output("third.txt", 3);
  close_file(3);
  EXPECT_EQ(folder.read("third.txt"), "");
}

// A line that fills the buffer to its last byte sends it to the disk at
// once; one byte short of full, nothing goes.
TEST_F(Files, ALineThatFillsTheBufferReachesTheDiskAtOnce) {
  folder.write("old.txt", "old");
  open_output("old.txt", 1);
  write_line(1, bytes(std::string(509, 'n')));  // 511 bytes
  EXPECT_EQ(folder.read("old.txt"), "old");
  close_file(1);
  open_output("old.txt", 1);
  write_line(1, bytes(std::string(510, 'f')));  // 512 bytes
  EXPECT_EQ(folder.read("old.txt"), std::string(510, 'f') + "\r\n");
  write_line(1, "next");
  EXPECT_EQ(folder.read("old.txt").size(), 512u);
  close_file(1);
  EXPECT_EQ(folder.read("old.txt"), std::string(510, 'f') + "\r\nnext\r\n");
}

TEST_F(Files, BufferSizeComesFromTheSetting) {
  use_buffer_size(4096);
  folder.write("old.txt", "old");
  open_output("old.txt", 1);
  write_line(1, bytes(std::string(1000, 'n')));
  EXPECT_EQ(folder.read("old.txt"), "old");
  write_line(1, bytes(std::string(3100, 'n')));
  EXPECT_EQ(folder.read("old.txt").size(), 4096u);
  close_file(1);
  // A setting that is no size gives the default of 64 KiB: the old contents
  // stay on the disk until 65536 bytes have been written.
  for (const char* setting : {"", "0", "junk", "99999999999"}) {
    ::setenv("TEXTRT_FILE_BUFFER", setting, 1);
    detail::files_start();
    folder.write("old.txt", "old");
    open_output("old.txt", 1);
    write_line(1, bytes(std::string(32000, 'm')));
    write_line(1, bytes(std::string(32000, 'm')));
    EXPECT_EQ(folder.read("old.txt"), "old") << setting;
    write_line(1, bytes(std::string(2000, 'm')));
    EXPECT_EQ(folder.read("old.txt").size(), 65536u) << setting;
    close_file(1);
  }
}

// Disk full, for real: in a child whose files may grow to `bytes` at most
// (SIGXFSZ ignored, so that a write past it fails with EFBIG), the body's
// checks run in turn; the child's status is the number of the first check
// that failed, 0 when all held. Only the soft limit is lowered, so that the
// body may raise it again.
int checks_on_a_full_disk(rlim_t bytes, const std::function<std::vector<bool>()>& body) {
  return exit_status_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    const std::vector<bool> checks = body();
    for (std::size_t i = 0; i < checks.size(); ++i)
      if (!checks[i]) return static_cast<int>(i + 1);
    return 0;
  });
}

void lift_file_size_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(Files, DiskFullClosesTheFile) {
  const int failed = checks_on_a_full_disk(0, [] {
    std::vector<bool> checks;
    open_output("full.txt", 1);
    write_line(1, "fits in the buffer");
    checks.push_back(code_of([] { close_file(1); }) == Code::disk_full);
    checks.push_back(code_of([] { write_line(1, "x"); }) == Code::bad_file_name_or_number);  // the number is free
    open_output("full.txt", 1);
    checks.push_back(code_of([] { write_line(1, bytes(std::string(600, 'f'))); }) == Code::disk_full);
    checks.push_back(code_of([] { at_end(1); }) == Code::bad_file_name_or_number);
    open_output("full.txt", 1);
    checks.push_back(code_of([] { close_file(1); }) == Code::none);
    return checks;
  });
  EXPECT_EQ(failed, 0) << "the first check that failed";
}

// A short write, for real: a file size limit lets the disk take part of a
// buffer, and the next write is refused.
TEST_F(Files, AShortWriteIsDiskFull) {
  const int status = exit_status_in_child([] {
    ::signal(SIGXFSZ, SIG_IGN);
    set_limit(RLIMIT_FSIZE, 700);
    const Code code = code_of([] {
      open_output("big.txt", 1);
      for (int i = 0; i < 20; ++i) write_line(1, bytes(std::string(98, 'b')));
    });
    const Code after = code_of([] { write_line(1, "x"); });
    return code == Code::disk_full && after == Code::bad_file_name_or_number ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(folder.read("BIG.TXT").size(), 700u);
}

TEST_F(Files, NoFreeHandleIsTooManyFiles) {
  folder.write("exists.txt", "x");
  const int status = exit_status_in_child([] {
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    set_limit(RLIMIT_NOFILE, static_cast<rlim_t>(lowest_free));
    const Code in = code_of([] { open_input("exists.txt", 1); });
    const Code out = code_of([] { open_output("new.txt", 2); });
    const Code old = code_of([] { open_output("exists.txt", 3); });
    return in == Code::too_many_files && out == Code::too_many_files && old == Code::too_many_files ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(folder.exists("NEW.TXT"));
}

TEST_F(Files, CloseAllStopsAtTheFirstFailingClose) {
  const TempFolder& here = folder;
  // "one\r\n" fits in 5 bytes, the second file's line does not.
  const int failed = checks_on_a_full_disk(5, [&here] {
    std::vector<bool> checks;
    open_output("one.txt", 1);
    open_output("full.txt", 2);
    open_output("three.txt", 3);
    write_line(1, "one");
    write_line(2, "lost: longer than the disk takes");
    write_line(3, "three");
    checks.push_back(code_of([] { close_all(); }) == Code::disk_full);
    checks.push_back(here.read("ONE.TXT") == "one\r\n");
    checks.push_back(here.read("THREE.TXT").empty());
    checks.push_back(code_of([] { write_line(3, "still open"); }) == Code::none);
    lift_file_size_limit();
    close_all();
    checks.push_back(here.read("THREE.TXT") == "three\r\nstill open\r\n");
    return checks;
  });
  EXPECT_EQ(failed, 0) << "the first check that failed";
}

TEST_F(Files, ReleaseAllFilesWritesNothing) {
  folder.write("kept.txt", "old");
  open_output("kept.txt", 1);
  write_line(1, "buffered");
  detail::release_all_files();
  EXPECT_EQ(folder.read("kept.txt"), "old");
  EXPECT_EQ(code_of([] { write_line(1, "x"); }), Code::bad_file_name_or_number);
  open_output("kept.txt", 1);  // free again
}

TEST_F(Files, DeleteFileMatchesOrdinaryFilesOnly) {
  for (const char* name : {"a.txt", "b.txt", "c.dat", ".h.txt", "r.txt"}) folder.write(name, "x");
  ::chmod(folder.at("r.txt").c_str(), 0444);
  folder.make_folder("d.txt");
  // In directory order a.txt and b.txt go, then the read-only r.txt stops it.
  EXPECT_EQ(code_of([] { delete_file("*.TXT"); }), Code::path_file_access_error);
  EXPECT_FALSE(folder.exists("a.txt"));
  EXPECT_FALSE(folder.exists("b.txt"));
  for (const char* name : {"r.txt", ".h.txt", "d.txt", "c.dat"}) EXPECT_TRUE(folder.exists(name)) << name;

  const std::pair<const char*, Code> table[] = {
      {"nothing.*", Code::file_not_found}, {"nodir\\*.*", Code::file_not_found}, {"nodir\\c.dat", Code::file_not_found},
      {"..\\c.dat", Code::file_not_found}, {"h.txt", Code::file_not_found},      {"d.txt", Code::file_not_found},
      {"", Code::file_not_found},          {"sub\\", Code::file_not_found},      {"q:*.*", Code::device_unavailable},
      {"a|b", Code::bad_file_name},
  };
  for (const auto& [pattern, code] : table) EXPECT_EQ(code_of([&] { delete_file(pattern); }), code) << pattern;

  open_input("c.dat", 1);
  EXPECT_EQ(code_of([] { delete_file("C.DAT"); }), Code::file_already_open);
  EXPECT_EQ(code_of([] { delete_file("c.*"); }), Code::file_already_open);
  close_file(1);
  delete_file("c.DAT");
  EXPECT_FALSE(folder.exists("c.dat"));
}

TEST_F(Files, DeletingTheListingWhileOpenAndAfterClose) {
  folder.write("dm~tmp", "listing\r\n");
  open_input("DM~TMP", 1);
  EXPECT_EQ(code_of([] { delete_file("dm~tmp"); }), Code::file_already_open);
  close_file(1);
  delete_file("dm~tmp");
  EXPECT_FALSE(folder.exists("dm~tmp"));
}

TEST_F(Files, RenameFileGivesTheCodeOfEachRefusal) {
  folder.write("a.txt", "A");
  folder.write("b.txt", "B");
  folder.write("lower.txt", "L");
  folder.write(".hidden", "H");
  folder.make_folder("Sub");
  ::setenv("TEXTRT_DRIVES", ("D=" + folder.at("Sub")).c_str(), 1);
  detail::files_start();
  struct Row {
    const char* old_name;
    const char* new_name;
    Code code;
  };
  const Row table[] = {
      {"a.txt", "b.txt", Code::file_already_exists},
      {"a.txt", "B.TXT", Code::file_already_exists},
      {"a.txt", "hidden", Code::file_already_exists},
      {"a.txt", "sub", Code::file_already_exists},
      {"missing.txt", "x.txt", Code::file_not_found},
      {"a.txt", "nodir\\x.txt", Code::path_not_found},
      {"nodir\\a.txt", "x.txt", Code::path_not_found},
      {"..\\a.txt", "x.txt", Code::path_not_found},
      {"a.txt", "..\\x.txt", Code::path_not_found},
      {"*.txt", "x.txt", Code::bad_file_name},
      {"a.txt", "*.x", Code::bad_file_name},
      {"a.txt", "d:a.txt", Code::rename_across_disks},
      {"a.txt", "", Code::bad_file_name},
      {"", "x.txt", Code::bad_file_name},
      {"a|b", "q:x", Code::device_unavailable},
      {"q:x", "a|b", Code::bad_file_name},
      {"a.txt", "a.txt", Code::file_already_exists},
  };
  for (const Row& row : table) {
    EXPECT_EQ(code_of([&] { rename_file(row.old_name, row.new_name); }), row.code)
        << row.old_name << " -> " << row.new_name;
  }
  EXPECT_EQ(folder.read("a.txt"), "A");
  EXPECT_EQ(folder.read("b.txt"), "B");
  EXPECT_EQ(folder.read(".hidden"), "H");

  rename_file("A.TXT", "new.txt");
  EXPECT_FALSE(folder.exists("a.txt"));
  EXPECT_EQ(folder.read("NEW.TXT"), "A");
  rename_file("LOWER.TXT", "upper.txt");
  EXPECT_EQ(folder.read("UPPER.TXT"), "L");
  rename_file("new.txt", "sub\\moved.txt");  // into another directory of the drive
  EXPECT_EQ(folder.read("Sub/MOVED.TXT"), "A");
  ::unsetenv("TEXTRT_DRIVES");
}

TEST_F(Files, RenameRefusesAFileThatIsOpen) {
  folder.write("in.txt", "x");
  open_input("in.txt", 1);
  EXPECT_EQ(code_of([] { rename_file("IN.TXT", "other.txt"); }), Code::file_already_open);
  open_output("out.txt", 2);
  EXPECT_EQ(code_of([] { rename_file("out.txt", "other.txt"); }), Code::file_already_open);
  EXPECT_EQ(code_of([] { rename_file("*.txt", "other.txt"); }), Code::bad_file_name);  // a wildcard first
  close_all();
  rename_file("in.txt", "other.txt");
  EXPECT_TRUE(folder.exists("OTHER.TXT"));
}

// The archive collector names its description files from a base name
// filled with spaces to eight characters: the fill is no part of the name.
TEST_F(Files, FillSpacesBeforeTheDotAreNoPartOfANewName) {
  folder.write("FILE_ID.DIZ", "description");
  rename_file("file_id.diz", "ABC     .diz");
  EXPECT_EQ(folder.read("ABC.DIZ"), "description");
  EXPECT_EQ(find_first("abc.diz"), Text("ABC.DIZ"));
  open_output("XY      .sdi", 1);
  close_file(1);
  EXPECT_TRUE(folder.exists("XY.SDI"));
}

TEST_F(Files, FindFirstReturnsTheStoredNameOfAnOrdinaryFile) {
  folder.write("quendar.txt", "x");
  folder.write(".hidden.txt", "x");
  folder.write("b.zip", "x");
  folder.write("a.zip", "x");
  folder.make_folder("dir.zip");
  folder.make_folder("sub");
  folder.write("sub/inner", "x");
  ::symlink("/dev/null", folder.at("dev.txt").c_str());
  const std::pair<const char*, const char*> table[] = {
      {"quendar.txt", "QUENDAR.TXT"}, {"QUENDAR.TXT", "QUENDAR.TXT"}, {"*.zip", "A.ZIP"},
      {"hidden.txt", ""},              {"h*.txt", ""},                 {"dir.zip", ""},
      {"sub", ""},                     {"sub\\", "INNER"},             {"\\sub\\*", "INNER"},
      {"nodir\\*.*", ""},              {"..\\x", ""},                  {"missing", ""},
      {"dev.txt", ""},                 {"*.none", ""},
  };
  for (const auto& [pattern, found] : table) EXPECT_EQ(find_first(pattern), Text(found)) << pattern;
  EXPECT_EQ(code_of([] { find_first("a|b"); }), Code::bad_file_name);
  EXPECT_EQ(code_of([] { find_first("q:*.*"); }), Code::device_unavailable);
}

TEST_F(Files, FindFirstOfAnEmptyPatternLooksForAnyFile) {
  folder.make_folder("only_dir");
  EXPECT_EQ(find_first(""), Text());
  folder.write(".quendar.txt", "hidden");
  EXPECT_EQ(find_first(""), Text());
  EXPECT_EQ(find_first("quendar.txt"), Text());  // a hidden file of that name
  folder.write("zz.txt", "x");
  EXPECT_EQ(find_first(""), Text("ZZ.TXT"));
  EXPECT_EQ(find_first("C:\\"), Text("ZZ.TXT"));
}

TEST_F(Files, AHiddenFileCanStillBeOpenedByName) {
  folder.write(".secret.txt", "hidden line\r\n");
  open_input("secret.txt", 1);
  EXPECT_EQ(read_line(1), Text("hidden line"));
}

// Output is written carefully: never into an existing hidden file, through
// a symbolic link, into a file of more than one hard link or a device, nor
// outside the drive through a linked folder. Each row plants one such name
// and opens it for output.
TEST_F(Files, OutputNeverGoesThroughAHostileName) {
  ScratchFolder elsewhere("textrt-outside");
  const std::string outside = elsewhere.path() + "/OUTSIDE.TXT";
  enum class Plant { hidden_small, hidden_capitals, link_out, link_in, dangling, hard_link, device, folder_out,
                     folder_in, plain };
  struct Row {
    const char* what;
    Plant plant;
    const char* name;  // as the program gives it
    Code code;
  };
  const Row table[] = {
      {"a hidden file in small letters", Plant::hidden_small, "quendar.txt", Code::path_file_access_error},
      {"a hidden file in capitals", Plant::hidden_capitals, "QUENDAR.TXT", Code::path_file_access_error},
      {"a link to a file outside the drive", Plant::link_out, "quendar.txt", Code::path_file_access_error},
      {"a link to a file inside the drive", Plant::link_in, "quendar.txt", Code::path_file_access_error},
      {"a dangling link", Plant::dangling, "quendar.txt", Code::path_file_access_error},
      {"a second hard link of a file outside", Plant::hard_link, "quendar.txt", Code::path_file_access_error},
      {"a device", Plant::device, "quendar.txt", Code::path_file_access_error},
      {"a folder linked outside the drive", Plant::folder_out, "link\\quendar.txt", Code::path_not_found},
      {"a folder linked inside the drive", Plant::folder_in, "link\\quendar.txt", Code::none},
      {"a plain file", Plant::plain, "quendar.txt", Code::none},
  };
  for (const Row& row : table) {
    TempFolder here;
    write_file(outside, "outside\r\n");
    here.write("KEPT.TXT", "kept\r\n");
    here.make_folder("SUB");
    switch (row.plant) {
      case Plant::hidden_small: here.write(".quendar.txt", "kept\r\n"); break;
      case Plant::hidden_capitals: here.write(".QUENDAR.TXT", "kept\r\n"); break;
      case Plant::link_out: ::symlink(outside.c_str(), here.at("QUENDAR.TXT").c_str()); break;
      case Plant::link_in: ::symlink("KEPT.TXT", here.at("QUENDAR.TXT").c_str()); break;
      case Plant::dangling: ::symlink("NOT-THERE.TXT", here.at("QUENDAR.TXT").c_str()); break;
      case Plant::hard_link: ASSERT_EQ(::link(outside.c_str(), here.at("QUENDAR.TXT").c_str()), 0); break;
      case Plant::device:
        // A device of its own where devices can be made, a fifo otherwise.
        if (::mknod(here.at("QUENDAR.TXT").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
          ASSERT_EQ(::mkfifo(here.at("QUENDAR.TXT").c_str(), 0666), 0);
        }
        break;
      case Plant::folder_out: ::symlink(elsewhere.path().c_str(), here.at("LINK").c_str()); break;
      case Plant::folder_in: ::symlink("SUB", here.at("LINK").c_str()); break;
      case Plant::plain: here.write("QUENDAR.TXT", "old\r\n"); break;
    }
    const Code code = code_of([&] {
      open_output(bytes(row.name), 1);
      write_line(1, "written");
      close_file(1);
    });
    EXPECT_EQ(code, row.code) << row.what;
    EXPECT_EQ(read_file(outside), "outside\r\n") << row.what;
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path() + "/QUENDAR.TXT")) << row.what;
    EXPECT_EQ(here.read("KEPT.TXT"), "kept\r\n") << row.what;
    if (row.plant == Plant::hidden_small) {
      EXPECT_EQ(here.read(".quendar.txt"), "kept\r\n");
    }
    if (row.plant == Plant::hidden_capitals) {
      EXPECT_EQ(here.read(".QUENDAR.TXT"), "kept\r\n");
    }
    if (row.plant == Plant::folder_in) {
      EXPECT_EQ(here.read("SUB/QUENDAR.TXT"), "written\r\n");
    }
    if (row.plant == Plant::plain) {
      EXPECT_EQ(here.read("QUENDAR.TXT"), "written\r\n");
    }
    close_all();
  }
  folder.enter();
}

// Names that lead out of the drive are "Path not found" for every operation;
// links that stay inside work as before.
TEST_F(Files, EveryNameResolvesBeneathItsDrive) {
  ScratchFolder elsewhere("textrt-outside");
  write_file(elsewhere.path() + "/OUT.TXT", "outside\r\n");
  folder.write("SUB/IN.TXT", "inside\r\n");
  ::symlink(elsewhere.path().c_str(), folder.at("LINK").c_str());
  ::symlink((elsewhere.path() + "/OUT.TXT").c_str(), folder.at("OUT.TXT").c_str());
  ::symlink("SUB", folder.at("INLINK").c_str());
  ::symlink("SUB/IN.TXT", folder.at("IN.TXT").c_str());
  struct Row {
    const char* what;
    std::function<void()> call;
    Code code;
  };
  const Row table[] = {
      {"input through a folder link out", [] { open_input("link\\out.txt", 1); }, Code::path_not_found},
      {"input through a file link out", [] { open_input("out.txt", 1); }, Code::path_not_found},
      {"delete through a folder link out", [] { delete_file("link\\out.txt"); }, Code::file_not_found},
      {"rename through a folder link out", [] { rename_file("link\\out.txt", "moved.txt"); }, Code::path_not_found},
      {"rename into a folder link out", [] { rename_file("sub\\in.txt", "link\\in.txt"); }, Code::path_not_found},
      {"input through a folder link in", [] { open_input("inlink\\in.txt", 1); }, Code::none},
      {"input through a file link in", [] { open_input("in.txt", 2); }, Code::none},
  };
  for (const Row& row : table) EXPECT_EQ(code_of(row.call), row.code) << row.what;
  EXPECT_EQ(read_line(1), Text("inside"));
  EXPECT_EQ(find_first("link\\*.*"), Text());
  EXPECT_EQ(find_first("out.txt"), Text());      // a link that leads out is no file of the drive
  EXPECT_EQ(find_first("in.txt"), Text("IN.TXT"));
  close_all();
  EXPECT_EQ(read_file(elsewhere.path() + "/OUT.TXT"), "outside\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder.at("MOVED.TXT")));
  EXPECT_TRUE(folder.exists("SUB/IN.TXT"));
}

// Every host name is reachable by its DOS name, the aliases included, for
// every operation; names the library creates are written in UTF-8.
TEST_F(Files, LongAndUtf8NamesAreReachedByTheirDosNames) {
  folder.write("my notes from 1994.txt", "notes\r\n");
  folder.write("caf\xc3\xa9.txt", "caf\x82\r\n");
  folder.write("doom_wads_collection.zip", "x");
  EXPECT_EQ(find_first("mynot~r0.txt"), Text("MYNOT~R0.TXT"));
  EXPECT_EQ(find_first("*.zip"), Text("DOOM_~8Q.ZIP"));
  open_input("mynot~r0.txt", 1);
  EXPECT_EQ(read_line(1), Text("notes"));
  open_input(bytes("caf\x82.txt"), 2);  // é typed as its byte: CAFÉ.TXT
  EXPECT_EQ(read_line(2), bytes("caf\x82"));
  close_all();
  rename_file("doom_~8q.zip", bytes("d\x81r.zip"));  // a rename gives the DOS name: DÜR.ZIP
  EXPECT_TRUE(folder.exists("D\xc3\x9cR.ZIP"));
  EXPECT_FALSE(folder.exists("doom_wads_collection.zip"));
  open_output(bytes("\x94l.txt"), 3);  // ÖL.TXT
  close_file(3);
  EXPECT_TRUE(folder.exists("\xc3\x96L.TXT"));
  delete_file("mynot~r0.txt");
  EXPECT_FALSE(folder.exists("my notes from 1994.txt"));
  EXPECT_EQ(code_of([] { open_input("mynot~r0.txt", 1); }), Code::file_not_found);
}

// A host name typed (no valid DOS name) reaches its file for every
// operation on an existing file; no file is created or written under one.
TEST_F(Files, AHostNameTypedReachesItsFileForEveryOperationOnAnExistingFile) {
  folder.write("my notes from 1994.txt", "notes\r\n");
  folder.write("Old Long Name.txt", "old");
  folder.write("a.txt", "A");
  open_input("my notes from 1994.txt", 1);
  EXPECT_EQ(read_line(1), Text("notes"));
  close_file(1);
  open_input("MY NOTES FROM 1994.TXT", 1);  // the one host name equal to it without regard to case
  EXPECT_EQ(read_line(1), Text("notes"));
  // Open under its host name, it is the file open under its alias too.
  EXPECT_EQ(code_of([] { open_output("mynot~r0.txt", 2); }), Code::file_already_open);
  close_file(1);
  EXPECT_EQ(find_first("my notes from 1994.txt"), Text("MYNOT~R0.TXT"));
  const std::pair<const char*, Code> refused[] = {
      {"my notes from 1994.txt", Code::bad_file_name},  // an existing file is not written under its host name
      {"a new long name.txt", Code::bad_file_name},     // nor a new one created
  };
  for (const auto& [name, code] : refused) EXPECT_EQ(code_of([&] { open_output(name, 2); }), code) << name;
  EXPECT_EQ(code_of([] { rename_file("a.txt", "another long name.txt"); }), Code::bad_file_name);
  EXPECT_EQ(code_of([] { rename_file("a.txt", "old long name.txt"); }), Code::file_already_exists);
  EXPECT_EQ(folder.read("my notes from 1994.txt"), "notes\r\n");
  EXPECT_FALSE(folder.exists("a new long name.txt"));
  rename_file("my notes from 1994.txt", "notes.txt");
  EXPECT_EQ(folder.read("NOTES.TXT"), "notes\r\n");
  EXPECT_FALSE(folder.exists("my notes from 1994.txt"));
  delete_file("old long name.txt");
  EXPECT_FALSE(folder.exists("Old Long Name.txt"));
  EXPECT_EQ(code_of([] { open_input("old long name.txt", 1); }), Code::bad_file_name);  // gone: no host name, no DOS name
}

// ---------------------------------------------------------------------------
// A file's time and its numbered backup

namespace {

FileTime host_time(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<FileTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

TEST_F(Files, FileTimeIsTheHostFilesModificationTimeToTheNanosecond) {
  folder.write("game.zip", "x");
  folder.write("Super Tool.zip", "y");
  const FileTime times[] = {1'000'000'000'123'456'789, 0, 86'400'000'000'000, -1'500'000'000};
  for (const FileTime time : times) {
    set_file_time("GAME.ZIP", time);
    EXPECT_EQ(host_time(folder.at("game.zip")), time);
    EXPECT_EQ(file_time("game.zip"), time);
  }
  // Through an alias too.
  const std::string alias = find_first("SUPER*.ZIP").str();
  ASSERT_FALSE(alias.empty());
  set_file_time(bytes(alias), 1'234'567'890'000'000'001);
  EXPECT_EQ(host_time(folder.at("Super Tool.zip")), 1'234'567'890'000'000'001);
  EXPECT_EQ(file_time(bytes(alias)), 1'234'567'890'000'000'001);
}

TEST_F(Files, FileTimeFailuresHaveTheirCodes) {
  folder.write("real.txt", "x");
  folder.write("two.txt", "x");
  ASSERT_EQ(::link(folder.at("two.txt").c_str(), folder.at("second.txt").c_str()), 0);
  ASSERT_EQ(::symlink("real.txt", folder.at("link.txt").c_str()), 0);
  folder.make_folder("SUB");
  const FileTime before = host_time(folder.at("real.txt"));
  // call: (its code)
  const std::vector<std::pair<std::function<void()>, Code>> cases = {
      {[] { static_cast<void>(file_time("MISSING.TXT")); }, Code::file_not_found},
      {[] { static_cast<void>(file_time("*.TXT")); }, Code::bad_file_name},
      {[] { static_cast<void>(file_time("SUB")); }, Code::file_not_found},
      {[] { static_cast<void>(file_time("NOWHERE\\X.TXT")); }, Code::path_not_found},
      {[] { set_file_time("MISSING.TXT", 5); }, Code::file_not_found},
      {[] { set_file_time("LINK.TXT", 5); }, Code::path_file_access_error},
      {[] { set_file_time("TWO.TXT", 5); }, Code::path_file_access_error},
      {[] { static_cast<void>(keep_numbered_backup("MISSING.TXT")); }, Code::file_not_found},
      {[] { static_cast<void>(keep_numbered_backup("R*.TXT")); }, Code::bad_file_name},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(code_of(cases[i].first), cases[i].second) << i;
  EXPECT_EQ(host_time(folder.at("real.txt")), before);
  // A link inside the drive is read as what it points to.
  EXPECT_EQ(file_time("LINK.TXT"), before);
}

TEST_F(Files, NumberedBackupsAreNamedAsCpNamesThem) {
  folder.write("GAME.DIZ", "first");
  EXPECT_EQ(keep_numbered_backup("game.diz"), 1);
  EXPECT_FALSE(folder.exists("GAME.DIZ"));
  EXPECT_EQ(folder.read("GAME.DIZ.~1~"), "first");
  folder.write("GAME.DIZ", "second");
  EXPECT_EQ(keep_numbered_backup("GAME.DIZ"), 2);
  EXPECT_EQ(folder.read("GAME.DIZ.~2~"), "second");
  // The next is one more than the highest there, gaps and other names aside.
  folder.write("GAME.DIZ.~7~", "older");
  folder.write("GAME.DIZ.~x~", "no number");
  folder.write("GAME.DIZ.~08~", "no number either");
  folder.write("GAMES.DIZ.~9~", "another file's");
  folder.write("GAME.DIZ", "third");
  EXPECT_EQ(keep_numbered_backup("GAME.DIZ"), 8);
  EXPECT_EQ(folder.read("GAME.DIZ.~8~"), "third");
  EXPECT_EQ(folder.read("GAME.DIZ.~7~"), "older");
  // A host name seen under an alias keeps its own name in the backup.
  folder.write("Super Tool.diz", "long");
  const std::string alias = find_first("SUPER*.DIZ").str();
  ASSERT_FALSE(alias.empty());
  EXPECT_EQ(keep_numbered_backup(bytes(alias)), 1);
  EXPECT_EQ(folder.read("Super Tool.diz.~1~"), "long");
  EXPECT_FALSE(folder.exists("Super Tool.diz"));
}

// ---------------------------------------------------------------------------
// Host names behind DOS names

TEST_F(Files, HostNameOfADosName) {
  folder.write("game.zip", "x");
  folder.write("DUP.ZIP", "x");
  folder.write("dup.zip", "x");
  folder.write("Super Tool 48 v1.2.zip", "x");
  folder.write("caf\xc3\xa9.zip", "x");
  folder.write("PLAIN.TXT", "x");
  folder.make_folder("SUB");
  const std::string dup_alias = find_first("DUP~*.ZIP").str();
  const std::string super_alias = find_first("SUPER*.ZIP").str();
  ASSERT_FALSE(dup_alias.empty());
  ASSERT_FALSE(super_alias.empty());
  // DOS name: (host name, seen under an alias)
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"GAME.ZIP", "game.zip", false},
      {"game.zip", "game.zip", false},
      {"DUP.ZIP", "DUP.ZIP", false},
      {dup_alias, "dup.zip", true},
      {super_alias, "Super Tool 48 v1.2.zip", true},
      {"CAF\x90.ZIP", "caf\xc3\xa9.zip", false},
      {"PLAIN.TXT", "PLAIN.TXT", false},
  };
  for (const auto& [dos, host, alias] : cases) {
    const HostName found = host_name_of(bytes(dos));
    EXPECT_EQ(found.name, host) << dos;
    EXPECT_EQ(found.seen_under_alias, alias) << dos;
  }
  EXPECT_EQ(code_of([] { static_cast<void>(host_name_of("MISSING.ZIP")); }), Code::file_not_found);
  EXPECT_EQ(code_of([] { static_cast<void>(host_name_of("*.ZIP")); }), Code::bad_file_name);
  // A folder answers as a file does.
  EXPECT_EQ(host_name_of("SUB").name, "SUB");
  EXPECT_FALSE(host_name_of("SUB").seen_under_alias);
}

TEST_F(Files, DosNameOfAHostName) {
  folder.write("Super Tool 48 v1.2.diz", "x");
  folder.write("GAME.DIZ", "x");
  folder.write("dup.diz", "x");
  folder.write("DUP.DIZ", "x");
  // host name: (the DOS name it is seen under; empty: none)
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GAME.DIZ", "GAME.DIZ"},
      {"game.diz", ""},  // not that host name
      {"DUP.DIZ", "DUP.DIZ"},
      {"Missing one.diz", ""},
      {"", ""},
      {"../GAME.DIZ", ""},
  };
  for (const auto& [host, dos] : cases) EXPECT_EQ(dos_name_of_host(host).str(), dos) << host;
  const std::string super = dos_name_of_host("Super Tool 48 v1.2.diz").str();
  EXPECT_EQ(super.substr(0, 6), "SUPER~");
  EXPECT_EQ(host_name_of(bytes(super)).name, "Super Tool 48 v1.2.diz");
  const std::string dup = dos_name_of_host("dup.diz").str();
  EXPECT_EQ(dup.substr(0, 4), "DUP~");
  EXPECT_EQ(host_name_of(bytes(dup)).name, "dup.diz");
  // A host name whose first alias is another file's plain name is seen
  // under its next one.
  const std::string crowded = "Crowded tool.diz";
  folder.write(dosnames::alias_of(crowded, 0), "x");
  folder.write(crowded, "x");
  const std::string next = dos_name_of_host(crowded).str();
  EXPECT_EQ(next, dosnames::alias_of(crowded, 1));
  EXPECT_EQ(host_name_of(bytes(next)).name, crowded);
  EXPECT_EQ(dos_name_of_host(dosnames::alias_of(crowded, 0)).str(), dosnames::alias_of(crowded, 0));
}

TEST_F(Files, RenameToAHostName) {
  folder.write("DM~NEW", "new");
  rename_to_host_name("DM~NEW", "Super Tool 48 v1.2.diz");
  EXPECT_EQ(folder.read("Super Tool 48 v1.2.diz"), "new");
  EXPECT_FALSE(folder.exists("DM~NEW"));
  folder.write("DM~NEW", "again");
  folder.write("taken.diz", "old");
  // host name: (its code)
  const std::vector<std::pair<std::string, Code>> cases = {
      {"taken.diz", Code::file_already_exists}, {"Super Tool 48 v1.2.diz", Code::file_already_exists}, {"", Code::bad_file_name}, {"a/b.diz", Code::bad_file_name}, {".hidden", Code::bad_file_name},
      {"..", Code::bad_file_name}, {std::string("nul\0.diz", 8), Code::bad_file_name}, {"bad \xff utf8.diz", Code::bad_file_name},
      {"surrogate \xed\xa0\x80.diz", Code::bad_file_name},
  };
  for (const auto& [host, code] : cases) {
    EXPECT_EQ(code_of([&] { rename_to_host_name("DM~NEW", host); }), code) << host;
  }
  EXPECT_EQ(folder.read("taken.diz"), "old");
  EXPECT_EQ(folder.read("DM~NEW"), "again");
  EXPECT_EQ(code_of([] { rename_to_host_name("MISSING", "x.diz"); }), Code::file_not_found);
  // UTF-8 names are taken as they are.
  rename_to_host_name("DM~NEW", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.diz");
  EXPECT_EQ(folder.read("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.diz"), "again");
}
