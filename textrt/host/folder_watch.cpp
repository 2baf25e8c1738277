#include "textrt/host/folder_watch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "textrt/codes.h"
#include "textrt/host/dos_aliases.h"
#include "textrt/host/folder_view.h"
#include "textrt/host/write_all.h"

namespace textrt::dosnames {
namespace {

// The changes of a folder's names that the notice reports, and the ends of
// the folder itself. IN_ONLYDIR: a folder only, never a file put in its
// place.
constexpr std::uint32_t noticed_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                          IN_MOVE_SELF | IN_ONLYDIR;

// Folders kept at once; the one used longest ago gives way.
constexpr std::size_t most_kept_folders = 8;

// The descriptors of a hand-over in the program started, and the lowest
// number ours may have so that moving them there overwrites none.
constexpr int handed_names_fd = 3;
constexpr int handed_notice_fd = 4;
constexpr int handed_folder_fd = 5;
constexpr int lowest_handed_source = 10;
constexpr const char* handed_value = "3,4,5";

struct FolderKey {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderKey&) const = default;
};

// The host names of one folder. A folder looked up in often (the library's
// own, for one command after another) is indexed by the DOS name each
// name is spelled as; a program that looks up a few names and ends (the
// interpreter) goes through the names instead, which costs less than
// building the index.
class KeptFolder {
 public:
  KeptFolder(FolderKey key, int watch) : key_(key), watch_(watch) {}

  [[nodiscard]] const FolderKey& key() const { return key_; }
  [[nodiscard]] int watch() const { return watch_; }
  [[nodiscard]] const std::vector<std::string>& names() const { return names_; }
  std::uint64_t last_use = 0;

  // The names of the folder as first read: each once.
  void load(std::vector<std::string> names) { names_ = std::move(names); }

  // A name the notice says has come.
  void add(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return;
    if (!indexed_) {
      if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.emplace_back(name);
      return;
    }
    if (!position_.try_emplace(std::string(name), names_.size()).second) return;
    names_.emplace_back(name);
    index_spelling(name);
  }

  // A name the notice says has gone.
  void remove(std::string_view name) {
    if (!indexed_) {
      const auto found = std::find(names_.begin(), names_.end(), name);
      if (found == names_.end()) return;
      *found = std::move(names_.back());
      names_.pop_back();
      return;
    }
    const auto found = position_.find(std::string(name));
    if (found == position_.end()) return;
    const std::size_t at = found->second;
    position_.erase(found);
    if (at + 1 != names_.size()) {
      names_[at] = std::move(names_.back());
      position_[names_[at]] = at;
    }
    names_.pop_back();
    if (const std::optional<std::string> spelled = dos_spelling(name)) {
      const auto bucket = by_spelling_.find(*spelled);
      if (bucket == by_spelling_.end()) return;
      std::erase(bucket->second, name);
      if (bucket->second.empty()) by_spelling_.erase(bucket);
    }
  }

  [[nodiscard]] std::string host_name_seen_as(std::string_view dos_name) {
    if (!indexed_ && ++lookups_ > lookups_before_index) build_index();
    if (!indexed_) return dosnames::host_name_seen_as(std::vector<std::string_view>(names_.begin(), names_.end()),
                                                      dos_name);
    std::vector<std::string_view> spelled_so;
    if (const auto bucket = by_spelling_.find(std::string(dos_name)); bucket != by_spelling_.end())
      spelled_so.assign(bucket->second.begin(), bucket->second.end());
    std::vector<std::string_view> all;
    if (spelled_so.empty() && has_alias_shape(dos_name)) all.assign(names_.begin(), names_.end());
    return dosnames::host_name_seen_as(all, spelled_so, dos_name);
  }

 private:
  static constexpr unsigned lookups_before_index = 8;

  void build_index() {
    indexed_ = true;
    position_.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) {
      position_.emplace(names_[i], i);
      index_spelling(names_[i]);
    }
  }

  void index_spelling(std::string_view name) {
    if (const std::optional<std::string> spelled = dos_spelling(name)) by_spelling_[*spelled].emplace_back(name);
  }

  FolderKey key_;
  int watch_;
  std::vector<std::string> names_;
  unsigned lookups_ = 0;
  bool indexed_ = false;
  std::unordered_map<std::string, std::size_t> position_;
  std::unordered_map<std::string, std::vector<std::string>> by_spelling_;
};

