// read_line and at_end over arbitrary file contents, with buffers of several
// sizes: from one byte (every line collected byte by byte across buffers)
// to the default (most lines taken whole from the buffer). Each gives the
// same lines and the same failure as the rules taken one byte at a time, and
// so each gives what the others give.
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
  for (const char* buffer_size : {"1", "2", "17", "64", "65536"}) {
    if (read_with_buffer(buffer_size) != expected) std::abort();
  }
  return 0;
}
