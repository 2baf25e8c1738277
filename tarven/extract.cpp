// tarven: extracting the description files of each archive and renaming them
// after it.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
//
// A turn, for one archive:
//   1. its description (GAME.DIZ, else GAME.SDI) at least as new as the
//      archive: "Kept: GAME.DIZ (described before)", and nothing else;
//   2. a FILE_ID.DIZ or DESC.SDI lying in the folder (uploaded alone, an
//      archive's own, left by a killed run) is set aside as DM~DIZ or
//      DM~SDI, so that the archiver never meets it and it is given to no
//      archive;
//   3. the archiver extracts; what it brought is moved to DM~NEW;
//   4. what was set aside is put back under its own name;
//   5. DM~NEW becomes the description; one there before is kept as its
//      numbered backup (GAME.DIZ.~1~), and the new one takes the archive's
//      modification time.
// A run killed at any step leaves at most the work names behind, and the
// next run puts things back before its listing.
#include "extract.h"

#include <iterator>

#include "descriptions.h"

using namespace textrt;

void trim_spaces(Text& text) {
  statement_check();
  text = trim_leading(trim_trailing(text));
}

namespace {

// The loose description files and their work names for a turn.
struct SetAside {
  const char* name;
  const char* work_name;
};
constexpr SetAside set_aside_files[] = {{"FILE_ID.DIZ", "DM~DIZ"}, {"DESC.SDI", "DM~SDI"}};
// What the archiver brought, until it has its name.
constexpr char new_description[] = "DM~NEW";

bool present(const Text& name) {
  statement_check();
  return compare_text(find_first(name), "") > 0;
}

// A byte that a DOS name may hold: letters, digits, bytes 128-255 and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool dos_name_byte(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  for (const char allowed : std::string_view("!#$%&'()-@^_`{}~")) {
    if (c == static_cast<unsigned char>(allowed)) return true;
  }
  return false;
}

// Whether an entry names an archive: its name part and extension hold only
// bytes of DOS names. No other entry reaches a command line, so none can
// bring a redirection (<, >, |) or another word into it.
bool names_an_archive(const Text& base, const Text& extension) {
  const Text name = trim_trailing(base);
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!dos_name_byte(name.byte(i))) return false;
  }
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (!dos_name_byte(extension.byte(i))) return false;
  }
  return true;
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

// Whether the command's exit status says the archive gave what it holds:
// 0, or 1 when a member asked for is not in it (an archive that holds
// neither description file is handled). Anything else is an archive that
// could not be read (damaged, not an archive, encrypted) or could not give
// its description (over the member cap, the disk full, the archiver failed
// or was stopped).
bool handled(int status) { return status == 0 || status == 1; }

// The file's time, or none when the file is not there.
bool time_of(const Text& name, FileTime& time) {
  if (!present(name)) return false;
  statement_check();
  time = file_time(name);
  return true;
}