// The folders kept by this process, and the one notice that serves them.
class KeptFolders {
 public:
  std::mutex mutex;
  bool on = true;

  [[nodiscard]] int notice() {
    if (notice_ < 0 && !notice_failed_) {
      const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      notice_ = fd < 0 ? -1 : high_descriptor(fd);
      notice_failed_ = notice_ < 0;
    }
    return notice_;
  }

  // Applies every change noticed since the last look.
  void catch_up() {
    if (notice_ < 0) return;
    alignas(inotify_event) char buffer[16 * 1024];
    while (true) {
      const ssize_t n = ::read(notice_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0 && errno != EAGAIN) drop_all();
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        apply(*event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  [[nodiscard]] KeptFolder* find(const FolderKey& key) {
    for (const std::unique_ptr<KeptFolder>& folder : folders_) {
      if (folder->key() == key) {
        folder->last_use = ++uses_;
        return folder.get();
      }
    }
    return nullptr;
  }

  // A folder newly kept, its notice in place; nullptr when none can be had.
  [[nodiscard]] KeptFolder* start_keeping(int folder_fd, const FolderKey& key) {
    const int fd = notice();
    if (fd < 0) return nullptr;
    const int watch = ::inotify_add_watch(fd, descriptor_path(folder_fd).c_str(), noticed_changes);
    if (watch < 0) return nullptr;
    if (folders_.size() == most_kept_folders) {
      const auto oldest = std::min_element(folders_.begin(), folders_.end(),
                                           [](const auto& a, const auto& b) { return a->last_use < b->last_use; });
      drop(oldest->get());
    }
    folders_.push_back(std::make_unique<KeptFolder>(key, watch));
    folders_.back()->last_use = ++uses_;
    return folders_.back().get();
  }

  void drop(KeptFolder* folder) {
    ::inotify_rm_watch(notice_, folder->watch());
    std::erase_if(folders_, [folder](const auto& kept) { return kept.get() == folder; });
  }

  void drop_all() {
    while (!folders_.empty()) drop(folders_.back().get());
  }

  [[nodiscard]] std::size_t count() const { return folders_.size(); }

  // A descriptor's path under /proc, by which the notice is taken of just
  // the folder that descriptor has open, whatever its name is by now.
  static std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

  // The same descriptor at a number at or above lowest_handed_source.
  static int high_descriptor(int fd) {
    if (fd >= lowest_handed_source) return fd;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest_handed_source);
    ::close(fd);
    return high;
  }

 private:
  void apply(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      drop_all();
      return;
    }
    const auto kept = std::find_if(folders_.begin(), folders_.end(),
                                   [&](const auto& folder) { return folder->watch() == event.wd; });
    if (kept == folders_.end()) return;
    const std::string_view name(event.name, event.len == 0 ? 0 : ::strnlen(event.name, event.len));
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
      (*kept)->add(name);
    } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
      (*kept)->remove(name);
    } else {
      drop(kept->get());  // the folder deleted or moved, its notice ended, or what was not asked for
    }
  }

  int notice_ = -1;
  bool notice_failed_ = false;
  std::uint64_t uses_ = 0;
  std::vector<std::unique_ptr<KeptFolder>> folders_;
};

// Never destroyed: a program that ends leaves its folders as they are.
KeptFolders& kept_folders() {
  static KeptFolders* const folders = new KeptFolders;
  return *folders;
}

[[nodiscard]] bool key_of(int fd, FolderKey& key) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  key = FolderKey{.device = st.st_dev, .inode = st.st_ino};
  return true;
}

[[nodiscard]] bool on_noticing_file_system(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && notices_every_change(static_cast<long>(fs.f_type));
}

// A folder kept from now on: its notice in place, then its names read, so
// that no change falls between the two.
KeptFolder* keep(KeptFolders& folders, int folder_fd, const FolderKey& key) {
  if (!folders.on || !on_noticing_file_system(folder_fd)) return nullptr;
  KeptFolder* folder = folders.start_keeping(folder_fd, key);
  if (folder == nullptr) return nullptr;
  FolderNames names;
  if (names.read(folder_fd) != Code::none) {
    folders.drop(folder);
    return nullptr;
  }
  folder->load(std::vector<std::string>(names.names().begin(), names.names().end()));
  return folder;
}

