#include "dos/adapters/archiver_runs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_map>

#include "dos/formats/member_data.h"
#include "dos/formats/member_names.h"
#include "dos/adapters/in_process.h"
#include "dos/adapters/workspace.h"
#include "textrt/system/write_all.h"
#include "textrt/system/dos_text.h"

namespace dos {

using textrt::system::upper_ascii;

namespace {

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
std::string archive_argument(AdapterRun& run) {
  if (!run.archiver.link_archive) return run.archive.host_path;
  const std::string name = std::string("ARCHIVE.") + run.archiver.extension;
  const std::string link_path = run.workspace.path() + "/" + name;
  struct stat status{};
  if (lstat(link_path.c_str(), &status) == 0 || symlink(run.archive.host_path.c_str(), link_path.c_str()) == 0)
    return "../" + name;
  return run.archive.host_path;
}

bool archiver_listing(AdapterRun& run, std::vector<Member>& members);

// How a file an archiver made differs from what the archive's directory
// gives for its member: its size, and its CRC where the directory was read
// here (but for an ARJ text of another host, which arj writes as 7 bits);
// empty when it is the member.
std::string unlike_the_directory(const Member& member, const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "what the archiver made cannot be read";
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  const DataFormat format = member.stored ? member.stored->format : DataFormat::zip;
  std::string piece(std::size_t{64} << 10, '\0');
  for (ssize_t n; (n = read(fd, piece.data(), piece.size())) > 0;) {
    size += static_cast<std::uint64_t>(n);
    crc = data_crc(format, std::string_view(piece.data(), static_cast<std::size_t>(n)), crc);
  }
  close(fd);
  if (size != member.size) {
    return "the archiver made " + std::to_string(size) + " bytes of " + std::to_string(member.size);
  }
  if (member.stored && !member.stored->written_as_7_bits && crc != member.stored->crc)
    return "the archiver made data whose CRC is not the archive's";
  return {};
}

// The byte ranges of the batch's members in an LZH archive whose members
// all have their place known, when another member bears the last name of
// one of them (lhasa's patterns match a member in a folder by its last
// name too); else none. Each LZH member is its header and its data, one
// after another, so a member ends where the next one begins.
std::vector<std::pair<std::uint64_t, std::uint64_t>> namesake_ranges(const AdapterRun& run,
                                                                    const std::vector<Pending>& batch,
                                                                    std::uint64_t archive_size) {
  std::vector<std::uint64_t> starts;
  std::multiset<std::string> names;
  for (const Member& member : run.members) {
    if (!member.stored || member.stored->format != DataFormat::lzh) return {};
    starts.push_back(member.stored->header_offset);
    names.insert(upper_ascii(last_component(member.name)));
  }
  std::sort(starts.begin(), starts.end());
  bool shared = false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (const Pending& entry : batch) {
    const Member& member = run.members[entry.index];
    shared = shared || names.count(upper_ascii(last_component(member.name))) > 1;
    const std::uint64_t start = member.stored->header_offset;
    const auto next = std::upper_bound(starts.begin(), starts.end(), start);
    const std::uint64_t end = next != starts.end() ? *next : archive_size;
    if (end <= start || end > archive_size) return {};
    ranges.emplace_back(start, end);
  }
  return shared ? ranges : std::vector<std::pair<std::uint64_t, std::uint64_t>>{};
}

// An archiver that takes every member of a name (lhasa) is given, when the
// batch holds a member whose name another one bears too, an archive of the
// batch's members alone, written at path: so the one chosen, the first of
// its name, comes out, as it does when this process decodes it. False when
// none is needed or none could be written (the archive is then given whole).
bool write_batch_archive(const AdapterRun& run, const std::vector<Pending>& batch, const std::string& path) {
  if (!run.archiver.takes_every_namesake) return false;
  const int in = open(run.archive.host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat status{};
  bool written = false;
  if (fstat(in, &status) == 0) {
    const auto ranges = namesake_ranges(run, batch, static_cast<std::uint64_t>(status.st_size));
    const int out = ranges.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    written = out >= 0;
    // Copied a piece at a time: a member's range is as long as its
    // archive says.
    std::string piece(std::size_t{64} << 10, '\0');
    for (const auto& [start, end] : ranges) {
      for (std::uint64_t at = start; written && at < end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - at));
        const ssize_t got = pread(in, piece.data(), want, static_cast<off_t>(at));
        written = got > 0 &&
                  textrt::system::write_all(out, std::string_view(piece.data(), static_cast<std::size_t>(got)));
        at += got > 0 ? static_cast<std::uint64_t>(got) : 0;
      }
    }
    // The byte 0 that ends an LZH archive.
    written = written && textrt::system::write_all(out, std::string_view("", 1));
    if (out >= 0) close(out);
  }
  close(in);
  return written;
}

// After a failed extraction from an archive whose directory was read here:
// whether the archiver can read the archive at all, as its listing shows.
// When it cannot, the archive is reported damaged, as the listing would
// have had it before anything was extracted.
bool archiver_reads_archive(AdapterRun& run) {
  if (run.listed) return true;
  run.listed = true;
  std::vector<Member> ignored;
  run.damaged = !archiver_listing(run, ignored) && !termination_requested();
  return !run.damaged;
}

// Every archiver is started through a guard, this very program in guard
// mode: it never outlives us, and its processor time is limited as its run
// is.
GuardRequest guard_of(const AdapterRun& run) {
  return {.program = "/proc/self/exe", .cpu_seconds = run.limits.timeout_seconds};
}

// The folder and the command of an extraction, made before it runs.
Extraction extraction_of(AdapterRun& run, const std::vector<Pending>& batch) {
  Extraction extraction;
  // With a link to the archive, or an archive of the batch, beside it, the
  // extraction needs a folder of its own.
  const bool own_folder = run.archiver.link_archive || run.archiver.takes_every_namesake;
  extraction.folder =
      run.workspace.new_folder(own_folder ? WorkFolderHolds::more_than_extractions : WorkFolderHolds::extractions_only);
  if (extraction.folder.empty()) return extraction;
  std::vector<const Member*> members;
  for (const Pending& entry : batch) members.push_back(&run.members[entry.index]);
  const std::string batch_archive = extraction.folder + ".LZH";
  extraction.command = run.archiver.extract_arguments(
      write_batch_archive(run, batch, batch_archive) ? "../" + batch_archive.substr(batch_archive.rfind('/') + 1)
                                                     : archive_argument(run),
      members);
  RunOptions& options = extraction.options;
  options.directory = extraction.folder;
  // What an extraction says is not read: its status and files tell.
  options.capture_output = false;
  options.file_size_limit = run.limits.member_cap + 1;
  options.timeout_seconds = run.limits.timeout_seconds;
  options.unset = run.archiver.unset_environment;
  options.add = {std::string(started_by_adapter) + "=1"};
  options.guard = guard_of(run);
  return extraction;
}

void run_extraction(const AdapterRun& run, Extraction& extraction) {
  if (!extraction.folder.empty()) extraction.result = run_archiver(run.program, extraction.command, extraction.options);
}

bool status_good(const AdapterRun& run, const RunResult& result) {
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
Room room_of(const AdapterRun& run, const std::vector<Pending>& batch, const RunResult& result,
             const std::string& folder) {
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
AdapterStatus finish_batch(AdapterRun& run, const std::vector<Pending>& batch, const Extraction& extraction) {
  if (extraction.folder.empty()) return fail_all(batch, "no work folder can be made here");
  const std::string& folder = extraction.folder;
  const RunResult& result = extraction.result;
  if (result.interrupted) return AdapterStatus::interrupted;
  // In an archive damaged after the members read from it, the archiver's
  // complaint is of the damage: what it made is taken where it is the
  // member, as the size and CRC below tell.
  const bool good = status_good(run, result) || (run.damaged_after && result.started);
  const Room room = good ? Room::enough : room_of(run, batch, result, folder);
  const bool disk_full = room != Room::enough;
  // What a failed run left (a part of a file, say) takes no room from the
  // runs that may follow.
  if (!good) empty_folder(folder);
  // A run that took too long says nothing of the archive; asking its
  // listing would wait out the limit once more.
  if (result.timed_out)
    return fail_all(batch, "the archiver took longer than " + std::to_string(run.limits.timeout_seconds) + " s");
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
    } else if (const std::string wrong = unlike_the_directory(run.members[entry.index], folder + "/" + file->name);
               !wrong.empty()) {
      say("  Not extracted: " + entry.dos_name + " (" + wrong + ")");
      status = std::max(status, AdapterStatus::member_failed);
    } else {
      status = std::max(status, place_member(entry, folder + "/" + file->name));
    }
  }
  return status;
}

bool archiver_listing(AdapterRun& run, std::vector<Member>& members) {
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

}  // namespace

bool list_archive(AdapterRun& run) {
  run.listed = true;
  return archiver_listing(run, run.members);
}

// Extracts a batch in one run of the archiver, then puts it into place.
AdapterStatus extract_batch(AdapterRun& run, const std::vector<Pending>& batch) {
  Extraction extraction = extraction_of(run, batch);
  run_extraction(run, extraction);
  return finish_batch(run, batch, extraction);
}

std::vector<Pending> likely_pending(const AdapterRun& run, const std::vector<Selection>& chosen) {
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

void EarlyExtraction::start(AdapterRun& run, const std::vector<Selection>& chosen) {
  if (run.interactive) return;
  batch_ = likely_pending(run, chosen);
  // Members this process decodes itself need no archiver run.
  if (batch_.empty() || batches_of(run, batch_).size() != 1 || decodes_all_in_process(run, batch_)) {
    batch_.clear();
    return;
  }
  extraction_ = extraction_of(run, batch_);
  if (extraction_.folder.empty()) {
    batch_.clear();
    return;
  }
  program_ = std::make_unique<RunningProgram>(run.program, extraction_.command, extraction_.options);
  program_->move_off_this_processor();
}

void EarlyExtraction::finish() {
  if (program_) extraction_.result = program_->wait();
  program_.reset();
}

bool EarlyExtraction::serves(const AdapterRun& run, const std::vector<Pending>& pending) const {
  if (batch_.empty() || pending.empty() || extraction_.folder.empty()) return false;
  const auto index_of = [](const Pending& entry) { return entry.index; };
  std::vector<std::size_t> wanted, made;
  std::transform(pending.begin(), pending.end(), std::back_inserter(wanted), index_of);
  std::transform(batch_.begin(), batch_.end(), std::back_inserter(made), index_of);
  if (wanted == made) return true;
  if (!std::includes(made.begin(), made.end(), wanted.begin(), wanted.end())) return false;
  const RunResult& result = extraction_.result;
  if (result.interrupted || result.timed_out || !status_good(run, result)) return false;
  std::vector<ExtractedFile> found;
  return plain_files_in(extraction_.folder, found);
}

AdapterStatus EarlyExtraction::finish_batch(AdapterRun& run, const std::vector<Pending>& batch) const {
  return dos::finish_batch(run, batch, extraction_);
}

}  // namespace dos
