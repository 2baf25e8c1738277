// arj e ARCHIVE [MEMBERS...]: extracts members of an ARJ archive into the
// current directory, through the host's arj (dos/adapters/archiver_rows.cpp).
#include "dos/adapters/archiver_rows.h"
#include "dos/running/archiver_guard.h"

int main(int argc, char** argv) {
  if (dos::is_guard_call(argc, argv)) return dos::guard_main(argc, argv);
  return dos::arj_main({argv + 1, argv + argc});
}
