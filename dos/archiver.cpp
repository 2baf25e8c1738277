#include "dos/archiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "dos/archive_file.h"
#include "dos/formats/member_names.h"
#include "dos/process.h"
#include "dos/requests.h"
#include "dos/workspace.h"
#include "textrt/codes.h"
#include "textrt/host/dos_names.h"

namespace dos {
namespace {

namespace dn = textrt::dosnames;

// Set for the host archivers we start. An adapter that finds it was started
// by another adapter, as the "real" archiver: another copy of our folder is
// on PATH. It stops there rather than start the next copy in turn.
constexpr const char* started_by_adapter = "TEXTRT_STARTED_BY_ADAPTER";

void say(const std::string& line) {
  const std::string text = line + "\r\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void complain(const Archiver& archiver, const std::string& message) {
  const std::string text = std::string(archiver.adapter) + ": " + message + "\r\n";
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

struct Run {
  const Archiver& archiver;
  std::string program = {};  // the host archiver's path
  Archive archive = {};
  std::vector<Member> members = {};
  Limits limits;
  bool interactive = false;  // someone can be asked on the terminal
  Workspace workspace = {};
  bool listed = false;   // the archiver's own listing has read the archive
  bool damaged = false;  // it could not: the archive is no archive of its kind
  std::vector<bool> ambiguous = {};  // by member: asking for it could bring out another
};

// The archive the command line names; a complaint when there is none. The
// output begins with the archive's DOS name wherever it has one, so that a
// log of many runs says which archive each line belongs to.
AdapterStatus open_archive(Run& run, const std::string& argument) {
  const ArchiveLookup lookup = find_archive(argument, run.archiver.extension, run.archive);
  switch (lookup) {
    case ArchiveLookup::bad_name:
      complain(run.archiver, "bad archive name " + argument);
      return AdapterStatus::usage;
    case ArchiveLookup::wildcard:
      complain(run.archiver, "one archive at a time, no wildcards: " + argument);
      return AdapterStatus::usage;
    case ArchiveLookup::found:
    case ArchiveLookup::not_found:
    case ArchiveLookup::unreadable:
      break;
  }
  say("Archive:  " + run.archive.dos_name);
  if (lookup == ArchiveLookup::found) return AdapterStatus::done;
  complain(run.archiver, "archive " + run.archive.dos_name +
                             (lookup == ArchiveLookup::not_found ? " not found" : " cannot be read"));
  return AdapterStatus::bad_archive;
}

const char* refusal_of_kind(MemberKind kind) {
  switch (kind) {
    case MemberKind::directory:
      return "a directory";
    case MemberKind::link:
      return "a link";
    case MemberKind::other:
      return "not a plain file";
    case MemberKind::file:
      break;
  }
  return nullptr;
}

// Why a member is not extracted, as the archive's directory shows it; empty
// when it may be.
std::string refusal_of(const Run& run, std::size_t index) {
  const Member& member = run.members[index];
  if (const char* refusal = refusal_of_kind(member.kind)) return refusal;
  if (run.archiver.refuses_name != nullptr)
    if (const char* refusal = run.archiver.refuses_name(member)) return refusal;
  if (member.size > run.limits.member_cap) return "larger than " + std::to_string(run.limits.member_cap) + " bytes";
  if (run.ambiguous[index]) return "a link or folder in the archive has the same name";
  return {};
}

// The files of the current folder by their DOS names, read once when many
// names are to be looked up there: one look each would read a large folder
// as many times.
class FolderFiles {
 public:
  static constexpr std::size_t names_worth_a_listing = 16;

  explicit FolderFiles(std::size_t names) {
    if (names < names_worth_a_listing) return;
    dn::FullName here;
    std::string folder;
    if (dn::expand_name("*.*", here) != 0 || dn::host_directory(here, folder) != 0) return;
    if (dn::list_directory(folder, entries_) != 0) return;
    folder_ = folder;
    listed_ = true;
    for (std::size_t i = 0; i < entries_.size(); ++i) by_name_.emplace(entries_[i].dos_name, i);
  }

  // As dn::find_entry: 0 with the entry and its host path, or a code.
  int find(const dn::FullName& full, dn::Entry& entry, std::string& host_path) const {
    if (!listed_ || !full.directories.empty()) return dn::find_entry(full, entry, host_path);
    const auto found = by_name_.find(full.last);
    if (found == by_name_.end()) return textrt::number(textrt::Code::file_not_found);
    entry = entries_[found->second];
    host_path = folder_ + "/" + entry.host_name;
    return 0;
  }

 private:
  bool listed_ = false;
  std::string folder_;
  std::vector<dn::Entry> entries_;
  std::unordered_map<std::string, std::size_t> by_name_;
};

// A member that passed every check and waits for its extraction.
struct Pending {
  std::size_t index;
  std::string dos_name;
  std::string target = {};  // where it goes
  Placing placing = Placing::new_file;
};

// The checks before anything is extracted: the kind, name and size on the
// listing, names the archiver could confuse, a file already here.
AdapterStatus prepare_member(Run& run, std::size_t index, const std::string& dos_name, const FolderFiles& here,
                             std::vector<Pending>& pending) {
  if (const std::string refusal = refusal_of(run, index); !refusal.empty()) {
    say("  Skipping: " + dos_name + " (" + refusal + ")");
    return AdapterStatus::member_failed;
  }
  dn::FullName full;
  Pending entry{.index = index, .dos_name = dos_name};
  if (dn::expand_name(dos_name, full) != 0 || dn::new_file_path(full, entry.target) != 0) {
    say("  Skipping: " + dos_name + " (not a name for this folder)");
    return AdapterStatus::member_failed;
  }
  dn::Entry existing;
  std::string existing_path;
  if (here.find(full, existing, existing_path) == 0) {
    if (existing.directory || !existing.ordinary) {
      say("  Skipping: " + dos_name + " (a folder or device of that name is here)");
      return AdapterStatus::member_failed;
    }
    if (!run.interactive || existing.read_only || !user_allows_overwrite(dos_name)) {
      say("  Skipping: " + dos_name + " (already exists)");
      return AdapterStatus::done;
    }
    entry.target = existing_path;
    entry.placing = Placing::over_existing;
  }
  pending.push_back(entry);
  return AdapterStatus::done;
}

// Moves an extracted file into place under its DOS name.
AdapterStatus place_member(const Pending& entry, const std::string& extracted) {
  switch (put_into_place(extracted, entry.target, entry.placing)) {
    case Placed::done:
      say("  Extracting: " + entry.dos_name);
      return AdapterStatus::done;
    case Placed::exists:
      say("  Skipping: " + entry.dos_name + " (already exists)");
      return AdapterStatus::done;
    case Placed::failed:
      break;
  }
  say("  Not extracted: " + entry.dos_name + " (" + std::strerror(errno) + ")");
  return AdapterStatus::member_failed;
}

AdapterStatus fail_all(const std::vector<Pending>& batch, const std::string& reason) {
  for (const Pending& entry : batch) say("  Not extracted: " + entry.dos_name + " (" + reason + ")");
  return batch.empty() ? AdapterStatus::done : AdapterStatus::member_failed;
}

// The files an extraction left, found by a member's stored last component
// as it is, else by the one name that differs from it only in case.
class ExtractedFiles {
 public:
  explicit ExtractedFiles(const std::vector<ExtractedFile>& found) {
    for (const ExtractedFile& file : found) {
      by_name_.emplace(file.name, &file);
      auto [place, added] = by_upper_name_.emplace(upper_ascii(file.name), &file);
      if (!added) place->second = nullptr;  // more than one: none is taken
    }
  }
  const ExtractedFile* of(const Member& member) const {
    const std::string stored(last_component(member.name));
    if (const auto found = by_name_.find(stored); found != by_name_.end()) return found->second;
    const auto found = by_upper_name_.find(upper_ascii(stored));
    return found != by_upper_name_.end() ? found->second : nullptr;
  }

 private:
  std::unordered_map<std::string, const ExtractedFile*> by_name_;
  std::unordered_map<std::string, const ExtractedFile*> by_upper_name_;
};

// The archive as the archiver is given it, from a folder in the workspace:
// its path, or a link beside that folder, "../ARCHIVE.ARJ".
std::string archive_argument(Run& run) {
  if (!run.archiver.link_archive) return run.archive.host_path;
  const std::string name = std::string("ARCHIVE.") + run.archiver.extension;
  const std::string link_path = run.workspace.path() + "/" + name;
  struct stat status{};
  if (lstat(link_path.c_str(), &status) == 0 || symlink(run.archive.host_path.c_str(), link_path.c_str()) == 0)
    return "../" + name;
  return run.archive.host_path;
}

bool archiver_listing(Run& run, std::vector<Member>& members);

// After a failed extraction from an archive whose directory was read here:
// whether the archiver can read the archive at all, as its listing shows.
// When it cannot, the archive is reported damaged, as the listing would
// have had it before anything was extracted.
bool archiver_reads_archive(Run& run) {
  if (run.listed) return true;
  run.listed = true;
  std::vector<Member> ignored;
  run.damaged = !archiver_listing(run, ignored) && !termination_requested();
  return !run.damaged;
}

// Every archiver is started through a guard, this very program in guard
// mode: it never outlives us, and its processor time is limited as its run
// is.
GuardRequest guard_of(const Run& run) {
  return {.program = "/proc/self/exe",
          .work_folder = run.workspace.absolute_path(),
          .cpu_seconds = run.limits.timeout_seconds};
}

// One run of the archiver that extracts a batch of members, whose last
// path components all differ, into a fresh folder of its own.
struct Extraction {
  std::string folder;  // empty when none could be made
  std::vector<std::string> command;
  RunOptions options;
  RunResult result;
};

// The folder and the command of an extraction, made before it runs.
Extraction extraction_of(Run& run, const std::vector<Pending>& batch) {
  Extraction extraction;
  // With a link to the archive beside it, the extraction needs a folder of its own.
  extraction.folder = run.workspace.new_folder(run.archiver.link_archive ? WorkFolderHolds::more_than_extractions
                                                                          : WorkFolderHolds::extractions_only);
  if (extraction.folder.empty()) return extraction;
  std::vector<const Member*> members;
  for (const Pending& entry : batch) members.push_back(&run.members[entry.index]);
  extraction.command = run.archiver.extract_arguments(archive_argument(run), members);
  RunOptions& options = extraction.options;
  options.directory = extraction.folder;
  options.file_size_limit = run.limits.member_cap + 1;
  options.timeout_seconds = run.limits.timeout_seconds;
  options.unset = run.archiver.unset_environment;
  options.add = {std::string(started_by_adapter) + "=1"};
  options.guard = guard_of(run);
  return extraction;
}

void run_extraction(const Run& run, Extraction& extraction) {
  if (!extraction.folder.empty()) extraction.result = run_archiver(run.program, extraction.command, extraction.options);
}

AdapterStatus extract_batch(Run& run, const std::vector<Pending>& batch);

bool status_good(const Run& run, const RunResult& result) {
  const auto& good = run.archiver.good_statuses;
  return std::find(good.begin(), good.end(), result.status) != good.end();
}

// Why a failed run found no room to write, if it did.
enum class Room {
  enough,
  disk_full,  // the file system had no room left
  over_cap,   // a file grew past the member cap: the file-size limit stopped it
};

// A failed run ran out of room when the archiver's status says so, or the
// work folder's file system has none left (some archivers say nothing
// particular, but leave the part they wrote). It was the file-size limit,
// not the disk, when a file it left reached the limit, or when the disk
// has room for what the members are said to hold (an archiver that removes
// what it could not finish leaves only that to go by).
Room room_of(const Run& run, const std::vector<Pending>& batch, const RunResult& result, const std::string& folder) {
  std::vector<ExtractedFile> left;
  static_cast<void>(plain_files_in(folder, left));
  for (const ExtractedFile& file : left)
    if (file.size > run.limits.member_cap) return Room::over_cap;
  const auto& full = run.archiver.disk_full_statuses;
  struct statvfs space{};
  const bool have_space = statvfs(folder.c_str(), &space) == 0;
  const bool said_full = std::find(full.begin(), full.end(), result.status) != full.end();
  if (!said_full && !(have_space && space.f_bavail == 0)) return Room::enough;
  std::uint64_t declared = 0;
  for (const Pending& entry : batch) declared += run.members[entry.index].size;
  const std::uint64_t free_bytes = have_space ? static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize : 0;
  // Room for the declared bytes, the blocks they take and a little more.
  constexpr std::uint64_t slack = 64u << 10;
  return free_bytes > declared + declared / 16 + slack ? Room::over_cap : Room::disk_full;
}

// What an extraction gives for the batch: the archiver's status and what it
// left are checked, then each file is put into place.
AdapterStatus finish_batch(Run& run, const std::vector<Pending>& batch, const Extraction& extraction) {
  if (extraction.folder.empty()) return fail_all(batch, "no work folder can be made here");
  const std::string& folder = extraction.folder;
  const RunResult& result = extraction.result;
  if (result.interrupted) return AdapterStatus::interrupted;
  const bool good = status_good(run, result);
  const Room room = good ? Room::enough : room_of(run, batch, result, folder);
  const bool disk_full = room != Room::enough;
  // What a failed run left (a part of a file, say) takes no room from the
  // runs that may follow.
  if (!good) empty_folder(folder);
  // A run that took too long says nothing of the archive; asking its
  // listing would wait out the limit once more.
  if (result.timed_out) return fail_all(batch, "the archiver took too long");
  if (!good && !disk_full && !archiver_reads_archive(run)) return AdapterStatus::bad_archive;
  if (termination_requested()) return AdapterStatus::interrupted;
  if (!good && batch.size() > 1) {
    // One damaged member fails the run: try each alone to save the others.
    AdapterStatus status = AdapterStatus::done;
    for (const Pending& entry : batch) {
      status = std::max(status, extract_batch(run, {entry}));
      if (run.damaged || termination_requested()) break;
    }
    return status;
  }
  if (room == Room::over_cap)
    return fail_all(batch, "larger than " + std::to_string(run.limits.member_cap) + " bytes");
  if (disk_full) return fail_all(batch, "the disk is full");
  if (!good) return fail_all(batch, "damaged or encrypted: the archiver could not extract it");
  std::vector<ExtractedFile> found;
  if (!plain_files_in(folder, found)) return fail_all(batch, "the archiver made something other than a plain file");
  const ExtractedFiles files(found);
  AdapterStatus status = AdapterStatus::done;
  for (const Pending& entry : batch) {
    const ExtractedFile* file = files.of(run.members[entry.index]);
    if (file == nullptr) {
      say("  Not extracted: " + entry.dos_name + " (the archiver left no file of that name)");
      status = std::max(status, AdapterStatus::member_failed);
    } else if (file->size > run.limits.member_cap) {
      say("  Not extracted: " + entry.dos_name + " (larger than " + std::to_string(run.limits.member_cap) + " bytes)");
      status = std::max(status, AdapterStatus::member_failed);
    } else {
      status = std::max(status, place_member(entry, folder + "/" + file->name));
    }
  }
  return status;
}

// Extracts a batch in one run of the archiver, then puts it into place.
AdapterStatus extract_batch(Run& run, const std::vector<Pending>& batch) {
  Extraction extraction = extraction_of(run, batch);
  run_extraction(run, extraction);
  return finish_batch(run, batch, extraction);
}

// Groups the pending members so that no two in a group have last
// components that differ at most in case: one archiver run per group. The
// k-th member of a name goes into the k-th group.
std::vector<std::vector<Pending>> batches_of(const Run& run, const std::vector<Pending>& pending) {
  std::vector<std::vector<Pending>> batches;
  std::unordered_map<std::string, std::size_t> seen;
  for (const Pending& entry : pending) {
    const std::size_t batch = seen[upper_ascii(last_component(run.members[entry.index].name))]++;
    if (batch == batches.size()) batches.emplace_back();
    batches[batch].push_back(entry);
  }
  return batches;
}

// ---- extracting while the current folder is searched ----

// The members that prepare_member passes unless the current folder holds
// files of their names: of each DOS name the first member that passes the
// checks that need no look at the folder.
std::vector<Pending> likely_pending(const Run& run, const std::vector<Selection>& chosen) {
  std::vector<Pending> likely;
  std::set<std::string> names;
  for (const Selection& selection : chosen) {
    if (names.count(selection.dos_name) != 0) continue;
    if (!refusal_of(run, selection.index).empty()) continue;
    names.insert(selection.dos_name);
    likely.push_back(Pending{.index = selection.index, .dos_name = selection.dos_name});
  }
  return likely;
}

// When no one can be asked anything, the archiver run that a request
// usually needs starts at once, while prepare_member looks in the current
// folder for files of the members' names: in a folder of thousands of files
// that costs about as much as the archiver's run. It is used only where it
// is the run the usual order would make.
struct EarlyExtraction {
  std::vector<Pending> batch;
  Extraction extraction;
  std::unique_ptr<RunningProgram> program;
  void finish() {
    if (program) extraction.result = program->wait();
    program.reset();
  }
};

void start_early_extraction(Run& run, const std::vector<Selection>& chosen, EarlyExtraction& early) {
  if (run.interactive) return;
  early.batch = likely_pending(run, chosen);
  if (early.batch.empty() || batches_of(run, early.batch).size() != 1) {
    early.batch.clear();
    return;
  }
  early.extraction = extraction_of(run, early.batch);
  if (early.extraction.folder.empty()) {
    early.batch.clear();
    return;
  }
  early.program = std::make_unique<RunningProgram>(run.program, early.extraction.command, early.extraction.options);
  early.program->move_off_this_processor();
}

// Whether the early run stands for the run of pending: the same members
// (the same command), or more of them with a clean result in plain files.
bool early_run_serves(const Run& run, const std::vector<Pending>& pending, const EarlyExtraction& early) {
  if (early.batch.empty() || pending.empty() || early.extraction.folder.empty()) return false;
  const auto index_of = [](const Pending& entry) { return entry.index; };
  std::vector<std::size_t> wanted, made;
  std::transform(pending.begin(), pending.end(), std::back_inserter(wanted), index_of);
  std::transform(early.batch.begin(), early.batch.end(), std::back_inserter(made), index_of);
  if (wanted == made) return true;
  if (!std::includes(made.begin(), made.end(), wanted.begin(), wanted.end())) return false;
  const RunResult& result = early.extraction.result;
  if (result.interrupted || result.timed_out || !status_good(run, result)) return false;
  std::vector<ExtractedFile> found;
  return plain_files_in(early.extraction.folder, found);
}

bool archiver_listing(Run& run, std::vector<Member>& members) {
  RunOptions options;
  options.timeout_seconds = run.limits.timeout_seconds;
  options.unset = run.archiver.unset_environment;
  options.add = {std::string(started_by_adapter) + "=1"};
  options.guard = guard_of(run);
  const RunResult result = run_archiver(run.program, run.archiver.list_arguments(run.archive.host_path), options);
  if (!result.started || result.timed_out || result.output_overflow || result.interrupted) return false;
  const auto& good = run.archiver.good_statuses;
  if (std::find(good.begin(), good.end(), result.status) == good.end()) return false;
  members = run.archiver.parse_listing(result.output);
  return true;
}

bool list_archive(Run& run) {
  run.listed = true;
  return archiver_listing(run, run.members);
}

// 0 when the archive opens for reading, else why not.
int readable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

// Reads the members from the archive's directory, where the archiver has a
// reader for it and the reader takes the archive.
bool read_directory(Run& run) {
  return run.archiver.read_directory != nullptr &&
         read_directory_of_file(run.archive.host_path, run.archiver.read_directory, run.members);
}

}  // namespace

AdapterStatus run_adapter(const Archiver& archiver, const std::vector<std::string>& args) {
  catch_termination_signals();
  // Output that no one reads any more (a closed pipe) loses our messages,
  // but must not stop us halfway with the work folder left behind.
  std::signal(SIGPIPE, SIG_IGN);
  if (std::getenv(started_by_adapter) != nullptr) {
    complain(archiver, std::string("started in place of the host archiver ") + archiver.program +
                           ": another copy of the adapters is on PATH");
    return AdapterStatus::usage;
  }
  if (args.empty()) {
    complain(archiver, std::string("usage: ") + archiver.adapter + " ARCHIVE [MEMBERS...]");
    return AdapterStatus::usage;
  }
  std::vector<std::string> refused;
  Run run{.archiver = archiver, .limits = limits_from_environment(refused), .interactive = isatty(0) == 1};
  for (const std::string& setting : refused) complain(archiver, setting);
  if (const AdapterStatus opened = open_archive(run, args[0]); opened != AdapterStatus::done) return opened;
  run.program = find_host_program(archiver.program, own_folder());
  if (run.program.empty()) {
    complain(archiver, std::string("the host archiver ") + archiver.program + " is not on PATH");
    return AdapterStatus::usage;
  }
  if (const int error = readable(run.archive.host_path); error != 0) {
    complain(archiver, "archive " + run.archive.dos_name + " cannot be read (" + std::strerror(error) + ")");
    return AdapterStatus::bad_archive;
  }
  if (!read_directory(run) && !list_archive(run)) {
    if (termination_requested()) return AdapterStatus::interrupted;
    complain(archiver, run.archive.dos_name + " is damaged or not an archive of its kind");
    return AdapterStatus::bad_archive;
  }
  if (run.members.empty() && archiver.lists_any_file) {
    complain(archiver, run.archive.dos_name + " is damaged or not an archive of its kind");
    return AdapterStatus::bad_archive;
  }
  run.ambiguous = archiver.ambiguous_members != nullptr ? archiver.ambiguous_members(run.members)
                                                        : std::vector<bool>(run.members.size(), false);
  const Choice choice = choose_members(run.members, {args.begin() + 1, args.end()});
  for (const std::string& request : choice.not_found) say("  Not found: " + request);
  AdapterStatus status = choice.not_found.empty() ? AdapterStatus::done : AdapterStatus::member_absent;
  const std::vector<Selection>& chosen = choice.chosen;
  EarlyExtraction early;  // ends before run, which removes the work folder
  start_early_extraction(run, chosen, early);
  std::vector<Pending> pending;
  // Only one file of a name can come out here: the first member of that name
  // that passes the checks decides it (extracted, or an existing file kept).
  // Taking the others too would cost one archiver run, or one question, each,
  // and an archive can hold thousands of entries of one name.
  std::unordered_set<std::string> decided;
  const FolderFiles here(chosen.size());
  for (const Selection& selection : chosen) {
    if (decided.count(selection.dos_name) != 0) {
      say("  Skipping: " + selection.dos_name + " (another member of that name comes first)");
      continue;
    }
    const AdapterStatus prepared = prepare_member(run, selection.index, selection.dos_name, here, pending);
    if (prepared == AdapterStatus::done) decided.insert(selection.dos_name);
    status = std::max(status, prepared);
    if (termination_requested()) return AdapterStatus::interrupted;
  }
  early.finish();
  const bool early_serves = early_run_serves(run, pending, early);
  for (const std::vector<Pending>& batch : batches_of(run, pending)) {
    status = std::max(status, early_serves ? finish_batch(run, batch, early.extraction) : extract_batch(run, batch));
    if (termination_requested()) return AdapterStatus::interrupted;  // the workspace goes with run
    if (run.damaged) {
      complain(archiver, run.archive.dos_name + " is damaged or not an archive of its kind");
      return AdapterStatus::bad_archive;
    }
  }
  return status;
}

}  // namespace dos
