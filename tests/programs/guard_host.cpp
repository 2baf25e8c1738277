// A program that can act as an archiver's guard, as our adapters can: for
// the tests of starting archivers through one. Anything else it is asked
// ends with status 2.
#include "dos/running/archiver_guard.h"

int main(int argc, char** argv) {
  if (dos::is_guard_call(argc, argv)) return dos::guard_main(argc, argv);
  return 2;
}
