// tarven: the listing of the archives in the current directory, read from
// the interpreter's dir output, and the table of their names.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "listing.h"

using namespace textrt;

void store_name(Names& names, Int16 index, const Text& entry) {
  if (index < names_first_index || index > names_last_index) raise_failure(9);
  names.entries[index] = entry;
}

const Text& name_at(const Names& names, Int16 index) {
  if (index < names_first_index || index > names_last_index) raise_failure(9);
  return names.entries[index];
}

namespace {

// Stores the line's first 12 characters when it holds the pattern anywhere.
void take_if_found(const Text& line, const Text& pattern, Names& names, Int16& last_index) {
  statement_check();
  if (find_text(line, pattern) > 0) {
    statement_check();
    store_name(names, last_index, left_part(line, 12));
    statement_check();
    last_index = static_cast<Int16>(last_index + 1);
  }
}

}  // namespace

void list_archives(const Text& pattern, Names& names, Int16& last_index) {
  statement_check();
  run_command(join_text(join_text("dir ", pattern), " > dm~tmp"));
  statement_check();
  open_input("DM~TMP", 1);
  while (true) {
    statement_check();
    if (at_end(1) != 0) break;
    statement_check();
    Text line = read_line(1);
    statement_check();
    line = upper_case(line);
    take_if_found(line, " ZIP", names, last_index);
    take_if_found(line, " ARJ", names, last_index);
    take_if_found(line, " LZH", names, last_index);
  }
  statement_check();
  close_file(1);
  statement_check();
  delete_file("dm~tmp");
  statement_check();
  last_index = static_cast<Int16>(last_index - 1);
}
