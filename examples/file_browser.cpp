// fbrowse: a DOS-style file browser on textrt.
//
// The folder's entries in a list (Up, Down, PgUp, PgDn, Home, End), each
// with its DOS name and, at the right, the long name its host file has;
// Enter opens a folder or shows a file (a DOS text or a Linux one, tabs
// expanded), F1 a help box drawn over the list and taken away again, F2
// runs a command line, Esc or Q ends. A failure that is expected (a file
// that cannot be read, a folder that went away) is caught with
// catch_failure, shown on the message row with a tone, and the program
// goes on. Ctrl+C is the break: the run ends with *Break* on the key row.
//
// Every statement begins with statement_check(): that is where the run acts
// on the break key and the pause.
#include <textrt/textrt.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace textrt;

namespace {

constexpr char program_version[] = "0.4";

constexpr char usage[] = R"(Usage: fbrowse [--help | --version]
Browses the current folder under its DOS names: Up, Down, PgUp, PgDn, Home
and End move, Enter opens a folder or shows a file, F1 shows the keys, F2
runs a command, Esc or Q ends. Ctrl+C stops it.
)";

// The screen: a title row, the list, a message row and a key row.
constexpr Int16 title_row = 1;
constexpr Int16 first_list_row = 2;
constexpr Int16 last_list_row = 23;
constexpr Int16 list_rows = last_list_row - first_list_row + 1;
constexpr Int16 message_row = 24;
constexpr Int16 key_row = 25;

// Colours.
constexpr Int16 normal_fg = 7, normal_bg = 1;
constexpr Int16 bar_fg = 0, bar_bg = 3;
constexpr Int16 folder_fg = 15;
constexpr Int16 chosen_fg = 1, chosen_bg = 7;

// Keys: the second byte of a key without a character code.
constexpr int key_up = 72, key_down = 80, key_page_up = 73, key_page_down = 81, key_home = 71, key_end = 79;
constexpr int key_f1 = 59, key_f2 = 60;

// The program's state.
std::vector<FolderEntry> entries;
int chosen = 0;  // index into entries
int top = 0;     // the entry on the first list row

Text next_key() {
  statement_check();
  return wait_key();
}

// A break writes *Break* at the cursor: the break hook puts it in the last
// cell, so that *Break* stands at the end of the key row, its key wait at
// the start of it, and the rest of the screen stays as it was.
void park_cursor_for_the_break() {
  statement_check();
  locate(key_row, 80);
}

bool is_folder(const FolderEntry& e) { return (e.attributes & attribute_folder) != 0; }

// A text padded with spaces, or cut, to width bytes.
Text fitted(const Text& text, Int16 width) {
  statement_check();
  const Text cut = left_part(text, width);
  statement_check();
  return join_text(cut, repeat_char(static_cast<Int16>(width - text_length(cut)), " "));
}

Text two_digits(Int16 n) {
  statement_check();
  return right_part(join_text("0", trim_leading(number_text(n))), 2);
}

// NAME     EXT      12345  1994-07-03  14:25  Long name of the host file
Text entry_line(const FolderEntry& e) {
  statement_check();
  const Int16 dot = find_text(e.name, ".");
  statement_check();
  const bool dots = compare_text(e.name, ".") == 0 || compare_text(e.name, "..") == 0;
  statement_check();
  const Text base = dots || dot == 0 ? e.name : left_part(e.name, static_cast<Int16>(dot - 1));
  statement_check();
  const Text extension = dots || dot == 0 ? Text() : right_part(e.name, static_cast<Int16>(text_length(e.name) - dot));
  statement_check();
  const Text size = is_folder(e) ? Text("<DIR>") : trim_leading(Text(std::to_string(e.size)));
  statement_check();
  Text line = join_text(join_text(fitted(base, 9), fitted(extension, 4)),
                        join_text(repeat_char(static_cast<Int16>(12 - text_length(size)), " "), size));
  statement_check();
  line = join_text(line, join_text("  ", trim_leading(number_text(e.year))));
  statement_check();
  line = join_text(line, join_text(join_text("-", two_digits(e.month)), join_text("-", two_digits(e.day))));
  statement_check();
  line = join_text(line, join_text(join_text("  ", two_digits(e.hour)), join_text(":", two_digits(e.minute))));
  statement_check();
  return dots ? line : join_text(line, join_text("  ", e.long_name));
}

// The message row: a text in the bar's colours.
void show_message(const Text& text) {
  statement_check();
  set_color(bar_fg, bar_bg);
  statement_check();
  draw_text(message_row, 1, fitted(join_text(" ", text), 80));
}

// A failure the program expected: its message, and a tone.
void show_failure(FailureCode code) {
  statement_check();
  show_message(join_text(join_text("Failed: ", Text(failure_message(code))), join_text(" (", join_text(trim_leading(number_text(code)), ")"))));
  statement_check();
  sound(880, 2);
}

