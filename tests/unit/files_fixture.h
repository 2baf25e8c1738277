// The set-up the tests of the file units share: each test works in a fresh
// folder that is drive C:, with a fresh table of open files and buffers of
// 512 bytes, the size these tests count with.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"
#include "textrt/files.h"
#include "textrt/internal/files.h"

namespace files_fixture {

inline textrt::Text bytes(const std::string& s) { return textrt::Text(std::string_view(s)); }

// A fresh folder that is drive C:, and the file buffer's size a test asks
// for: the table of open files starts afresh with it.
class FileBuffers : public ::testing::Test {
 protected:
  void TearDown() override {
    textrt::detail::release_all_files();
    ::unsetenv("TEXTRT_FILE_BUFFER");
  }
  void use_buffer_size(std::size_t size) {
    textrt::detail::release_all_files();
    ::setenv("TEXTRT_FILE_BUFFER", std::to_string(size).c_str(), 1);
    textrt::detail::files_start();
  }
  TempFolder folder;
};

class Files : public FileBuffers {
 protected:
  void SetUp() override { use_buffer_size(512); }
  // The lines read_line gives for the bytes of a file, until at_end says -1.
  std::vector<std::string> lines_of(const std::string& contents, textrt::Code& failure) {
    using namespace textrt;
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
};

// Texts made to meet every way a line is taken: long runs of letters across
// the buffer and the bytes looked at sixteen and sixty-four at a time, line
// ends, line feeds kept in lines, NUL bytes, tabs and other control bytes
// below 27 that are no line end, bytes above 127, now and then a Ctrl-Z.
inline std::vector<std::string> generated_texts() {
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

}  // namespace files_fixture
