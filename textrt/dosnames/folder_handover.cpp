#include "textrt/dosnames/folder_handover.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "textrt/dosnames/folder_watch.h"
#include "textrt/system/write_all.h"

namespace textrt::dosnames {
namespace {

// The descriptors of a hand-over in the program started.
constexpr int handed_names_fd = 3;
constexpr int handed_notice_fd = 4;
constexpr int handed_folder_fd = 5;
constexpr int handed_changes_fd = 6;
constexpr const char* handed_descriptors = "3,4,5,6";
static_assert(lowest_kept_descriptor > handed_changes_fd);

// Bytes of a kept folder's names (its table, or the changes since) in a
// memory file that can no longer change.
int sealed_names(std::string_view table) {
  const int fd = ::memfd_create("textrt-folder", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (!system::write_all(fd, table) ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return -1;
  }
  return high_descriptor(fd);
}

bool is_sealed(int fd) {
  const int seals = ::fcntl(fd, F_GET_SEALS);
  constexpr int wanted = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
  return seals >= 0 && (seals & wanted) == wanted;
}

// Whether the descriptors of a hand-over are what it says: a sealed memory
// file, a notice, a folder, a sealed memory file.
bool handed_descriptors_check_out() {
  if (!is_sealed(handed_names_fd) || !is_sealed(handed_changes_fd)) return false;
  char link[64] = {};
  const ssize_t n = ::readlink(descriptor_path(handed_notice_fd).c_str(), link, sizeof link - 1);
  if (n <= 0 || std::string_view(link, static_cast<std::size_t>(n)) != "anon_inode:inotify") return false;
  struct stat st {};
  return ::fstat(handed_folder_fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// The watch named by a hand-over's variable ("3,4,5,6,WATCH"), or -1.
int handed_watch(std::string_view value) {
  const std::string prefix = std::string(handed_descriptors) + ",";
  if (!value.starts_with(prefix)) return -1;
  value.remove_prefix(prefix.size());
  int watch = 0;
  if (value.empty() || value.size() > 9) return -1;
  for (const char c : value) {
    if (c < '0' || c > '9') return -1;
    watch = watch * 10 + (c - '0');
  }
  return watch;
}

}  // namespace

FolderHandover::~FolderHandover() {
  for (const int fd : owned_) ::close(fd);
}

FolderHandover::FolderHandover(FolderHandover&& other) noexcept
    : descriptors_(std::move(other.descriptors_)),
      owned_(std::move(other.owned_)),
      variable_(std::move(other.variable_)) {
  other.descriptors_.clear();
  other.owned_.clear();
}

FolderHandover hand_over_current_folder() {
  FolderHandover handover;
  const int here = high_descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (here < 0) return handover;
  int notice = -1;
  int watch = -1;
  const std::optional<HandedNames> names = seal_for_commands(here, notice, watch, sealed_names);
  if (!names.has_value()) {
    ::close(here);
    return handover;
  }
  handover.owned_ = {names->table, here, names->changes};
  handover.descriptors_ = {names->table, notice, here, names->changes};
  handover.variable_ =
      std::string(handed_folder_variable) + "=" + handed_descriptors + "," + std::to_string(watch);
  return handover;
}

bool take_handed_folder() {
  // Handed a folder or not, this program keeps no folder by a watch of its
  // own.
  keep_no_folder_by_own_watch();
  const char* value = std::getenv(handed_folder_variable);
  if (value == nullptr) return false;
  const int watch = handed_watch(value);
  ::unsetenv(handed_folder_variable);
  if (watch < 0 || !handed_descriptors_check_out()) return false;
  const bool kept =
      keep_by_handed_notice(handed_folder_fd, handed_notice_fd, watch, handed_names_fd, handed_changes_fd);
  for (const int fd : {handed_names_fd, handed_notice_fd, handed_folder_fd, handed_changes_fd}) ::close(fd);
  return kept;
}

}  // namespace textrt::dosnames
