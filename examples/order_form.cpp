// oform: an order-entry form on textrt.
//
// Four fields (customer, item, quantity, price) edited in place with the
// field editor: Tab, Down or Enter to the next, Up to the one before. A
// clock in the corner goes on while the user types (the field's idle
// call). The total is kept in cents, exact, and shown with its thousands
// grouped. F1 shows a help box over the form and takes it away again; F10
// adds the order to ORDERS.TXT, and a failure to write it is caught and
// shown in a box, and the form goes on. Esc ends; Ctrl+C is the break.
//
// Every statement begins with statement_check(): that is where the run acts
// on the break key and the pause.
#include <textrt/textrt.h>

#include <string>
#include <vector>

using namespace textrt;

namespace {

constexpr char program_version[] = "1.0";

constexpr char usage[] = R"(Usage: oform [--help | --version]
An order-entry form: Tab, Down and Enter move to the next field, Up to the
one before, F1 shows the keys, F10 adds the order to ORDERS.TXT in the
current folder, Esc ends. Ctrl+C stops it.
)";

// Colours: the form, its fields, the bars, the boxes.
constexpr Int16 form_fg = 15, form_bg = 1;
constexpr Int16 field_fg = 0, field_bg = 7;
constexpr Int16 bar_fg = 0, bar_bg = 3;
constexpr Int16 box_fg = 15, box_bg = 4;

constexpr Int16 message_row = 24, key_row = 25, total_row = 14;

// The keys that leave a field, as poll_key gives them.
const Text tab_key = char_from_code(9), esc_key = char_from_code(27), enter_key = char_from_code(13);
const Text up_key = Text(std::string{'\0', 72}), down_key = Text(std::string{'\0', 80});
const Text f1_key = Text(std::string{'\0', 59}), f10_key = Text(std::string{'\0', 68});

struct Entry {
  const char* label;
  Int16 row;
  Int16 width;
  Int16 limit;
  const char* allowed;  // empty: every character
  Text value;
};
std::vector<Entry> entries = {
    {"Customer", 4, 30, 40, "", Text()},
    {"Item", 6, 30, 40, "", Text()},
    {"Quantity", 8, 6, 6, "0123456789", Text()},
    {"Price", 10, 12, 12, "0123456789.,", Text()},
};
constexpr Int16 field_column = 14;

// The clock in the top right corner, in the title bar's colours; the
// colours the program had are given back.
void draw_clock() {
  statement_check();
  const Int16 colours = current_attribute();
  statement_check();
  set_color(bar_fg, bar_bg);
  statement_check();
  draw_text(1, 72, time_text());
  statement_check();
  set_attribute(colours);
}

void show_message(const Text& text) {
  statement_check();
  set_color(bar_fg, bar_bg);
  statement_check();
  draw_text(message_row, 1, join_text(join_text(" ", text), repeat_char(79 - text_length(text), " ")));
}

// The total in cents: quantity times price. A total too large for the
// cents to be counted is an overflow, raised as any failure is.
std::int64_t total_cents() {
  statement_check();
  const std::int64_t quantity = text_scaled(entries[2].value, 0);
  statement_check();
  const std::int64_t price = text_scaled(entries[3].value, 2);
  statement_check();
  std::int64_t total = 0;
  if (__builtin_mul_overflow(quantity, price, &total)) raise_failure(Code::overflow);
  return total;
}

void draw_total() {
  statement_check();
  std::int64_t cents = 0;
  const FailureCode code = catch_failure([&] { cents = total_cents(); });
  statement_check();
  set_color(form_fg, form_bg);
  statement_check();
  const Text shown = code == 0 ? scaled_text(cents, 2, Grouping::thousands) : Text("too large");
  statement_check();
  draw_text(total_row, 2, join_text("Total       ", join_text(shown, repeat_char(30, " "))));
}

void draw_form() {
  statement_check();
  set_color(form_fg, form_bg);
  statement_check();
  clear_screen();
  statement_check();
  set_color(bar_fg, bar_bg);
  statement_check();
  draw_text(1, 1, join_text(" Order entry", repeat_char(68, " ")));
  statement_check();
  draw_text(key_row, 1, join_text(" F1 Help  F10 Save  Tab Down Up Move  Esc Quit", repeat_char(34, " ")));
  for (const Entry& e : entries) {
    statement_check();
    set_color(form_fg, form_bg);
    statement_check();
    draw_text(e.row, 2, Text(e.label));
    statement_check();
    set_color(field_fg, field_bg);
    statement_check();
    draw_text(e.row, field_column, join_text(e.value, repeat_char(e.width - text_length(e.value), " ")));
  }
  statement_check();
  draw_total();
  statement_check();
  draw_clock();
}

