#include "textrt/dosnames/folder_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "textrt/codes.h"
#include "textrt/dosnames/folder_view.h"
#include "textrt/dosnames/handed_names.h"
#include "textrt/dosnames/kept/kept_folder.h"
#include "textrt/probe/folder_watch_probe.h"

namespace textrt::dosnames {
namespace {

// The changes of a folder's names that the notice reports, and the ends of
// the folder itself. IN_ONLYDIR: a folder only, never a file put in its
// place.
constexpr std::uint32_t noticed_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                          IN_MOVE_SELF | IN_ONLYDIR;

// Folders kept at once; the one used longest ago gives way.
constexpr std::size_t most_kept_folders = 8;

// An inotify instance of ours, made when first needed.
class Notice {
 public:
  [[nodiscard]] int fd() {
    if (fd_ < 0 && !failed_) {
      const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      fd_ = fd < 0 ? -1 : dosnames::high_descriptor(fd);
      failed_ = fd_ < 0;
    }
    return fd_;
  }
  [[nodiscard]] int existing() const { return fd_; }
  void take(int fd) { fd_ = fd; }
  // Closes ours (a fork's copy of the descriptor; the instance lives on in
  // the process that made it), so that a new one is made when next needed.
  void forget() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    failed_ = false;
  }

 private:
  int fd_ = -1;
  bool failed_ = false;
};

// The folders kept by this process, and the notices that serve them: our
// own, and the one handed to us by the program that started us.
class KeptFolders {
 public:
  std::mutex mutex;
  bool on = true;
  // Whether a folder may be kept with a watch of our own; a program that
  // was handed its folder watches nothing more (a watch of its own would
  // cost more at its end than its few lookups save).
  bool own_watches = true;
  Notice own;
  int handed = -1;  // the notice handed to us, or -1
  // In the library: the notice handed to each command, which the commands
  // read and the library never does but to empty it before a hand-over.
  Notice for_commands;

  // A fork of the process made without exec shares its notices: events it
  // read would be lost to the process that forked it (and its own lost to
  // that one), and a watch it removed would be removed for both. So, once a
  // fork has been made (forked is set in it), before its first use of the
  // kept folders: it forgets what it inherited, folders and notices, and
  // keeps folders by notices of its own. Its settings stay as they were.
  // The flag costs a lookup no system call, as asking for the process id
  // would.
  static inline std::atomic<bool> forked{false};
  void own_in_this_process() {
    if (!forked.load(std::memory_order_acquire)) return;
    const std::lock_guard lock(mutex);
    if (!forked.load(std::memory_order_relaxed)) return;
    folders_.clear();  // no watch removed: they are the forking process's
    own.forget();
    for_commands.forget();
    if (handed >= 0) ::close(handed);
    handed = -1;
    forked.store(false, std::memory_order_release);
  }

