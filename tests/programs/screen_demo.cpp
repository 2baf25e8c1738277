// A program of the screen tests' own. Modes, by the first argument:
//   demo   draws colours, blink, box glyphs, every drawable code and the
//          pending wrap, then waits for a key and ends
//   poll   polls the keyboard; every key is printed as its codes; q ends
//   input  reads lines with input_line and prints each back in brackets
//          until an empty line
//   crash  prints a line, then raises the signal named by the second
//          argument (SEGV, ABRT, BUS, FPE, ILL)
//   command
//          prints a line, runs the interpreter COMSPEC names with the
//          command "x", prints another, then polls as poll does
#include <csignal>
#include <string>

#include "textrt/textrt.h"

using namespace textrt;

namespace {

std::string mode;
std::string signal_name;

Text hex_digit(int n) { return char_from_code(static_cast<Int16>(n < 10 ? '0' + n : 'A' + n - 10)); }

void draw_colours() {
  // Row 1: "F" and the foreground's digit for each foreground on black.
  locate(1, 1);
  for (int fg = 0; fg < 16; ++fg) {
    statement_check();
    set_color(static_cast<Int16>(fg), 0);
    print_text(join_text("F", hex_digit(fg)));
  }
  // Row 2: "B" and the background's digit in white on each background.
  locate(2, 1);
  for (int bg = 0; bg < 16; ++bg) {
    statement_check();
    set_color(15, static_cast<Int16>(bg));
    print_text(join_text("B", hex_digit(bg)));
  }
  // Row 3: blinking yellow on blue, then plain again.
  locate(3, 1);
  set_color(30, 1);
  print_text("BLINK");
  set_color(7, 0);
  print_text(" still");
}

void draw_boxes() {
  set_color(10, 0);
  locate(4, 1);
  print_line(join_text(join_text(char_from_code(201), repeat_char(10, char_from_code(205))), char_from_code(187)));
  print_line(join_text(join_text(char_from_code(186), repeat_char(10, " ")), char_from_code(186)));
  print_line(join_text(join_text(char_from_code(200), repeat_char(10, char_from_code(205))), char_from_code(188)));
  set_color(12, 0);
  print_line(join_text(join_text(char_from_code(218), repeat_char(10, char_from_code(196))), char_from_code(191)));
  print_line(join_text(join_text(char_from_code(179), repeat_char(10, " ")), char_from_code(179)));
  print_line(join_text(join_text(char_from_code(192), repeat_char(10, char_from_code(196))), char_from_code(217)));
}

bool control_code(int code) { return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31); }

void draw_codes() {
  // Rows 11 to 14: every code the character rule draws as a glyph, in order.
  set_color(7, 0);
  locate(11, 1);
  Text all;
  for (int code = 0; code < 256; ++code) {
    if (!control_code(code)) all = join_text(all, char_from_code(static_cast<Int16>(code)));
  }
  print_text(all);
}

void draw_wraps() {
  set_color(14, 0);
  // 80 characters leave the cursor in the pending-wrap column of row 18 ...
  locate(18, 1);
  print_text(repeat_char(80, "x"));
  // ... so the next character goes to column 1 of row 19.
  print_text("W");
  // A 10-byte text at column 71 ends in column 80; the next starts a row.
  locate(20, 71);
  print_text("0123456789");
  print_text("next");
  // A 10-byte text at column 75 starts on a new row.
  locate(22, 75);
  print_text("abcdefghij");
  set_color(7, 0);
  locate(25, 1);
  print_text("row 25");
}

void wait_key() {
  while (true) {
    statement_check();
    if (compare_text(poll_key(), "") != 0) return;
  }
}

void demo() {
  set_color(7, 0);
  clear_screen();
  draw_colours();
  draw_boxes();
  draw_codes();
  draw_wraps();
  locate(24, 1);
  print_text("ready");
  wait_key();
  end_program();
}

void poll() {
  print_line("polling");
  while (true) {
    statement_check();
    const Text key = poll_key();
    statement_check();
    if (compare_text(key, "") == 0) continue;
    if (compare_text(key, "q") == 0) end_program();
    print_text("key");
    for (std::size_t i = 0; i < key.size(); ++i) print_number(static_cast<Int16>(key.byte(i)));
    print_line("");
  }
}

// A full screen with the cursor parked in the last cell, as full-screen
// programs leave it (or where the second argument, "ROW,COLUMN", says),
// polling for keys until a break.
void parked() {
  for (Int16 row = 1; row <= 25; ++row) {
    locate(row, 1);
    print_text(Text("row " + std::to_string(row)));
  }
  const std::size_t comma = signal_name.find(',');
  const bool given = comma != std::string::npos;
  locate(static_cast<Int16>(given ? std::stoi(signal_name.substr(0, comma)) : 25),
         static_cast<Int16>(given ? std::stoi(signal_name.substr(comma + 1)) : 80));
  while (true) {
    statement_check();
    (void)poll_key();
  }
}

void input() {
  while (true) {
    statement_check();
    print_text("> ");
    const Text line = input_line("");
    statement_check();
    if (line.empty()) end_program();
    print_line(join_text(join_text("[", line), "]"));
  }
}

void command() {
  print_line("before");
  (void)poll_key();  // the screen reaches the terminal
  run_command("x");
  print_line("after");
  poll();
}

void crash() {
  print_line("crashing");
  (void)poll_key();  // the screen reaches the terminal
  const std::pair<const char*, int> signals[] = {
      {"SEGV", SIGSEGV}, {"ABRT", SIGABRT}, {"BUS", SIGBUS}, {"FPE", SIGFPE}, {"ILL", SIGILL}};
  for (const auto& [name, number] : signals) {
    if (signal_name == name) std::raise(number);
  }
}

void main_routine() {
  statement_check();
  if (mode == "crash") crash();
  if (mode == "demo") demo();
  if (mode == "poll") poll();
  if (mode == "parked") parked();
  if (mode == "input") input();
  if (mode == "command") command();
  end_program();
}

}  // namespace

int main(int argc, char** argv) {
  mode = argc > 1 ? argv[1] : "demo";
  signal_name = argc > 2 ? argv[2] : "";
  return run_program("SCREEN  ", main_routine);
}