// Sets aside the loose description files of a turn and puts them back at
// its end under their own host names, however the turn ends (a failure or
// a break unwinds through it). What the archiver brought and was not yet
// named goes with a turn that ends early: the next run extracts it again.
class Turn {
 public:
  Turn() {
    for (std::size_t i = 0; i < std::size(set_aside_files); ++i) {
      statement_check();
      if (present(set_aside_files[i].name)) {
        statement_check();
        host_names_[i] = host_name_of(set_aside_files[i].name).name;
        statement_check();
        rename_file(set_aside_files[i].name, set_aside_files[i].work_name);
        set_aside_[i] = true;
      }
    }
  }
  ~Turn() {
    if (done_) return;
    try {
      if (compare_text(find_first(new_description), "") > 0) delete_file(new_description);
      for (std::size_t i = 0; i < std::size(set_aside_files); ++i) {
        // Not there when the turn began: the archiver's.
        if (compare_text(find_first(set_aside_files[i].name), "") > 0) delete_file(set_aside_files[i].name);
        if (set_aside_[i] && compare_text(find_first(set_aside_files[i].work_name), "") > 0) {
          rename_to_host_name(set_aside_files[i].work_name, host_names_[i]);
        }
      }
    } catch (const Failure&) {
    }
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

  // Puts back what a killed run left set aside, under the DOS name (its
  // host name went with that run); an archiver's file of that name that is
  // still there goes first (it is extracted again).
  static void put_back() {
    for (const SetAside& file : set_aside_files) {
      statement_check();
      if (!present(file.work_name)) continue;
      statement_check();
      if (present(file.name)) delete_file(file.name);
      statement_check();
      rename_file(file.work_name, file.name);
    }
  }
  // Puts back what this turn set aside.
  void end() {
    for (std::size_t i = 0; i < std::size(set_aside_files); ++i) {
      if (!set_aside_[i]) continue;
      statement_check();
      if (present(set_aside_files[i].name)) delete_file(set_aside_files[i].name);
      statement_check();
      rename_to_host_name(set_aside_files[i].work_name, host_names_[i]);
      set_aside_[i] = false;
    }
    done_ = true;
  }

 private:
  bool set_aside_[std::size(set_aside_files)] = {};
  std::string host_names_[std::size(set_aside_files)];
  bool done_ = false;
};

// Moves what the archiver extracted to the work name: FILE_ID.DIZ (and a
// DESC.SDI beside it goes), else DESC.SDI. The description it is, or none
// when it brought neither.
const Description* take_extracted(const Description& diz, const Description& sdi) {
  if (present("file_id.diz")) {
    statement_check();
    rename_file("file_id.diz", new_description);
    statement_check();
    if (present("desc.sdi")) delete_file("desc.sdi");
    return &diz;
  }
  statement_check();
  if (present("desc.sdi")) {
    statement_check();
    rename_file("desc.sdi", new_description);
    return &sdi;
  }
  return nullptr;
}

// What the archiver brought, under its work name until it has its own; it
// goes when the run ends before (a failure, a break), so that nothing of
// ours is left for the next run to take.
class NewDescription {
 public:
  NewDescription() = default;
  ~NewDescription() {
    if (named_) return;
    try {
      if (compare_text(find_first(new_description), "") > 0) delete_file(new_description);
    } catch (const Failure&) {
    }
  }
  NewDescription(const NewDescription&) = delete;
  NewDescription& operator=(const NewDescription&) = delete;
  void named() { named_ = true; }

 private:
  bool named_ = false;
};

// Gives the new description its name and the archive's time; a description
// there before is kept as its numbered backup, and the run says so.
void name_description(const Description& description, bool there_before, bool archive_there,
                      FileTime archive_time) {
  NewDescription extracted;
  statement_check();
  if (there_before) {
    statement_check();
    const Int16 number = description.keep_backup();
    statement_check();
    print_line(join_text(join_text("Backup: ", description.shown),
                         Text(".~" + std::to_string(number) + "~ (the description before)")));
  }
  statement_check();
  description.take(new_description, archive_time, archive_there);
  extracted.named();
}

}  // namespace

void put_back_after_killed_run() {
  statement_check();
  if (present(new_description)) delete_file(new_description);
  statement_check();
  Turn::put_back();
}

Outcome extract_descriptions(const Names& names, NameIndex last_index) {
  statement_check();
  Outcome outcome;
  const NameIndex last = last_index;
  for (NameIndex index = 0; index <= last; ++index) {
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
    if (!names_an_archive(base, extension)) continue;
    const Text command = command_for(extension, base);
    statement_check();
    if (compare_text(command, "") == 0) continue;
    statement_check();
    const Text name = trim_trailing(base);
    const Text archive = join_text(join_text(name, "."), extension);
    FileTime archive_time = 0;
    statement_check();
    const bool archive_there = time_of(archive, archive_time);
    const Descriptions descriptions = descriptions_of(archive, archive_there, name);
    const Description& diz = descriptions.diz;
    const Description& sdi = descriptions.sdi;
    bool described_before = false;
    bool there[2] = {false, false};  // of diz and sdi
    for (int i = 0; i < 2 && !described_before; ++i) {
      const Description& description = i == 0 ? diz : sdi;
      statement_check();
      FileTime described = 0;
      there[i] = description.exists(described);
      if (archive_there && there[i] && described >= archive_time) {
        statement_check();
        print_line(join_text(join_text("Kept: ", description.shown), " (described before)"));
        described_before = true;
      }
    }
    statement_check();
    if (described_before) continue;
    Turn turn;
    statement_check();
    run_command(command);
    statement_check();
    // A folder named like an archive, or an archive gone since the listing,
    // is no archive of the area.
    if (archive_there && !handled(command_status())) outcome.failed.push_back(archive.str());
    const Description* description = take_extracted(diz, sdi);
    turn.end();
    statement_check();
    // A description that has come meanwhile makes the rename fail (58)
    // rather than be replaced.
    if (description != nullptr) {
      name_description(*description, there[description == &diz ? 0 : 1], archive_there, archive_time);
    }
  }
  return outcome;
}
