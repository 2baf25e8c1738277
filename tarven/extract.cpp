// tarven: extracting the description files of each archive and renaming them
// after it.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "extract.h"

using namespace textrt;

void trim_spaces(Text& text) {
  statement_check();
  text = trim_leading(trim_trailing(text));
}

namespace {

// The description files that lie in the folder without having come from the
// archiver of the current turn: there before the run, or kept as the
// description of an archive of that very name (FILE_ID.ZIP keeps its
// FILE_ID.DIZ, DESC.ARJ its DESC.SDI). Such a file is never renamed and
// never deleted, so that no archive is given another's description.
struct Lying {
  bool file_id = false;
  bool desc = false;
};

bool present(const Text& name) {
  statement_check();
  return compare_text(find_first(name), "") > 0;
}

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

// Gives what the archiver extracted the archive's base name. When the
// archive has its description already, as base.diz or base.sdi from an
// earlier run, that file is kept as it is and what was just extracted is
// deleted. An archive named like its description (FILE_ID.ZIP, DESC.ARJ)
// finds it under its new name at once: it stays there, and from then on it
// lies in the folder.
void name_description(const Text& base, Lying& lying) {
  const bool new_file_id = !lying.file_id && present("file_id.diz");
  const bool new_desc = !lying.desc && present("desc.sdi");
  statement_check();
  if (!new_file_id && !new_desc) return;
  statement_check();
  const Text diz = join_text(base, ".diz");
  statement_check();
  const Text sdi = join_text(base, ".sdi");
  statement_check();
  const Text existing_diz = find_first(diz);
  statement_check();
  const Text existing_sdi = find_first(sdi);
  statement_check();
  if (new_file_id) {
    statement_check();
    if (compare_text(existing_diz, "FILE_ID.DIZ") == 0) {
      statement_check();
      lying.file_id = true;
    } else if (compare_text(existing_diz, "") > 0 ||
               (compare_text(existing_sdi, "") > 0 && !(new_desc && compare_text(existing_sdi, "DESC.SDI") == 0))) {
      statement_check();
      delete_file("file_id.diz");
    } else {
      statement_check();
      rename_file("file_id.diz", diz);
    }
    statement_check();
    if (new_desc) {
      statement_check();
      delete_file("desc.sdi");
    }
    return;
  }
  statement_check();
  if (compare_text(existing_sdi, "DESC.SDI") == 0) {
    statement_check();
    lying.desc = true;
  } else if (compare_text(existing_sdi, "") > 0 || compare_text(existing_diz, "") > 0) {
    statement_check();
    delete_file("desc.sdi");
  } else {
    statement_check();
    rename_file("desc.sdi", sdi);
  }
}

}  // namespace

void extract_descriptions(const Names& names, Int16 last_index) {
  statement_check();
  const Int16 last = last_index;
  Lying lying{.file_id = present("file_id.diz"), .desc = present("desc.sdi")};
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
    // A file kept before is looked for again: when it has gone meanwhile,
    // whatever comes under its name now is this archive's.
    if (lying.file_id) lying.file_id = present("file_id.diz");
    if (lying.desc) lying.desc = present("desc.sdi");
    if (compare_text(command, "") > 0) {
      statement_check();
      run_command(command);
    }
    name_description(base, lying);
  }
}