void draw_frame() {
  statement_check();
  set_color(bar_fg, bar_bg);
  statement_check();
  draw_text(title_row, 1, fitted(join_text(" fbrowse  ", current_folder()), 80));
  statement_check();
  draw_text(key_row, 1, fitted(" F1 Help  F2 Command  Enter Open  Esc Quit", 80));
}

void draw_list() {
  statement_check();
  for (Int16 row = 0; row < list_rows; ++row) {
    statement_check();
    const int index = top + row;
    const bool here = index < static_cast<int>(entries.size());
    statement_check();
    if (here && index == chosen) {
      set_color(chosen_fg, chosen_bg);
    } else if (here && is_folder(entries[static_cast<std::size_t>(index)])) {
      set_color(folder_fg, normal_bg);
    } else {
      set_color(normal_fg, normal_bg);
    }
    statement_check();
    const Text line = here ? entry_line(entries[static_cast<std::size_t>(index)]) : Text();
    statement_check();
    draw_text(static_cast<Int16>(first_list_row + row), 1, fitted(join_text(" ", line), 80));
  }
}

// Reads the current folder, folders and hidden files among its entries.
void read_folder() {
  statement_check();
  entries.clear();
  statement_check();
  for (FolderEntry e = find_entry_first("*.*", attribute_folder | attribute_hidden); !e.name.empty();
       e = find_entry_next()) {
    statement_check();
    entries.push_back(e);
  }
  statement_check();
  chosen = 0;
  top = 0;
}

void show_folder() {
  statement_check();
  draw_frame();
  statement_check();
  draw_list();
  statement_check();
  show_message(join_text(trim_leading(number_text(static_cast<std::int32_t>(entries.size()))), " entries"));
}

// Moves the bar by delta entries (or to an end) and keeps it in sight.
void move_to(int index) {
  statement_check();
  const int last = static_cast<int>(entries.size()) - 1;
  chosen = index < 0 ? 0 : index > last ? last : index;
  statement_check();
  if (chosen < top) top = chosen;
  if (chosen >= top + list_rows) top = chosen - list_rows + 1;
  statement_check();
  draw_list();
}

// The help box, drawn over the list and taken away again.
constexpr Int16 help_top = 6, help_left = 20, help_width = 40;
const char* const help_lines[] = {
    "Up Down PgUp PgDn Home End   move",
    "Enter   open a folder, show a file",
    "F2      run a command line",
    "Esc Q   end",
    "Ctrl+C  stop at once",
    "",
    "       any key: back to the list",
};
constexpr Int16 help_rows = sizeof help_lines / sizeof help_lines[0] + 2;

void show_help() {
  statement_check();
  const CellBlock under = save_cells(help_top, help_left, static_cast<Int16>(help_top + help_rows - 1),
                                     static_cast<Int16>(help_left + help_width - 1));
  statement_check();
  set_color(15, 4);
  statement_check();
  const Text rule = repeat_char(help_width - 2, char_from_code(205));
  statement_check();
  draw_text(help_top, help_left, join_text(join_text(char_from_code(201), rule), char_from_code(187)));
  statement_check();
  draw_text(help_top, help_left + 16, " Keys ");
  for (Int16 i = 0; i < help_rows - 2; ++i) {
    statement_check();
    const Text inside = join_text(" ", fitted(help_lines[i], help_width - 3));
    statement_check();
    draw_text(static_cast<Int16>(help_top + 1 + i), help_left,
              join_text(join_text(char_from_code(186), inside), char_from_code(186)));
  }
  statement_check();
  draw_text(static_cast<Int16>(help_top + help_rows - 1), help_left,
            join_text(join_text(char_from_code(200), rule), char_from_code(188)));
  statement_check();
  (void)next_key();
  statement_check();
  restore_cells(under);
}

// A line as the screen shows it: each tab as spaces up to the next
// multiple of 8 (cut at the longest text there is).
Text with_tabs_expanded(const Text& line) {
  statement_check();
  std::string shown;
  for (const char c : line.view()) {
    if (c == '\t') {
      shown.append(8 - shown.size() % 8, ' ');
    } else {
      shown += c;
    }
  }
  statement_check();
  shown.resize(std::min(shown.size(), max_text_length));
  return Text(shown);
}

