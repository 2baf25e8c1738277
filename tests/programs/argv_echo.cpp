// A small program of the tests' own for the command interpreter: writes
// each argument in brackets, one a line. Options among the arguments:
// -stdin copies standard input after them, -ppid writes the parent's
// process id, -exit=N ends with status N.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int status = 0;
  bool copy_input = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-exit=", 6) == 0) status = std::atoi(argv[i] + 6);
    if (std::strcmp(argv[i], "-stdin") == 0) copy_input = true;
    if (std::strcmp(argv[i], "-ppid") == 0) std::printf("ppid %ld\n", static_cast<long>(getppid()));
    std::printf("[%s]\n", argv[i]);
  }
  if (copy_input) {
    int c;
    while ((c = std::getchar()) != EOF) std::putchar(c);
  }
  return status;
}
