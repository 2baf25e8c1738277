#include "dos/adapters/adapter_flow.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "dos/adapters/adapter_run.h"
#include "dos/adapters/archive_file.h"
#include "dos/adapters/archiver_runs.h"
#include "dos/adapters/in_process.h"
#include "dos/running/process.h"
#include "dos/adapters/member_requests.h"
#include "dos/adapters/overwrite_question.h"
#include "textrt/codes.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"

namespace dos {

namespace dn = textrt::dosnames;

namespace {

// The archive the command line names; a complaint when there is none. The
// output begins with the archive's DOS name wherever it has one, so that a
// log of many runs says which archive each line belongs to, and its host
// name when that is not its DOS name.
AdapterStatus open_archive(AdapterRun& run, const std::string& argument) {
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
  // An archive seen under an alias is named by its host name too, so that
  // a log leads back to the upload.
  if (run.archive.aliased) {
    say_naming("Archive:  " + run.archive.dos_name, run.archive.host_name);
  } else {
    say("Archive:  " + run.archive.dos_name);
  }
  if (lookup == ArchiveLookup::found) return AdapterStatus::done;
  complain(run.archiver, "archive " + run.archive.dos_name +
                             (lookup == ArchiveLookup::not_found ? " not found" : " cannot be read"));
  return AdapterStatus::bad_archive;
}

// The files of the folder the members go into by their DOS names, read
// once when many names are to be looked up there: one look each would read
// a large folder as many times.
class FolderFiles {
 public:
  static constexpr std::size_t names_worth_a_listing = 16;

  FolderFiles(std::size_t names, const std::string& target) {
    if (names < names_worth_a_listing) return;
    const dn::Result<dn::FullName> here = dn::full_name(target + "*.*", dn::Naming::dos_name);
    if (!here.ok()) return;
    dn::Result<dn::FolderEntries> listing = dn::list(*here);
    if (!listing.ok()) return;
    folder_ = std::move(*listing);
    listed_ = true;
    directories_ = here->directories;
    drive_ = here->drive;
    for (std::size_t i = 0; i < folder_.entries.size(); ++i) by_name_.emplace(folder_.entries[i].dos_name, i);
  }

  // As dn::find: the entry and its host place, or a code.
  [[nodiscard]] dn::Result<dn::Found> find(const dn::FullName& full) const {
    if (!listed_ || full.drive != drive_ || full.directories != directories_) return dn::find(full);
    const auto found = by_name_.find(full.last);
    if (found == by_name_.end()) return textrt::Code::file_not_found;
    const dn::Entry& entry = folder_.entries[found->second];
    return dn::Found{.entry = entry, .place = folder_.place_of(entry)};
  }

