// pkunzip ARCHIVE [MEMBERS...]: extracts members of a ZIP archive into the
// current directory, through Info-ZIP unzip (dos/adapters/archiver_rows.cpp).
#include "dos/adapters/archiver_rows.h"
#include "dos/running/archiver_guard.h"

int main(int argc, char** argv) {
  if (dos::is_guard_call(argc, argv)) return dos::guard_main(argc, argv);
  return dos::pkunzip_main({argv + 1, argv + argc});
}
