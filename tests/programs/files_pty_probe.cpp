// Run on a pseudo-terminal by the tests: reports the terminal it finds, then
// echoes one line read from it. With the argument "flood" it writes 100000
// bytes and ends at once instead.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "flood") == 0) {
    const std::string block(1000, 'x');
    for (int i = 0; i < 100; ++i) {
      if (write(1, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
    }
    return 0;
  }
  struct winsize size {};
  ioctl(0, TIOCGWINSZ, &size);
  std::printf("rows=%d cols=%d tty=%d ctty=%d\n", size.ws_row, size.ws_col, isatty(0) && isatty(1) && isatty(2),
              tcgetpgrp(0) == getpgrp());
  std::fflush(stdout);
  char line[256] = "";
  if (std::fgets(line, sizeof line, stdin) != nullptr) line[std::strcspn(line, "\r\n")] = '\0';
  std::printf("got=%s\n", line);
  return 0;
}