  // Applies every change noticed since the last look.
  void catch_up() {
    catch_up_on(own.existing());
    catch_up_on(handed);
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

  // A folder newly kept, its watch of ours in place; nullptr when none can
  // be had.
  [[nodiscard]] KeptFolder* start_keeping(int folder_fd, const FolderKey& key) {
    if (!own_watches) return nullptr;
    const int fd = own.fd();
    if (fd < 0) return nullptr;
    const int watch = ::inotify_add_watch(fd, descriptor_path(folder_fd).c_str(), noticed_changes);
    if (watch < 0) return nullptr;
    return add(key, fd, watch);
  }

  // A folder kept by a watch of the handed notice.
  [[nodiscard]] KeptFolder* keep_by_handed(const FolderKey& key, int watch) { return add(key, handed, watch); }

  // Stops keeping a folder; a watch of the handed notice is not ours to
  // remove.
  void drop(KeptFolder* folder) {
    if (folder->notice() == own.existing()) ::inotify_rm_watch(folder->notice(), folder->watch());
    std::erase_if(folders_, [folder](const auto& kept) { return kept.get() == folder; });
  }

  void drop_all() {
    while (!folders_.empty()) drop(folders_.back().get());
  }

  [[nodiscard]] std::size_t count() const { return folders_.size(); }

 private:
  KeptFolder* add(const FolderKey& key, int notice, int watch) {
    if (folders_.size() == most_kept_folders) {
      const auto oldest = std::min_element(folders_.begin(), folders_.end(),
                                           [](const auto& a, const auto& b) { return a->last_use < b->last_use; });
      drop(oldest->get());
    }
    folders_.push_back(std::make_unique<KeptFolder>(key, notice, watch));
    folders_.back()->last_use = ++uses_;
    return folders_.back().get();
  }

  void catch_up_on(int notice) {
    if (notice < 0) return;
    alignas(inotify_event) char buffer[16 * 1024];
    while (true) {
      const ssize_t n = ::read(notice, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0 && errno != EAGAIN) drop_all_of(notice);
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        apply(notice, *event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  void drop_all_of(int notice) {
    std::vector<KeptFolder*> gone;
    for (const auto& folder : folders_)
      if (folder->notice() == notice) gone.push_back(folder.get());
    for (KeptFolder* folder : gone) drop(folder);
  }

  void apply(int notice, const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      drop_all_of(notice);
      return;
    }
    const auto kept = std::find_if(folders_.begin(), folders_.end(), [&](const auto& folder) {
      return folder->notice() == notice && folder->watch() == event.wd;
    });
    if (kept == folders_.end()) return;
    const std::string_view name(event.name, event.len == 0 ? 0 : ::strnlen(event.name, event.len));
    if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
      (*kept)->add(name);
    } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
      (*kept)->remove(name);
    } else {
      drop(kept->get());  // the folder deleted or moved, its watch ended, or what was not asked for
    }
  }

  std::uint64_t uses_ = 0;
  std::vector<std::unique_ptr<KeptFolder>> folders_;
};

// Never destroyed: a program that ends leaves its folders as they are.
KeptFolders& kept_folders() {
  static KeptFolders* const folders = [] {
    // Registered with the first use: a fork made before it inherits nothing.
    static_cast<void>(::pthread_atfork(nullptr, nullptr, [] { KeptFolders::forked.store(true); }));
    return new KeptFolders;
  }();
  folders->own_in_this_process();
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

// The whole of a memory file handed over (a few changes).
bool read_all(int fd, std::string& bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads a notice empty, applying nothing.
void drain(int notice) {
  alignas(inotify_event) char buffer[16 * 1024];
  while (true) {
    const ssize_t n = ::read(notice, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

}  // namespace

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
  std::optional<std::string> host = folder->host_name_seen_as(dos_name);
  if (!host) folders.drop(folder);  // a handed table that is not one: the caller reads the folder
  return host;
}

std::optional<HandedNames> seal_for_commands(int folder_fd, int& notice, int& watch,
                                             const std::function<int(std::string_view)>& seal) {
  KeptFolders& folders = kept_folders();
  const std::lock_guard lock(folders.mutex);
  if (!folders.on) return std::nullopt;
  FolderKey key;
  KeptFolder* folder = key_of(folder_fd, key) ? folders.find(key) : nullptr;
  if (folder == nullptr) return std::nullopt;
  // The commands' watch of the folder first, then emptied, then the names
  // as they are: whatever changes from then on waits in it for the command.
  notice = folders.for_commands.fd();
  watch = notice >= 0 ? ::inotify_add_watch(notice, descriptor_path(folder_fd).c_str(), noticed_changes) : -1;
  if (watch < 0) return std::nullopt;
  drain(notice);
  folders.catch_up();
  folder = folders.find(key);
  if (folder == nullptr) return std::nullopt;
  return folder->names_to_hand(seal);
}

void keep_no_folder_by_own_watch() {
  KeptFolders& folders = kept_folders();
  const std::lock_guard lock(folders.mutex);
  folders.own_watches = false;
}

bool keep_by_handed_notice(int folder_fd, int notice_fd, int watch, int table_fd, int changes_fd) {
  KeptFolders& folders = kept_folders();
  const std::lock_guard lock(folders.mutex);
  FolderKey key;
  if (!folders.on || !key_of(folder_fd, key) || !on_noticing_file_system(folder_fd)) return false;
  const int found = ::inotify_add_watch(notice_fd, descriptor_path(folder_fd).c_str(), noticed_changes);
  // Another (or a new) watch is left as it is: the notice is the library's.
  if (found != watch) return false;
  struct stat st {};
  if (::fstat(table_fd, &st) != 0 || st.st_size <= 0) return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  void* const mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, table_fd, 0);
  if (mapped == MAP_FAILED) return false;
  auto table = std::make_unique<HandedTable>(static_cast<const char*>(mapped), size);
  std::string changes;
  if (!read_all(changes_fd, changes)) return false;
  folders.handed = ::fcntl(notice_fd, F_DUPFD_CLOEXEC, lowest_kept_descriptor);
  if (folders.handed < 0) return false;
  KeptFolder* const folder = folders.keep_by_handed(key, watch);
  if (folder->load(std::move(table), changes)) return true;
  folders.drop(folder);
  ::close(folders.handed);
  folders.handed = -1;
  return false;
}

int high_descriptor(int fd) {
  if (fd < 0 || fd >= lowest_kept_descriptor) return fd;
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest_kept_descriptor);
  ::close(fd);
  return high;
}

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace textrt::dosnames

// For tests (textrt/probe/folder_watch_probe.h): the kept folders turned off
// and on, and counted.
namespace textrt::probe {

void keep_folders(bool on) {
  dosnames::KeptFolders& folders = dosnames::kept_folders();
  const std::lock_guard lock(folders.mutex);
  folders.on = on;
  if (!on) folders.drop_all();
}

std::size_t kept_folder_count() {
  dosnames::KeptFolders& folders = dosnames::kept_folders();
  const std::lock_guard lock(folders.mutex);
  folders.catch_up();
  return folders.count();
}

}  // namespace textrt::probe