 private:
  bool listed_ = false;
  char drive_ = 'C';
  std::vector<std::string> directories_;
  dn::FolderEntries folder_;
  std::unordered_map<std::string, std::size_t> by_name_;
};

// Every target lies in the current folder: the targets share the folder
// the first was found in, so that thousands of members hold two
// descriptors rather than two each.
void share_held_folder(AdapterRun& run, dn::HostPlace& target) {
  const std::string folder = target.folder().path();
  if (run.target_folder != nullptr && run.target_folder_path == folder) {
    target.held = run.target_folder;
  } else if (target.held != nullptr) {
    run.target_folder = target.held;
    run.target_folder_path = folder;
  }
}

// The checks before anything is extracted: the kind, name and size on the
// listing, names the archiver could confuse, a file already here.
AdapterStatus prepare_member(AdapterRun& run, std::size_t index, const std::string& dos_name, const FolderFiles& here,
                             std::vector<Pending>& pending) {
  if (const std::string refusal = refusal_of(run, index); !refusal.empty()) {
    say("  Skipping: " + dos_name + " (" + refusal + ")");
    return AdapterStatus::member_failed;
  }
  Pending entry{.index = index, .dos_name = dos_name};
  const dn::Result<dn::FullName> full = dn::full_name(run.target + dos_name, dn::Naming::dos_name);
  const dn::Result<dn::HostPlace> target = full.ok() ? dn::new_place(*full) : full.code();
  if (!target.ok()) {
    say("  Skipping: " + dos_name + " (not a name for this folder)");
    return AdapterStatus::member_failed;
  }
  entry.target = *target;
  if (const dn::Result<dn::Found> found = here.find(*full); found.ok()) {
    const dn::Entry& existing = found->entry;
    if (const char* refusal = refusal_to_replace(existing)) {
      say("  Skipping: " + dos_name + " (" + refusal + ")");
      return AdapterStatus::member_failed;
    }
    if (!run.interactive || run.allows_overwrite == nullptr || existing.read_only || !run.allows_overwrite(dos_name)) {
      say("  Skipping: " + dos_name + " (already exists)");
      return AdapterStatus::done;
    }
    entry.target = found->place;
    entry.placing = Placing::over_existing;
  }
  share_held_folder(run, entry.target);
  pending.push_back(entry);
  return AdapterStatus::done;
}

// The host path of the folder a DOS path ending in a separator names.
dn::Result<std::string> folder_path(const std::string& request) {
  const dn::Result<dn::FullName> full = dn::full_name(request, dn::Naming::dos_name);
  if (!full.ok()) return full.code();
  if (!full->last.empty()) return textrt::Code::path_not_found;
  const dn::Result<dn::HostPlace> place = dn::folder_of(*full);
  if (!place.ok()) return place.code();
  return dn::host_path(*place);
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
bool read_directory(AdapterRun& run) {
  return run.archiver.read_directory != nullptr &&
         read_directory_of_file(run.archive.host_path, run.archiver.read_directory, run.members);
}

// Reads the members before the damage of an archive neither the reader nor
// the archiver's listing takes.
bool read_damaged_directory(AdapterRun& run) {
  run.damaged_after = run.archiver.read_damaged_directory != nullptr &&
                      read_directory_of_file(run.archive.host_path, run.archiver.read_damaged_directory, run.members);
  return run.damaged_after;
}

// The end of a run over an archive damaged after the members it gave.
AdapterStatus ended(const AdapterRun& run, AdapterStatus status) {
  if (!run.damaged_after || status == AdapterStatus::interrupted) return status;
  complain(run.archiver, run.archive.dos_name + " is damaged after the members read from it");
  return std::max(status, AdapterStatus::bad_archive);
}

// A folder ending in a backslash among the members asked for is where they
// go, as the archivers of old took one (`pkunzip GAME WORK\ FILE_ID.DIZ`);
// without one they go into the current folder. It is taken out of the
// requests; none that is missing, and at most one.
AdapterStatus take_target(AdapterRun& run, std::vector<std::string>& requests) {
  std::vector<std::string> members;
  for (std::string& request : requests) {
    const bool folder = !request.empty() && (request.back() == '\\' || request.back() == '/');
    if (!folder) {
      members.push_back(std::move(request));
      continue;
    }
    const dn::Result<std::string> path = run.target.empty() ? folder_path(request) : textrt::Code::path_not_found;
    if (!path.ok()) {
      complain(run.archiver, run.target.empty() ? "no folder " + request + " to extract into"
                                                : "one folder to extract into: " + request);
      return AdapterStatus::usage;
    }
    run.target = request;
    run.workspace.place_in(*path);
  }
  requests = std::move(members);
  return AdapterStatus::done;
}

}  // namespace

AdapterStatus run_adapter(const Archiver& archiver, const std::vector<std::string>& args, Decoding decoding) {
  return run_adapter(archiver, args, decoding,
                     User{.interactive = isatty(0) == 1 && isatty(1) == 1, .allows_overwrite = user_allows_overwrite});
}

AdapterStatus run_adapter(const Archiver& archiver, const std::vector<std::string>& args, Decoding decoding,
                          const User& user) {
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
  AdapterRun run{.archiver = archiver,
          .decoding = decoding,
          .limits = limits_from_environment(refused),
          .interactive = user.interactive,
          .allows_overwrite = user.allows_overwrite};
  for (const std::string& setting : refused) complain(archiver, setting);
  std::vector<std::string> requests(args.begin() + 1, args.end());
  if (const AdapterStatus taken = take_target(run, requests); taken != AdapterStatus::done) return taken;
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
  if (!read_directory(run) && !list_archive(run) && !read_damaged_directory(run)) {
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
  const Choice choice = choose_members(run.members, requests);
  for (const std::string& request : choice.not_found) say("  Not found: " + request);
  AdapterStatus status = choice.not_found.empty() ? AdapterStatus::done : AdapterStatus::member_absent;
  const std::vector<Selection>& chosen = choice.chosen;
  EarlyExtraction early;  // ends before run, which removes the work folder
  early.start(run, chosen);
  std::vector<Pending> pending;
  // Only one file of a name can come out here: the first member of that name
  // that passes the checks decides it (extracted, or an existing file kept).
  // Taking the others too would cost one archiver run, or one question, each,
  // and an archive can hold thousands of entries of one name.
  std::unordered_set<std::string> decided;
  const FolderFiles here(chosen.size(), run.target);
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
  if (!pending.empty() && decodes_all_in_process(run, pending)) {
    if (const std::optional<AdapterStatus> extracted = extract_in_process(run, pending))
      return ended(run, std::max(status, *extracted));
    if (termination_requested()) return AdapterStatus::interrupted;
  }
  const bool early_serves = early.serves(run, pending);
  for (const std::vector<Pending>& batch : batches_of(run, pending)) {
    status = std::max(status, early_serves ? early.finish_batch(run, batch) : extract_batch(run, batch));
    if (termination_requested()) return AdapterStatus::interrupted;  // the workspace goes with run
    if (run.damaged) {
      complain(archiver, run.archive.dos_name + " is damaged or not an archive of its kind");
      return AdapterStatus::bad_archive;
    }
  }
  return ended(run, status);
}

}  // namespace dos
