// An adapter that leaves every member to the real archiver and decodes none
// in its own process: "adapter_archivers_only pkunzip ARCHIVE MEMBERS..."
// runs pkunzip so (arj and lha the same), for comparing the two ways.
#include <string>
#include <vector>

#include "dos/adapters/archiver_rows.h"
#include "dos/running/archiver_guard.h"

int main(int argc, char** argv) {
  if (dos::is_guard_call(argc, argv)) return dos::guard_main(argc, argv);
  if (argc < 2) return 4;
  return dos::run_adapter_named(argv[1], {argv + 2, argv + argc}, dos::Decoding::archivers_only);
}
