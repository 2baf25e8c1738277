// A first program on textrt: a screen, a key wait, a file and a command.
//
// Every statement of a textrt program begins with statement_check(): that
// is where the run acts on the break key (Ctrl+C) and on the pause (Ctrl+S).
// Nothing else stops the program at an arbitrary point.
#include <textrt/textrt.h>

using namespace textrt;

namespace {

Text wait_for_key() {
  Text key;
  while (compare_text(key, "") == 0) {
    statement_check();
    key = poll_key();
  }
  return key;
}

void first_program() {
  statement_check();
  clear_screen();
  statement_check();
  set_color(14, 1);
  statement_check();
  print_line("Hello from textrt!");
  statement_check();
  set_color(7, 0);
  statement_check();
  print_text("Press a key: ");
  statement_check();
  const Text key = wait_for_key();
  statement_check();
  print_line(join_text("you pressed ", key));

  // A file on a DOS name: C: is the directory the program started in.
  statement_check();
  open_output("hello.txt", 1);
  statement_check();
  write_line(1, join_text("The key was ", key));
  statement_check();
  close_file(1);
  statement_check();
  open_input("HELLO.TXT", 1);
  statement_check();
  print_line(join_text("HELLO.TXT says: ", read_line(1)));
  statement_check();
  close_file(1);

  // A command line through the command interpreter.
  statement_check();
  run_command("dir hello.txt");
  statement_check();
  print_line("Goodbye.");
  statement_check();
  end_program();
}

}  // namespace

// run_program runs the program's main routine as one run of the library:
// it sets up the screen, keyboard, files and failures, gives any failure no
// handler takes to the default failure report, and closes files and gives
// the terminal back at the end. Its result is the exit status.
int main() { return run_program("FIRST   ", first_program); }
