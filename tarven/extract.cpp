// tarven: extracting the description files of each archive and renaming them
// after it.
//
// Every statement begins with statement_check(): the run acts on a break and
// on the pause only there. A break (Ctrl+Break, Ctrl+C, or a termination
// signal) ends the run with "*Break*" at the next statement, and the pause
// holds the program at the next statement until a key ends it.
#include "extract.h"

using namespace textrt;

void trim_spaces(Text& text) {
  statement_check();
  text = trim_leading(trim_trailing(text));
}

namespace {

// The archiver command line for an extension, or the empty text when the
// extension selects none.
Text command_for(const Text& extension, const Text& base) {
  const Text members = " file_id.diz desc.sdi";
  statement_check();
  if (compare_text(extension, "ZIP") == 0) return join_text(join_text("pkunzip ", base), members);
  statement_check();
  if (compare_text(extension, "ARJ") == 0) return join_text(join_text("arj e ", base), members);
  statement_check();
  if (compare_text(extension, "LZH") == 0) return join_text(join_text("lha e ", base), members);
  return Text();
}

// Gives the extracted description file the archive's base name.
void name_description(const Text& base) {
  statement_check();
  if (compare_text(find_first("file_id.diz"), "") > 0) {
    statement_check();
    rename_file("file_id.diz", join_text(base, ".diz"));
    statement_check();
    if (compare_text(find_first("desc.sdi"), "") > 0) {
      statement_check();
      delete_file("desc.sdi");
    }
    return;
  }
  statement_check();
  if (compare_text(find_first("desc.sdi"), "") > 0) {
    statement_check();
    rename_file("desc.sdi", join_text(base, ".sdi"));
  }
}

}  // namespace

void extract_descriptions(const Names& names, Int16 last_index) {
  statement_check();
  const Int16 last = last_index;
  for (Int16 index = 0; index <= last; index = static_cast<Int16>(index + 1)) {
    statement_check();
    Text entry = name_at(names, index);
    trim_spaces(entry);
    statement_check();
    entry = upper_case(entry);
    statement_check();
    const Text extension = right_part(entry, 3);
    statement_check();
    const Text base = left_part(entry, static_cast<Int16>(text_length(entry) - 4));
    statement_check();
    const Text command = command_for(extension, base);
    if (compare_text(command, "") > 0) {
      statement_check();
      run_command(command);
    }
    name_description(base);
  }
}
