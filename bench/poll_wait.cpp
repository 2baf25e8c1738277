// The program of the poll_wait benchmark: polls the keyboard as the
// programs' waiting loops do; every key is answered on the screen at once,
// q ends the run.
#include "textrt/textrt.h"

using namespace textrt;

namespace {

void main_routine() {
  statement_check();
  print_line("polling");
  Int16 keys = 0;
  while (true) {
    statement_check();
    const Text key = poll_key();
    if (compare_text(key, "") == 0) continue;
    if (compare_text(key, "q") == 0) end_program();
    keys = static_cast<Int16>(keys + 1);
    locate(2, 1);
    print_text("key");
    print_number(keys);
  }
}

}  // namespace

int main() { return run_program("POLLWAIT", main_routine); }
