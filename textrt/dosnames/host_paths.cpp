/*
 * Looks at, lists, moves, removes and dates files named by a path below an open folder. A path is
 * first checked name by name, then its folders are opened one after the other without following
 * links, and the last name is used relative to the descriptor of the folder that holds it. That
 * way a folder renamed or swapped for a link in the meantime cannot turn the work elsewhere.
 * Failures come back as a Code, mostly made from errno, so errno must survive until it is
 * translated.
 */
#include "textrt/dosnames/host_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "textrt/dosnames/beneath.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/system/errno_codes.h"

namespace textrt::dosnames {
namespace {

// In bytes, not characters: the limit Linux sets for one name.
constexpr std::size_t longest_host_name = 255;

// A link shows up as a link only because the callers stat with AT_SYMLINK_NOFOLLOW.
HostKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return HostKind::file;
  if (S_ISLNK(mode)) return HostKind::link;
  if (S_ISDIR(mode)) return HostKind::folder;
  return HostKind::other;
}

std::int64_t nanoseconds_of(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// read_only looks at the owner's write bit alone: mode 0444 gives true, 0600 false, whoever is
// asking. It does not say whether this process may write.
HostStatus status_of(const struct stat& st) {
  return HostStatus{.kind = kind_of(st.st_mode),
                    .own = st.st_uid == ::geteuid(),
                    .read_only = (st.st_mode & S_IWUSR) == 0,
                    .links = static_cast<std::uint64_t>(st.st_nlink),
                    .size = static_cast<std::uint64_t>(st.st_size),
                    .device = static_cast<std::uint64_t>(st.st_dev),
                    .inode = static_cast<std::uint64_t>(st.st_ino),
                    .modified = nanoseconds_of(st.st_mtim),
                    .changed = nanoseconds_of(st.st_ctim)};
}

// A host path split at its last '/': the folder part ("" for none) and the
// last name.
void split_path(std::string_view path, std::string_view& folder, std::string_view& last) {
  // "a/b/c" gives "a/b" and "c"; "c" gives "" and "c", and the empty folder part then means the
  // starting folder itself.
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  last = slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder that holds a path's last name, open; the name in last.
Code open_holder(int folder_fd, std::string_view path, Descriptor& holder, std::string& last) {
  // This check must come before the walk, which would itself step up through a "..".
  if (!is_host_path(path)) return Code::bad_file_name;
  std::string_view folder, name;
  split_path(path, folder, name);
  holder.reset(open_host_folder(folder_fd, folder));
  if (!holder.valid()) return system::code_for_errno(system::open_folder_errors, errno);
  last = name;
  return Code::none;
}

// Removes what a folder holds, never following a link; the folder stays.
Code empty_host_folder(int folder_fd) {
  // The folder may be open as O_PATH, which cannot be read, so it is opened anew for reading.
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return system::code_for_errno(system::read_folder_errors, errno);
  // On success the stream owns fd, and closedir closes it; only the failure branch closes it by
  // hand.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return Code::device_io_error;
  }
  // All names are gathered before anything is deleted, since deleting during readdir may disturb
  // what it still returns.
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  Code code = Code::none;
  // A failure does not stop the loop: as much as possible is removed, and the last failure noted
  // is returned.
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW keeps the descent out of a folder that was replaced by a link after the stat.
      const Descriptor inner(::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (inner.valid() && empty_host_folder(inner.get()) != Code::none) code = Code::path_file_access_error;
    }
    if (::unlinkat(fd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
      code = system::code_for_errno(system::delete_file_errors, errno);
  }
  ::closedir(dir);
  return code;
}

}  // namespace

bool is_host_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= longest_host_name &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Each part between slashes must be a host name, so "/a", "a//b", "a/" and the empty path all fail
// on an empty part.
bool is_host_path(std::string_view path) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    if (!is_host_name(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start)))
      return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

int open_host_folder(int folder_fd, std::string_view path) {
  // A descriptor of its own to start from, so that the loop can close each one it leaves while
  // folder_fd stays open. An empty path returns this one; the result is the caller's to close.
  int fd = ::openat(folder_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t start = 0;
  while (fd >= 0 && start < path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string name(path.substr(start, slash - start));
    // O_NOFOLLOW guards only the last name of a path, hence one name per openat. For "a/b", start
    // goes 0, 2, 4 and the loop ends.
    const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // close may change errno, which the callers translate.
    const int error = errno;
    ::close(fd);
    errno = error;
    fd = next;
    start = slash + 1;
  }
  return fd;
}

Code host_status(int folder_fd, std::string_view path, HostStatus& status) {
  status = HostStatus{};
  Descriptor holder;
  std::string last;
  if (const Code code = open_holder(folder_fd, path, holder, last); code != Code::none) return code;
  struct stat st {};
  if (::fstatat(holder.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // A missing last name is no error: status stays as HostStatus{} left it. A missing folder on
    // the way is one, reported by open_holder.
    return errno == ENOENT ? Code::none : system::code_for_errno(system::open_file_errors, errno);
  }
  status = status_of(st);
  return Code::none;
}

Code list_host_entries(int folder_fd, std::string_view path, std::vector<HostEntry>& entries) {
  entries.clear();
  // Unlike elsewhere, an empty path is allowed and lists folder_fd itself.
  if (!path.empty() && !is_host_path(path)) return Code::bad_file_name;
  const Descriptor folder(open_host_folder(folder_fd, path));
  if (!folder.valid()) return system::code_for_errno(system::open_folder_errors, errno);
  const int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return system::code_for_errno(system::read_folder_errors, errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return Code::device_io_error;
  }
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    entries.push_back(HostEntry{.name = std::string(name), .status = status_of(st)});
  }
  ::closedir(dir);
  return Code::none;
}

Code move_host_entry(int folder_fd, std::string_view from, std::string_view to) {
  Descriptor from_folder, to_folder;
  std::string from_name, to_name;
  // Both holders are open before the rename, so a bad target path leaves the source untouched.
  if (const Code code = open_holder(folder_fd, from, from_folder, from_name); code != Code::none) return code;
  if (const Code code = open_holder(folder_fd, to, to_folder, to_name); code != Code::none) return code;
  return rename_never_replacing(from_folder.get(), from_name, to_folder.get(), to_name);
}

Code remove_host_entry(int folder_fd, std::string_view path) {
  Descriptor holder;
  std::string last;
  if (const Code code = open_holder(folder_fd, path, holder, last); code != Code::none) return code;
  // Without AT_REMOVEDIR a link is removed itself, not what it points to, and a folder is refused,
  // on Linux with EISDIR.
  if (::unlinkat(holder.get(), last.c_str(), 0) == 0) return Code::none;
  if (errno == EISDIR) return Code::path_file_access_error;
  return system::code_for_errno(system::delete_file_errors, errno);
}

Code set_host_time(int folder_fd, std::string_view path, std::int64_t nanoseconds) {
  Descriptor holder;
  std::string last;
  if (const Code code = open_holder(folder_fd, path, holder, last); code != Code::none) return code;
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; O_NOFOLLOW makes a link
  // fail with ELOOP.
  const Descriptor file(::openat(holder.get(), last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) {
    return errno == ELOOP ? Code::path_file_access_error : system::code_for_errno(system::open_file_errors, errno);
  }
  struct stat st {};
  // Checked on the open descriptor, so the file tested is the file changed. With a second hard
  // link, the time would change under that other name too.
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return Code::path_file_access_error;
  std::int64_t seconds = nanoseconds / 1000000000;
  std::int64_t rest = nanoseconds % 1000000000;
  // Division rounds toward zero, but tv_nsec must not be negative: -1500000000 gives -1 and
  // -500000000, corrected to -2 and 500000000.
  if (rest < 0) {
    rest += 1000000000;
    seconds -= 1;
  }
  // The first entry is the access time, left as it is; the second is the modification time.
  const struct timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                    {.tv_sec = static_cast<time_t>(seconds), .tv_nsec = static_cast<long>(rest)}};
  if (::futimens(file.get(), times) != 0) return system::code_for_errno(system::open_file_errors, errno);
  return Code::none;
}

Code make_hidden_folder(int folder_fd, std::string_view prefix, std::string& name) {
  // Capitals and digits: the name is a plain DOS name, which a lookup finds
  // by its spelling at once.
  constexpr char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Counts the prefix and the random characters but not the dot: a prefix of 3 gets 5 random ones.
  // A prefix of 8 would leave none and is refused above the loop.
  constexpr std::size_t name_length = 8;
  if (prefix.size() >= name_length) return Code::bad_file_name;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = "." + std::string(prefix);
    while (name.size() < name_length + 1) name += characters[::arc4random_uniform(sizeof characters - 1)];
    // mkdirat itself tells whether the name is taken, so no other process can slip in between a
    // test and the making. Only EEXIST is worth another name.
    if (::mkdirat(folder_fd, name.c_str(), 0700) == 0) return Code::none;
    if (errno != EEXIST) return system::code_for_errno(system::change_folder_errors, errno);
  }
  return Code::file_already_exists;
}

Code remove_host_tree(int folder_fd, std::string_view path) {
  Descriptor holder;
  std::string last;
  if (const Code code = open_holder(folder_fd, path, holder, last); code != Code::none) return code;
  // A link in place of the folder is refused here, before anything is deleted.
  const Descriptor folder(::openat(holder.get(), last.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    return errno == ENOENT ? Code::file_not_found : Code::path_file_access_error;
  }
  const Code emptied = empty_host_folder(folder.get());
  // Fails while anything is left inside, and this error then takes the place of the one from
  // emptying.
  if (::unlinkat(holder.get(), last.c_str(), AT_REMOVEDIR) != 0)
    return system::code_for_errno(system::change_folder_errors, errno);
  return emptied;
}

}  // namespace textrt::dosnames
