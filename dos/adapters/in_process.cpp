#include "dos/adapters/in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "dos/adapters/archive_file.h"
#include "dos/formats/member_data.h"
#include "dos/running/process.h"
#include "textrt/system/write_all.h"

namespace dos {
namespace {

// Decoded members wait, until all are whole, as files without a name in
// the current folder where the file system has them: one open descriptor
// each, so for a few members only, and only where each goes where no file
// is. Otherwise they wait as files in the work folder.
constexpr std::size_t most_unnamed = 32;

// One decoded member: open without a name, or closed in the work folder.
struct DecodedFile {
  int fd = -1;
  std::string path = {};
  DecodedFile() = default;
  DecodedFile(const DecodedFile&) = delete;
  DecodedFile& operator=(const DecodedFile&) = delete;
  DecodedFile(DecodedFile&& other) noexcept : fd(other.fd), path(std::move(other.path)) { other.fd = -1; }
  ~DecodedFile() {
    if (fd >= 0) close(fd);
  }
};

// Where decoded members wait.
class DecodedMembers {
 public:
  DecodedMembers(AdapterRun& run, const std::vector<Pending>& pending) : run_(run) {
    unnamed_ = pending.size() <= most_unnamed &&
               std::all_of(pending.begin(), pending.end(),
                           [](const Pending& entry) { return entry.placing == Placing::new_file; });
  }

  // A new file to decode into; false when none can be made.
  bool open_new(DecodedFile& file) {
    if (unnamed_) {
      file.fd = open(run_.workspace.base().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (file.fd >= 0) return true;
      unnamed_ = false;  // the file system has none: named ones from now on
    }
    if (folder_.empty()) folder_ = run_.workspace.new_folder(WorkFolderHolds::extractions_only);
    if (folder_.empty()) return false;
    file.path = folder_ + "/" + std::to_string(next_++);
    file.fd = open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return file.fd >= 0;
  }

  // The named ones are closed at once: many may wait.
  static bool finish(DecodedFile& file) {
    if (file.path.empty()) return true;
    const bool closed = close(file.fd) == 0;
    file.fd = -1;
    return closed;
  }

  static Placed place(const DecodedFile& file, const Pending& entry) {
    if (file.path.empty()) return name_into_place(file.fd, entry.target);
    return put_into_place(file.path, entry.target, entry.placing);
  }

  // What a refusal left goes: unnamed files with their descriptors, named
  // ones here.
  void give_up() {
    if (!folder_.empty()) empty_folder(folder_);
  }

 private:
  AdapterRun& run_;
  bool unnamed_ = false;
  std::string folder_;
  int next_ = 0;
};

}  // namespace

bool decodes_all_in_process(const AdapterRun& run, const std::vector<Pending>& members) {
  if (run.decoding != Decoding::in_process_where_it_serves) return false;
  return std::all_of(members.begin(), members.end(),
                     [&](const Pending& entry) { return decodes_in_process(run.members[entry.index]); });
}

std::optional<AdapterStatus> extract_in_process(AdapterRun& run, const std::vector<Pending>& pending) {
  DecodedMembers waiting(run, pending);
  std::vector<DecodedFile> decoded;
  const bool all = with_archive_bytes(run.archive.host_path, [&](const ArchiveBytes& bytes) {
    for (const Pending& entry : pending) {
      if (termination_requested()) return false;
      DecodedFile file;
      // A file that cannot be made or written (no room) fails the
      // archiver's run as well, which then says so in its way.
      if (!waiting.open_new(file)) return false;
      const int fd = file.fd;
      const Decoded result = decode_member(bytes, run.members[entry.index], run.limits.member_cap,
                                           [fd](std::string_view piece) { return textrt::system::write_all(fd, piece); });
      decoded.push_back(std::move(file));
      if (!DecodedMembers::finish(decoded.back()) || result != Decoded::whole) return false;
    }
    return true;
  });
  if (!all) {
    decoded.clear();
    waiting.give_up();
    return std::nullopt;
  }
  AdapterStatus status = AdapterStatus::done;
  for (std::size_t i = 0; i < pending.size(); ++i)
    status = std::max(status, say_placed(pending[i], DecodedMembers::place(decoded[i], pending[i])));
  return status;
}

}  // namespace dos
