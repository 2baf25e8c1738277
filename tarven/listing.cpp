// tarven: the listing of the archives in the current directory, read from
// the interpreter's dir output, and the table of their names.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "listing.h"

using namespace textrt;

void store_name(Names& names, NameIndex index, const Text& entry) {
  if (index < 0 || index > static_cast<NameIndex>(names.entries.size())) raise_failure(Code::subscript_out_of_range);
  if (index == static_cast<NameIndex>(names.entries.size())) {
    names.entries.push_back(entry);
  } else {
    names.entries[static_cast<std::size_t>(index)] = entry;
  }
}

const Text& name_at(const Names& names, NameIndex index) {
  if (index < 0 || index >= static_cast<NameIndex>(names.entries.size())) raise_failure(Code::subscript_out_of_range);
  return names.entries[static_cast<std::size_t>(index)];
}

namespace {

// Stores the line's first 12 characters when it holds the pattern anywhere.
void take_if_found(const Text& line, const Text& pattern, Names& names, NameIndex& last_index) {
  statement_check();
  if (find_text(line, pattern) > 0) {
    statement_check();
    store_name(names, last_index, left_part(line, 12));
    statement_check();
    last_index = last_index + 1;
  }
}

// The listing file while it is read: whatever ends the run meanwhile (a
// failure, a break), it is closed and deleted, so that no dm~tmp of ours is
// left for the next run to take.
class ListingFile {
 public:
  ListingFile() { open_input("DM~TMP", 1); }
  ~ListingFile() {
    if (done_) return;
    try {
      close_file(1);
    } catch (const Failure&) {
    }
    try {
      delete_file("dm~tmp");
    } catch (const Failure&) {
    }
  }
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;
  void close_and_delete() {
    statement_check();
    close_file(1);
    statement_check();
    delete_file("dm~tmp");
    done_ = true;
  }

 private:
  bool done_ = false;
};

}  // namespace

void list_archives(const Text& pattern, Names& names, NameIndex& last_index) {
  statement_check();
  const bool there_before = compare_text(find_first("DM~TMP"), "") > 0;
  statement_check();
  run_command(join_text(join_text("dir ", pattern), " > dm~tmp"));
  // A listing that could not be written (the name is taken by a link, a
  // file of several links, a folder, a hidden or read-only file; the disk
  // is full) is never read: what lies under that name is no listing of
  // ours. The run ends with its failure report and changes no file.
  statement_check();
  if (command_status() != 0) {
    statement_check();
    const bool there_now = compare_text(find_first("DM~TMP"), "") > 0;
    statement_check();
    if (!there_before && there_now) delete_file("dm~tmp");
    // No listing was made (53), or what holds the name refused it (75).
    statement_check();
    raise_failure(there_before ? Code::path_file_access_error : Code::file_not_found);
  }
  statement_check();
  ListingFile listing;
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
  listing.close_and_delete();
  statement_check();
  last_index = last_index - 1;
}