// A box of lines drawn over the form until a key; what it covered comes
// back as it was.
void show_box(Int16 top, const std::vector<Text>& lines) {
  statement_check();
  const Int16 left = 14, width = 52;
  const auto bottom = static_cast<Int16>(top + static_cast<Int16>(lines.size()) + 1);
  statement_check();
  const CellBlock under = save_cells(top, left, bottom, static_cast<Int16>(left + width - 1));
  statement_check();
  set_color(box_fg, box_bg);
  statement_check();
  const Text rule = repeat_char(width - 2, char_from_code(205));
  statement_check();
  draw_text(top, left, join_text(join_text(char_from_code(201), rule), char_from_code(187)));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    statement_check();
    const Text inside = left_part(join_text(join_text(" ", lines[i]), repeat_char(width, " ")), width - 2);
    statement_check();
    draw_text(static_cast<Int16>(top + 1 + i), left, join_text(join_text(char_from_code(186), inside), char_from_code(186)));
  }
  statement_check();
  draw_text(bottom, left, join_text(join_text(char_from_code(200), rule), char_from_code(188)));
  statement_check();
  (void)wait_key();
  statement_check();
  restore_cells(under);
}

// The order as one line of ORDERS.TXT: date, time, the fields, the total.
void save_order() {
  statement_check();
  Text line = join_text(date_text(), join_text(" ", time_text()));
  for (const Entry& e : entries) {
    statement_check();
    line = join_text(line, join_text(";", e.value));
  }
  statement_check();
  line = join_text(line, join_text(";", scaled_text(total_cents(), 2)));
  statement_check();
  open_append("ORDERS.TXT", 1);
  statement_check();
  write_line(1, line);
  statement_check();
  close_file(1);
}

void save() {
  statement_check();
  const FailureCode code = catch_failure(save_order);
  statement_check();
  close_file(1);
  statement_check();
  if (code == 0) return show_message("Saved to ORDERS.TXT.");
  statement_check();
  sound(440, 2);
  statement_check();
  show_box(9, {Text("The order could not be saved:"), join_text(Text(failure_message(code)),
               join_text(" (", join_text(trim_leading(number_text(code)), ")"))), Text(""), Text("Press a key.")});
  statement_check();
  show_message("Not saved.");
}

// The cursor's place for a break: the last cell, so that *Break* stands at
// the end of the key row and the form stays as it was.
void park_cursor() {
  statement_check();
  locate(key_row, 80);
}

void order_form() {
  statement_check();
  set_break_hook(park_cursor);
  statement_check();
  draw_form();
  statement_check();
  show_message("A new order.");
  std::size_t at = 0;
  while (true) {
    statement_check();
    Entry& e = entries[at];
    statement_check();
    set_color(field_fg, field_bg);
    statement_check();
    const FieldEdit edit = edit_field(Field{.row = e.row, .column = field_column, .width = e.width, .limit = e.limit,
                                            .start = e.value, .allowed = Text(e.allowed), .fill = 32,
                                            .exit_keys = {tab_key, up_key, down_key, f1_key, f10_key, esc_key},
                                            .time_limit = -1, .idle = draw_clock, .idle_interval = 250});
    statement_check();
    e.value = edit.text;
    statement_check();
    draw_total();
    statement_check();
    if (edit.key == esc_key) break;
    if (edit.key == up_key) at = at == 0 ? entries.size() - 1 : at - 1;
    if (edit.key == tab_key || edit.key == down_key || edit.key == enter_key) at = (at + 1) % entries.size();
    if (edit.key == f1_key) {
      show_box(5, {Text("Tab, Down, Enter   the next field"), Text("Up                 the field before"),
                   Text("F10                add the order to ORDERS.TXT"), Text("Esc                end"),
                   Text("Ctrl+C             stop at once"), Text(""), Text("Press a key.")});
    }
    if (edit.key == f10_key) save();
  }
  statement_check();
  set_color(7, 0);
  statement_check();
  clear_screen();
  statement_check();
  print_line("oform: goodbye.");
  statement_check();
  end_program();
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = answer_command_line(argc, argv, "oform", program_version, usage)) {
    return *status;
  }
  return run_program("OFORM   ", order_form);
}