// The names of a kept folder, each ended by a NUL byte, in a memory file
// that can no longer change.
int sealed_names(const KeptFolder& folder) {
  const int fd = ::memfd_create("textrt-folder", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::string bytes;
  for (const std::string& name : folder.names()) {
    bytes += name;
    bytes += '\0';
  }
  if (!host::write_all(fd, bytes) ||
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return -1;
  }
  return KeptFolders::high_descriptor(fd);
}

// Whether the descriptors of a hand-over are what it says: a sealed memory
// file, a notice, a folder.
bool handed_descriptors_check_out() {
  const int seals = ::fcntl(handed_names_fd, F_GET_SEALS);
  constexpr int wanted = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
  if (seals < 0 || (seals & wanted) != wanted) return false;
  char link[64] = {};
  const ssize_t n = ::readlink(KeptFolders::descriptor_path(handed_notice_fd).c_str(), link, sizeof link - 1);
  if (n <= 0 || std::string_view(link, static_cast<std::size_t>(n)) != "anon_inode:inotify") return false;
  struct stat st {};
  return ::fstat(handed_folder_fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// The names in a handed memory file; false when they are not names of a
// folder.
bool read_handed_names(std::vector<std::string>& names) {
  struct stat st {};
  if (::fstat(handed_names_fd, &st) != 0) return false;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(handed_names_fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  if (!bytes.empty() && bytes.back() != '\0') return false;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\0', at);
    std::string name = bytes.substr(at, end - at);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    names.push_back(std::move(name));
    at = end + 1;
  }
  return true;
}

// Keeps the handed folder when the library's notice holds no change since
// the names were written; this process's own notice is taken first, so that
// every change from then on is seen here.
bool keep_handed_folder(KeptFolders& folders) {
  FolderKey key;
  if (!folders.on || !key_of(handed_folder_fd, key) || !on_noticing_file_system(handed_folder_fd)) return false;
  KeptFolder* folder = folders.start_keeping(handed_folder_fd, key);
  if (folder == nullptr) return false;
  int unread = -1;
  std::vector<std::string> names;
  if (::ioctl(handed_notice_fd, FIONREAD, &unread) != 0 || unread != 0 || !read_handed_names(names)) {
    folders.drop(folder);
    return false;
  }
  folder->load(std::move(names));
  return true;
}

}  // namespace

void keep_folders(bool on) {
  KeptFolders& folders = kept_folders();
  const std::lock_guard lock(folders.mutex);
  folders.on = on;
  if (!on) folders.drop_all();
}

bool notices_every_change(long file_system_type) {
  switch (file_system_type) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> kept_host_name(int folder_fd, std::string_view dos_name) {
  KeptFolders& folders = kept_folders();
  const std::lock_guard lock(folders.mutex);
  if (!folders.on) return std::nullopt;
  FolderKey key;
  if (!key_of(folder_fd, key)) return std::nullopt;
  folders.catch_up();
  KeptFolder* folder = folders.find(key);
  if (folder == nullptr) folder = keep(folders, folder_fd, key);
  if (folder == nullptr) return std::nullopt;
  return folder->host_name_seen_as(dos_name);
}

std::size_t kept_folder_count() {
  KeptFolders& folders = kept_folders();
  const std::lock_guard lock(folders.mutex);
  folders.catch_up();
  return folders.count();
}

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
  KeptFolders& folders = kept_folders();
  const std::lock_guard lock(folders.mutex);
  if (!folders.on) return handover;
  const int here = KeptFolders::high_descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (here < 0) return handover;
  FolderKey key;
  folders.catch_up();
  const KeptFolder* folder = key_of(here, key) ? folders.find(key) : nullptr;
  const int names = folder != nullptr ? sealed_names(*folder) : -1;
  if (names < 0) {
    ::close(here);
    return handover;
  }
  handover.owned_ = {names, here};
  handover.descriptors_ = {names, folders.notice(), here};
  handover.variable_ = std::string(handed_folder_variable) + "=" + handed_value;
  return handover;
}

bool take_handed_folder() {
  const char* value = std::getenv(handed_folder_variable);
  if (value == nullptr) return false;
  const bool named = std::string_view(value) == handed_value;
  ::unsetenv(handed_folder_variable);
  if (!named || !handed_descriptors_check_out()) return false;
  KeptFolders& folders = kept_folders();
  bool kept = false;
  {
    const std::lock_guard lock(folders.mutex);
    kept = keep_handed_folder(folders);
  }
  for (const int fd : {handed_names_fd, handed_notice_fd, handed_folder_fd}) ::close(fd);
  return kept;
}

}  // namespace textrt::dosnames
