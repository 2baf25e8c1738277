/*
 * Extracts archive members by decoding them in this process, without starting an archiver.
 * extract_in_process decodes the pending members into a fresh work folder and places them only
 * once all came out whole. When it returns nullopt nothing has been placed, so the same members
 * can still be extracted another way.
 */
#include "dos/in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "dos/archive_file.h"
#include "dos/formats/member_data.h"
#include "dos/process.h"
#include "textrt/host/write_all.h"

namespace dos {
namespace {

// Decodes one member into a new file at path; what a refusal or a failure
// left there is removed.
Decoded decode_into(const ArchiveBytes& bytes, const Member& member, std::uint64_t cap, const std::string& path) {
  // O_EXCL and O_NOFOLLOW make a file or link already at path a failure, so nothing is written
  // through it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Decoded::failed;
  Decoded decoded = decode_member(bytes, member, cap, [fd](std::string_view piece) {
    return textrt::host::write_all(fd, piece);
  });
  // A write error may only show at close; a refusal found earlier keeps its own result.
  if (close(fd) != 0 && decoded == Decoded::whole) decoded = Decoded::failed;
  if (decoded != Decoded::whole) unlink(path.c_str());
  return decoded;
}

}  // namespace

// One member that cannot be decoded here rules out the whole set; an empty set passes.
bool decodes_all_in_process(const Run& run, const std::vector<Pending>& members) {
  if (run.decoding != Decoding::in_process_where_it_serves) return false;
  return std::all_of(members.begin(), members.end(),
                     [&](const Pending& entry) { return decodes_in_process(run.members[entry.index]); });
}

std::optional<AdapterStatus> extract_in_process(Run& run, const std::vector<Pending>& pending) {
  const std::string folder = run.workspace.new_folder(WorkFolderHolds::extractions_only);
  if (folder.empty()) return std::nullopt;
  std::vector<std::string> decoded;
  const bool all = with_archive_bytes(run.archive.host_path, [&](const ArchiveBytes& bytes) {
    for (const Pending& entry : pending) {
      if (termination_requested()) return false;
      // Named by position (0, 1, 2), so decoded[i] belongs to pending[i] and no stored name
      // becomes a path here.
      const std::string path = folder + "/" + std::to_string(decoded.size());
      // A write that fails (no room) fails the archiver's run as well, which
      // then says so in its way.
      if (decode_into(bytes, run.members[entry.index], run.limits.member_cap, path) != Decoded::whole) return false;
      decoded.push_back(path);
    }
    return true;
  });
  if (!all) {
    empty_folder(folder);
    return std::nullopt;
  }
  AdapterStatus status = AdapterStatus::done;
  // Goes on after a member that fares badly; the highest status is returned.
  for (std::size_t i = 0; i < pending.size(); ++i) status = std::max(status, place_member(pending[i], decoded[i]));
  return status;
}

}  // namespace dos
