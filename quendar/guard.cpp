// quendar: the guard of the output file QUENDAR.TXT.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "guard.h"

#include "textrt/textrt.h"

using namespace textrt;

namespace {

// Polls until ESC or ENTER; every other key is read and dropped.
Text wait_for_escape_or_enter() {
  Text key;
  while (true) {
    do {
      statement_check();
      key = poll_key();
      statement_check();
    } while (compare_text(key, "") == 0);
    statement_check();
    if (compare_text(key, char_from_code(27)) == 0) return key;
    statement_check();
    if (compare_text(key, char_from_code(13)) == 0) return key;
  }
}

// Warns that QUENDAR.TXT exists and waits for ESC (the run ends) or ENTER
// (the file goes).
void ask_before_replacing() {
  statement_check();
  const Int16 warning = 12;
  statement_check();
  const Int16 emphasis = 31;
  statement_check();
  const Int16 plain = 7;
  statement_check();
  set_color(warning);
  statement_check();
  clear_screen();
  statement_check();
  locate(4, 19);
  statement_check();
  print_text("The file ");
  statement_check();
  set_color(emphasis);
  statement_check();
  print_text("QUENDAR.TXT");
  statement_check();
  set_color(warning);
  statement_check();
  print_line(" already exists !!! ");
  statement_check();
  set_color(plain);
  statement_check();
  locate(6, 12);
  statement_check();
  print_text("Press ");
  statement_check();
  set_color(15);
  statement_check();
  print_text("ESC ");
  statement_check();
  set_color(plain);
  statement_check();
  print_text("to abort or ");
  statement_check();
  set_color(15);
  statement_check();
  print_text("ENTER ");
  statement_check();
  set_color(plain);
  statement_check();
  print_line("to overwrite existing file...");

  const Text choice = wait_for_escape_or_enter();
  statement_check();
  if (compare_text(choice, char_from_code(27)) == 0) {
    statement_check();
    close_all();
    statement_check();
    clear_screen();
    statement_check();
    locate(24, 1);
    statement_check();
    print_line("Hasta La Vista!");
    statement_check();
    end_program();
  }
  statement_check();
  delete_file("QUENDAR.TXT");
}

}  // namespace

// Each file the name QUENDAR.TXT reaches is asked about before it goes: a
// host folder may hold it in more than one case (QUENDAR.TXT beside
// quendar.txt), and once one goes the name reaches the next, which the copy
// would otherwise overwrite unasked.
void guard_output() {
  while (true) {
    statement_check();
    const Text search_result = find_first("quendar.txt");
    statement_check();
    if (!(compare_text(search_result, "") > 0)) return;
    ask_before_replacing();
  }
}
