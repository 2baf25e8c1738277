// quendar: writes a copy of a text file into QUENDAR.TXT with every letter a
// to z in capitals.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include <optional>
#include <utility>

#include "failure_screens.h"
#include "guard.h"
#include "textrt/textrt.h"

using namespace textrt;

namespace {

constexpr char usage[] = R"(Usage: quendar [--help | --version]

Writes a copy of a text file into QUENDAR.TXT in the current directory, with
every letter a to z in capitals. It asks for the file's name; when QUENDAR.TXT
is there already it first asks for ESC (keep it and stop) or ENTER (replace
it). Its screen takes a terminal of 80 x 25; other arguments are ignored.

Keys: Ctrl+C (or Ctrl+\) stops the run, Ctrl+S holds it until the next key,
Alt+P switches the copy of the screen's output to the printer file on or off.

Settings (environment):
  TEXTRT_DRIVES       more drives, as D=/srv/files;E=/mnt/cd (C: is the
                      current directory)
  TEXTRT_SOUND=off    silent tones, their timing kept
  TEXTRT_FILE_BUFFER  bytes of each open file's buffer (262144)
  TEXTRT_PRINTER      the file the printer copy is appended to
  TEXTRT_STREAMS=dos  a redirected standard output in code page 437 bytes, as
                      DOS wrote them (without it: UTF-8)

Results: QUENDAR.TXT, every line ended by CR LF; a text whose first line end
is a line feed alone is copied with its own line ends, nothing added.
Exit status: 0 when done, stopped or left with ESC, 1 after a failure screen
(FILE DOES NOT EXIST, ERROR), 255 after a failure report.

See quendar(1).
)";

// Input and output are open at the same time during the copy, so the two numbers must differ.
const Int16 input_file = 1;
const Int16 output_file = 2;

// Draws five rows from the top of the cleared screen: an edge, three text rows and an edge. Each
// banner text is exactly 30 characters, the same count as the repeated edge character, so the
// right side lines up in column 32; a text of another length would break the frame.
void draw_banner() {
  statement_check();
  clear_screen();
  statement_check();
  set_color(2, 0);
  statement_check();
  print_line(join_text(join_text(char_from_code(201), repeat_char(30, char_from_code(205))), char_from_code(187)));
  const char* const banner[] = {"  QUENDAR.EXE by Morvendayle  ", "  Upper & Lower Case to CAPS  ",
                                "  Text Converter.   11/06/95  "};
  for (const char* text : banner) {
    statement_check();
    print_text(char_from_code(186));
    statement_check();
    set_color(7);
    statement_check();
    print_text(text);
    statement_check();
    set_color(2);
    statement_check();
    print_line(char_from_code(186));
  }
  statement_check();
  print_line(join_text(join_text(char_from_code(200), repeat_char(30, char_from_code(205))), char_from_code(188)));
}

Text ask_input_name() {
  statement_check();
  set_color(9);
  statement_check();
  locate(7, 1);
  statement_check();
  print_text("Input Filename To QUENDAR: ");
  statement_check();
  set_color(15);
  statement_check();
  // The name is opened as typed: in capitals it reaches the same file when
  // it is a DOS name, but a host name typed ("x y.txt" beside "X Y.txt")
  // names its file by its case too.
  return input_line("");
}

// Draws the status on row 9. The marks fill columns 1 to 3 and 16 to 18, and the word starts at
// column 5, so a word of more than 11 characters would overwrite the closing marks.
void show_marks(Int16 marks_color, Int16 word_color, const Text& word) {
  statement_check();
  locate(9, 1);
  statement_check();
  set_color(marks_color);
  statement_check();
  print_line("<<<            >>>");
  statement_check();
  set_color(word_color);
  statement_check();
  locate(9, 5);
  statement_check();
  print_line(word);
}

void copy_upper_cased() {
  Text line;
  while (true) {
    statement_check();
    if (at_end(input_file) != 0) break;
    statement_check();
    line = read_line(input_file);
    statement_check();
    line = upper_case(std::move(line));
    statement_check();
    write_line(output_file, line);
  }
}

void show_done() {
  // The blanks pad DONE to ten characters, the length of "Processing", so that no letter of the
  // earlier word stays on the row.
  show_marks(2, 15, "   DONE   ");
  statement_check();
  locate(11, 1);
  statement_check();
  set_color(2);
  statement_check();
  print_text("QUENDAR Output File is: ");
  statement_check();
  set_color(7);
  statement_check();
  print_line("QUENDAR.TXT");
  statement_check();
  locate(13, 1);
  statement_check();
  set_color(7);
  statement_check();
  print_line("Hasta La Vista!");
  statement_check();
  print_line("");
}

void play_tones() {
  const Int16 tones[] = {100, 200, 300, 400, 500, 600, 800};
  for (Int16 frequency : tones) {
    // Checking before each tone lets a break end the run between two tones.
    statement_check();
    sound(frequency, 6);
  }
}

void quendar_main() {
  set_failure_handler(show_failure);
  guard_output();
  draw_banner();
  const Text input_name = ask_input_name();
  show_marks(31, 2, "Processing");
  statement_check();
  open_input(input_name, input_file);
  // A text whose first line end is a line feed alone is read by line feeds
  // and its copy keeps them, byte for byte; CR LF texts keep the dos rules.
  statement_check();
  set_line_ends(input_file, LineEnds::first_found);
  statement_check();
  open_output("QUENDAR.TXT", output_file);
  statement_check();
  end_lines_as_read(output_file, input_file);
  copy_upper_cased();
  statement_check();
  close_all();
  show_done();
  play_tones();
  statement_check();
  end_program();
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = answer_command_line(argc, argv, "quendar", textrt::version, usage)) {
    return *status;
  }
  return run_program("QUENDAR ", quendar_main);
}