// Shows a file's lines until Esc or Q: Up, Down, PgUp, PgDn, Home and End
// move through it. Its lines end as its first line end does: CR LF for a
// DOS text, LF for a Linux one. False when the file could not be read (the
// message row says why).
bool view_file(const Text& name) {
  statement_check();
  std::vector<Text> lines;
  statement_check();
  const FailureCode code = catch_failure([&] {
    open_input(name, 1);
    set_line_ends(1, LineEnds::first_found);
    while (at_end(1) == 0 && lines.size() < 5000) lines.push_back(with_tabs_expanded(read_line(1)));
    close_file(1);
  });
  statement_check();
  if (code != 0) {
    close_file(1);
    show_failure(code);
    return false;
  }
  int first = 0;
  const int last_first = lines.size() > static_cast<std::size_t>(list_rows) ? static_cast<int>(lines.size()) - list_rows : 0;
  while (true) {
    statement_check();
    set_color(bar_fg, bar_bg);
    statement_check();
    draw_text(title_row, 1, fitted(join_text(" fbrowse  ", name), 80));
    statement_check();
    set_color(normal_fg, 0);
    for (Int16 row = 0; row < list_rows; ++row) {
      statement_check();
      const std::size_t index = static_cast<std::size_t>(first + row);
      draw_text(static_cast<Int16>(first_list_row + row), 1, fitted(index < lines.size() ? lines[index] : Text(), 80));
    }
    statement_check();
    show_message(join_text(join_text("line ", trim_leading(number_text(first + 1))),
                           join_text(" of ", trim_leading(number_text(static_cast<std::int32_t>(lines.size()))))));
    statement_check();
    const Text key = next_key();
    statement_check();
    if (compare_text(key, char_from_code(27)) == 0 || compare_text(upper_case(key), "Q") == 0) return true;
    if (key.size() != 2) continue;
    const int scan = key.byte(1);
    statement_check();
    if (scan == key_up) first -= 1;
    if (scan == key_down) first += 1;
    if (scan == key_page_up) first -= list_rows;
    if (scan == key_page_down) first += list_rows;
    if (scan == key_home) first = 0;
    if (scan == key_end) first = last_first;
    first = first < 0 ? 0 : first > last_first ? last_first : first;
  }
}

// Runs a command line typed on the message row and shows how it went.
void command() {
  statement_check();
  set_color(bar_fg, bar_bg);
  statement_check();
  draw_text(message_row, 1, fitted("", 80));
  statement_check();
  locate(message_row, 2);
  statement_check();
  const Text line = input_line("Command: ");
  statement_check();
  if (line.empty()) return show_folder();
  set_color(7, 0);
  statement_check();
  clear_screen();
  statement_check();
  const FailureCode code = catch_failure([&] { run_command(line); });
  statement_check();
  set_color(bar_fg, bar_bg);
  statement_check();
  const std::string ended = " The command ended with status " + std::to_string(command_status()) + ". Press a key.";
  statement_check();
  draw_text(key_row, 1, fitted(code == 0 ? Text(ended) : Text(" The command could not run. Press a key."), 80));
  statement_check();
  if (code != 0 || command_status() != 0) sound(880, 2);
  statement_check();
  (void)next_key();
  statement_check();
  set_color(normal_fg, normal_bg);
  statement_check();
  clear_screen();
  statement_check();
  read_folder();
  statement_check();
  show_folder();
  statement_check();
  if (code != 0) show_failure(code);
}

void open_chosen() {
  statement_check();
  if (entries.empty()) return;
  const FolderEntry e = entries[static_cast<std::size_t>(chosen)];
  statement_check();
  if (!is_folder(e)) {
    if (!view_file(e.name)) return;
    statement_check();
    return show_folder();
  }
  const FailureCode code = catch_failure([&] { change_folder(e.name); });
  statement_check();
  if (code != 0) return show_failure(code);
  read_folder();
  statement_check();
  show_folder();
}

void browse() {
  statement_check();
  set_break_hook(park_cursor_for_the_break);
  statement_check();
  hide_cursor();
  statement_check();
  set_color(normal_fg, normal_bg);
  statement_check();
  clear_screen();
  statement_check();
  read_folder();
  statement_check();
  show_folder();
  while (true) {
    statement_check();
    const Text key = next_key();
    statement_check();
    if (compare_text(key, char_from_code(27)) == 0 || compare_text(upper_case(key), "Q") == 0) break;
    if (compare_text(key, char_from_code(13)) == 0) open_chosen();
    if (key.size() != 2) continue;
    const int scan = key.byte(1);
    statement_check();
    if (scan == key_up) move_to(chosen - 1);
    if (scan == key_down) move_to(chosen + 1);
    if (scan == key_page_up) move_to(chosen - list_rows);
    if (scan == key_page_down) move_to(chosen + list_rows);
    if (scan == key_home) move_to(0);
    if (scan == key_end) move_to(static_cast<int>(entries.size()) - 1);
    if (scan == key_f1) show_help();
    if (scan == key_f2) command();
  }
  statement_check();
  set_color(7, 0);
  statement_check();
  clear_screen();
  statement_check();
  print_line("fbrowse: goodbye.");
  statement_check();
  end_program();
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = answer_command_line(argc, argv, "fbrowse", program_version, usage)) {
    return *status;
  }
  return run_program("FBROWSE ", browse);
}
