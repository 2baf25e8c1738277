// A resident program for the tests (textrt/system/resident_program.h): each
// copy becomes the program its arguments name (argv[0] its path), so that
// what a copy finds (signals, descriptors, folder, environment) can be
// looked at with ordinary tools. Started without the resident argument, it
// writes "not resident" and ends with status 3.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "textrt/system/resident_program.h"

int main(int argc, char** argv) {
  std::optional<std::vector<std::string>> copy = textrt::system::serve_copies(argc, argv);
  if (!copy) {
    std::puts("not resident");
    return 3;
  }
  std::vector<char*> arguments;
  for (std::string& argument : *copy) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  ::execv(arguments[0], arguments.data());
  std::perror(arguments[0]);
  return 127;
}
