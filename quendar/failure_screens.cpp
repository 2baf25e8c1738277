// quendar: the failure handler and its screens.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "failure_screens.h"

#include "textrt/textrt.h"

using namespace textrt;

namespace {

[[noreturn]] void show_file_not_found() {
  statement_check();
  clear_screen();
  statement_check();
  set_color(31);
  statement_check();
  locate(5, 27);
  statement_check();
  print_line("FILE DOES NOT EXIST !!!");
  statement_check();
  set_color(11);
  statement_check();
  locate(7, 25);
  statement_check();
  print_line("Press any key to continue...");
  while (true) {
    statement_check();
    if (compare_text(poll_key(), "") != 0) break;
  }
  statement_check();
  close_all();
  statement_check();
  set_color(7, 0);
  statement_check();
  clear_screen();
  statement_check();
  end_program();
}

[[noreturn]] void show_general_error() {
  statement_check();
  beep();
  statement_check();
  beep();
  statement_check();
  beep();
  statement_check();
  set_color(31, 0);
  statement_check();
  locate(11, 5);
  statement_check();
  print_line("  ERROR  ");
  statement_check();
  set_color(12, 0);
  statement_check();
  locate(13, 1);
  statement_check();
  print_text("Cannot Continue!  Error Code ");
  statement_check();
  set_color(15, 0);
  statement_check();
  print_number(failure_code());
  statement_check();
  set_color(12, 0);
  statement_check();
  print_text(" has occured.");
  statement_check();
  set_color(15, 0);
  statement_check();
  print_line("  Program Halted!");
  statement_check();
  set_color(7, 0);
  statement_check();
  print_line("");
  statement_check();
  print_line("");
  statement_check();
  print_line("");
  statement_check();
  end_program();
}

}  // namespace

void show_failure() {
  statement_check();
  // A run that ends on a failure screen failed, however the screen ends
  // (a key, or the end of piped input): it exits with status 1.
  set_exit_status(1);
  statement_check();
  if (failure_code() == number(Code::file_not_found)) show_file_not_found();
  show_general_error();
}
