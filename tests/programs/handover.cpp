// Takes a folder hand-over as the command interpreter does at its start, and
// says on standard output what came of it, one line each:
//   kept 0|1           whether the handed names were kept
//   open N N ...       which of the descriptors 3 to 9 are open afterwards
//   above N            how many of the descriptors 10 to 1023 are open
//   variable set|unset whether the hand-over's variable is still there
//   NAME=HOST          for each DOS name given: the host name it is seen as
//                      from the kept current folder ("-" when not kept)
// Run through the interpreter, it shows what a program the interpreter
// starts is left with.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "textrt/dosnames/folder_handover.h"
#include "textrt/dosnames/folder_watch.h"
#include "textrt/probe/folder_watch_probe.h"

int main(int argc, char** argv) {
  namespace dn = textrt::dosnames;
  const bool kept = dn::take_handed_folder();
  std::printf("kept %d\n", kept ? 1 : 0);
  std::printf("open");
  for (int fd = 3; fd <= 9; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) std::printf(" %d", fd);
  }
  int above = 0;
  for (int fd = 10; fd < 1024; ++fd) above += ::fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
  std::printf("\nabove %d", above);
  std::printf("\nvariable %s\n", std::getenv(dn::handed_folder_variable) != nullptr ? "set" : "unset");
  const int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (int i = 1; i < argc; ++i) {
    // Only a folder kept already answers here: no read of the folder.
    const std::optional<std::string> host =
        textrt::probe::kept_folder_count() > 0 ? dn::kept_host_name(here, argv[i]) : std::nullopt;
    std::printf("%s=%s\n", argv[i], host ? host->c_str() : "-");
  }
  return 0;
}
