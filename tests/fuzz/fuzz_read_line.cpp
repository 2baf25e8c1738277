// read_line and at_end over arbitrary file contents: never crash, every line
// is at most 32766 bytes, holds no NUL, and the lines together never hold more
// bytes than the file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "textrt/internal/files.h"
#include "textrt/textrt.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz-read-line-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr || chdir(made) != 0) std::abort();
    textrt::detail::files_start();
    return std::string(made);
  }();
  FILE* f = std::fopen("INPUT.TXT", "wb");
  if (f == nullptr) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::size_t total = 0;
  try {
    textrt::open_input("input.txt", 1);
    while (textrt::at_end(1) == 0) {
      const textrt::Text line = textrt::read_line(1);
      if (line.size() > 32766 || line.view().find('\0') != std::string_view::npos) std::abort();
      total += line.size();
      if (total > size) std::abort();
    }
  } catch (const textrt::Failure& failure) {
    if (failure.code != 5) std::abort();  // only a line past 32766 bytes may fail
  }
  textrt::close_all();
  return 0;
}
