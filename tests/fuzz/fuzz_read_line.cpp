// read_line and at_end over arbitrary file contents, with buffers of several
// sizes: from one byte (every line collected byte by byte across buffers)
// to the default (most lines taken whole from the buffer). Each gives the
// same lines and the same failure as the rules taken one byte at a time, and
// so each gives what the others give. Read as the first line end says
// (LineEnds::first_found) and by line feeds alone, with each line written
// back with the end it was read with, the lines are those of the rules too,
// and a copy by line feeds is the file itself.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/unit/line_rules.h"
#include "textrt/internal/files.h"
#include "textrt/textrt.h"

namespace {

line_rules::Reading read_with_buffer(const char* buffer_size) {
  ::setenv("TEXTRT_FILE_BUFFER", buffer_size, 1);
  textrt::detail::files_start();
  line_rules::Reading reading;
  try {
    textrt::open_input("input.txt", 1);
    while (textrt::at_end(1) == 0) reading.lines.push_back(textrt::read_line(1).str());
  } catch (const textrt::Failure& failure) {
    reading.failure = failure.code;
  }
  textrt::close_all();
  return reading;
}

// The lines read with the line ends given, each written to COPY.TXT with the
// end it was read with; the bytes of the copy in copy.
line_rules::Reading copy_with_buffer(const char* buffer_size, textrt::LineEnds ends, std::string& copy) {
  ::setenv("TEXTRT_FILE_BUFFER", buffer_size, 1);
  textrt::detail::files_start();
  line_rules::Reading reading;
  try {
    textrt::open_input("input.txt", 1);
    textrt::set_line_ends(1, ends);
    textrt::open_output("copy.txt", 2);
    textrt::end_lines_as_read(2, 1);
    while (textrt::at_end(1) == 0) {
      const textrt::Text line = textrt::read_line(1);
      reading.lines.push_back(line.str());
      textrt::write_line(2, line);
    }
  } catch (const textrt::Failure& failure) {
    reading.failure = failure.code;
  }
  textrt::close_all();
  copy.clear();
  if (FILE* f = std::fopen("COPY.TXT", "rb")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) copy.append(chunk, n);
    std::fclose(f);
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz-read-line-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr || chdir(made) != 0) std::abort();
    return std::string(made);
  }();
  const std::string contents(reinterpret_cast<const char*>(data), size);
  FILE* f = std::fopen("INPUT.TXT", "wb");
  if (f == nullptr) std::abort();
  std::fwrite(contents.data(), 1, contents.size(), f);
  std::fclose(f);
  const line_rules::Reading expected = line_rules::read_all(contents);
  line_rules::Reading by_line_feeds;
  by_line_feeds.lines = line_rules::read_by_line_feeds(contents).lines;
  const bool first_is_line_feed = line_rules::first_end_is_line_feed(contents);
  std::string copy;
  for (const char* buffer_size : {"1", "2", "17", "64", "65536"}) {
    if (read_with_buffer(buffer_size) != expected) std::abort();
    if (copy_with_buffer(buffer_size, textrt::LineEnds::line_feed, copy) != by_line_feeds) std::abort();
    if (copy != contents) std::abort();
    const line_rules::Reading found = copy_with_buffer(buffer_size, textrt::LineEnds::first_found, copy);
    if (found != (first_is_line_feed ? by_line_feeds : expected)) std::abort();
    if (first_is_line_feed && copy != contents) std::abort();
  }
  return 0;
}
