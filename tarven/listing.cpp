// tarven: the listing of the archives in the current directory, read from
// the interpreter's dir output into the table of their names (names.h).
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "listing.h"

#include <chrono>

#include "report.h"
#include "shell_quoting.h"

using namespace textrt;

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

// The host file of the listing, the one dir made: its identity, or 0
// when there is none.
std::uint64_t listing_identity() {
  statement_check();
  const Text seen = find_first("DM~TMP");
  statement_check();
  if (compare_text(seen, "") == 0) return 0;
  statement_check();
  return host_file(host_name_of(seen).name).identity;
}

// Removes the listing when it is still the file dir made.
void remove_listing(std::uint64_t identity) {
  const Text seen = find_first("DM~TMP");
  if (compare_text(seen, "") == 0) return;
  const std::string host = host_name_of(seen).name;
  if (host_file(host).identity == identity) remove_host_file(host);
}

// The listing from the command that makes it on: whatever ends the run
// before it has been read and removed (a failure, a break), it is closed
// and removed, so that no dm~tmp of ours is left for the next run to take.
// Only what dir made goes: the file it noted, or, before it is noted, one
// there now where none was before the command.
class Listing {
 public:
  explicit Listing(bool there_before) : there_before_(there_before) {}
  ~Listing() {
    if (done_) return;
    if (open_) static_cast<void>(catch_failure([] { close_file(1); }));
    if (there_before_) return;
    static_cast<void>(catch_failure([this] {
      if (identity_ == 0) identity_ = listing_identity();
      if (identity_ != 0) remove_listing(identity_);
    }));
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  // Notes the file dir made.
  std::uint64_t made() {
    identity_ = listing_identity();
    return identity_;
  }
  void open() {
    statement_check();
    open_input("DM~TMP", 1);
    open_ = true;
  }
  void close_and_delete() {
    statement_check();
    close_file(1);
    open_ = false;
    statement_check();
    remove_listing(identity_);
    done_ = true;
  }

 private:
  bool there_before_;
  std::uint64_t identity_ = 0;
  bool open_ = false;
  bool done_ = false;
};

// A file of the area's own at the listing's name, which dir would replace:
// it is left as it is, and the run ends before it changes anything.
void refuse_a_users_listing_name(const Area& area) {
  statement_check();
  const Text seen = find_first("DM~TMP");
  statement_check();
  if (compare_text(seen, "") == 0) return;
  statement_check();
  const HostFile* file = area.file(host_name_of(seen).name);
  statement_check();
  // What dir refuses to write (a link, a file of several links, a
  // read-only file) ends the run when it does.
  if (file == nullptr || file->kind != HostKind::file || file->links != 1 || file->read_only) return;
  note_on_standard_error("tarven: " + quoted_host_name(file->host_name) +
                         " is no listing of tarven's: it is left as it is, and nothing was done; rename or remove it "
                         "for the listing (dm~tmp) to be made");
  statement_check();
  raise_failure(Code::file_already_exists);
}

FileTime now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void list_archives(const Text& pattern, Names& names, NameIndex& last_index, RunJournal& journal, const Area& area) {
  refuse_a_users_listing_name(area);
  statement_check();
  const bool there_before = compare_text(find_first("DM~TMP"), "") > 0;
  Step step = journal.step();
  step.listing = true;
  step.listing_since = now();
  journal.write(step);
  Listing listing(there_before);
  statement_check();
  run_command(join_text(join_text("dir ", pattern), " > dm~tmp"));
  // A listing that could not be written (the name is taken by a link, a
  // file of several links, a folder, a hidden or read-only file; the disk
  // is full) is never read: what lies under that name is no listing of
  // ours. The run ends with its failure report and changes no file (a
  // listing that failed command made goes with the Listing).
  statement_check();
  if (command_status() != 0) {
    // No listing was made (53), or what holds the name refused it (75).
    statement_check();
    raise_failure(there_before ? Code::path_file_access_error : Code::file_not_found);
  }
  step.listing_identity = listing.made();
  journal.write(step);
  listing.open();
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
  step.listing = false;
  step.listing_identity = 0;
  journal.write(step);
  statement_check();
  last_index = last_index - 1;
}
