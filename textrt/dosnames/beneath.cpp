#include "textrt/dosnames/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace textrt::dosnames {
namespace {

// Links followed in one resolution before it fails with ELOOP, as the kernel
// counts them.
constexpr int most_links = 40;

int open_by_kernel(int root_fd, std::string_view beneath, int flags, mode_t mode) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string path = beneath.empty() ? std::string(".") : std::string(beneath);
  return static_cast<int>(::syscall(SYS_openat2, root_fd, path.c_str(), &how, sizeof how));
}

bool probe_kernel() {
  const int fd = open_by_kernel(AT_FDCWD, "", O_PATH | O_DIRECTORY, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The components of a path, the next one last.
std::vector<std::string> components_of(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return {parts.rbegin(), parts.rend()};
}

// The last part of a path opened in its folder without following a link:
// the descriptor, or -1 with errno set. follow_link is set when the part
// may be a link that the caller is to follow beneath the root (O_PATH with
// O_NOFOLLOW opens a link itself rather than failing; any other open fails
// on one with ELOOP, or ENOTDIR for O_DIRECTORY).
int open_last_part(int folder_fd, const char* name, int flags, mode_t mode, bool& follow_link) {
  follow_link = false;
  const bool follow = (flags & O_NOFOLLOW) == 0;
  const int fd = ::openat(folder_fd, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) {
    struct stat st {};
    if (!follow || (flags & O_PATH) == 0 || ::fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) return fd;
    ::close(fd);
  } else if (!follow || (errno != ELOOP && errno != ENOTDIR)) {
    return -1;
  }
  follow_link = true;
  return -1;
}

bool read_link(int folder_fd, const std::string& name, std::string& target) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlinkat(folder_fd, name.c_str(), buffer, sizeof buffer);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
  target.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

// The folders of a walk below its root, innermost last; closed when it ends.
class Walk {
 public:
  explicit Walk(int root_fd) : root_fd_(root_fd) {}
  ~Walk() { back_to_root(); }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  int folder() const { return folders_.empty() ? root_fd_ : folders_.back(); }
  bool at_root() const { return folders_.empty(); }
  void enter(int fd) { folders_.push_back(fd); }
  void leave() {
    ::close(folders_.back());
    folders_.pop_back();
  }
  void back_to_root() {
    while (!folders_.empty()) leave();
  }

 private:
  int root_fd_;
  std::vector<int> folders_;
};

// A link's target spliced into the components still to walk; false with
// errno set when it leads out or too many links were met.
bool follow_link(int root_fd, const std::string& target, Walk& walk, std::vector<std::string>& pending, int& links) {
  if (++links > most_links) {
    errno = ELOOP;
    return false;
  }
  std::string_view rest = target;
  if (!rest.empty() && rest.front() == '/') {
    const std::string root = real_path_of(root_fd);
    const bool inside = !root.empty() && (root == "/" || rest == root ||
                                          (rest.starts_with(root) && rest[root.size()] == '/'));
    if (!inside) {
      errno = EXDEV;
      return false;
    }
    rest.remove_prefix(root == "/" ? 0 : root.size());
    walk.back_to_root();
  }
  for (std::string& part : components_of(rest)) pending.push_back(std::move(part));
  return true;
}

}  // namespace

std::string real_path_of(int fd) {
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer || buffer[0] != '/') return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

bool kernel_resolves_beneath() {
  static const bool has_it = probe_kernel();
  return has_it;
}

int open_beneath_by_walk(int root_fd, std::string_view beneath, int flags, mode_t mode) {
  Walk walk(root_fd);
  std::vector<std::string> pending = components_of(beneath);
  int links = 0;
  while (true) {
    if (pending.empty()) return ::openat(walk.folder(), ".", flags | O_CLOEXEC, mode);
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (walk.at_root()) {
        errno = EXDEV;
        return -1;
      }
      walk.leave();
      continue;
    }
    const bool last = pending.empty();
    if (last) {
      bool follow_link = false;
      const int fd = open_last_part(walk.folder(), part.c_str(), flags, mode, follow_link);
      if (!follow_link) return fd;
    } else {
      const int fd = ::openat(walk.folder(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        walk.enter(fd);
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) return -1;
    }
    // Perhaps a symbolic link: then its target is walked in its place.
    const int error = errno;
    std::string target;
    if (!read_link(walk.folder(), part, target)) {
      errno = error;
      return -1;
    }
    if (!follow_link(root_fd, target, walk, pending, links)) return -1;
  }
}

int open_beneath(int root_fd, std::string_view beneath, int flags, mode_t mode) {
  if (kernel_resolves_beneath()) {
    const int fd = open_by_kernel(root_fd, beneath, flags, mode);
    // EXDEV is also an absolute link, which may lead back inside; EAGAIN a
    // rename the kernel could not rule out: the walk decides both.
    if (fd >= 0 || (errno != EXDEV && errno != EAGAIN)) return fd;
  }
  return open_beneath_by_walk(root_fd, beneath, flags, mode);
}

std::string HostPlace::path() const {
  if (beneath.empty()) return root;
  if (!root.empty() && root.back() == '/') return root + beneath;
  return root + "/" + beneath;
}

HostPlace HostPlace::below(std::string_view host_name) const {
  HostPlace place{.root = root, .beneath = beneath};
  if (!place.beneath.empty()) place.beneath += '/';
  place.beneath += host_name;
  return place;
}

HostPlace HostPlace::folder() const {
  const std::size_t slash = beneath.rfind('/');
  return HostPlace{.root = root, .beneath = slash == std::string::npos ? std::string() : beneath.substr(0, slash)};
}

std::string_view HostPlace::name() const {
  const std::size_t slash = beneath.rfind('/');
  return slash == std::string::npos ? std::string_view(beneath) : std::string_view(beneath).substr(slash + 1);
}

int open_place(const HostPlace& place, int flags, mode_t mode) {
  if (place.held && !place.beneath.empty()) {
    const std::string name(place.name());
    bool follow_link = false;
    const int fd = open_last_part(place.held->folder.get(), name.c_str(), flags, mode, follow_link);
    if (!follow_link) return fd;
    // A link: its target is resolved beneath the root.
    return open_beneath(place.held->root.get(), place.beneath, flags, mode);
  }
  const Descriptor root(::open(place.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return -1;
  return open_beneath(root.get(), place.beneath, flags, mode);
}

int open_folder_of_place(const HostPlace& place) {
  if (place.held && !place.beneath.empty()) return ::fcntl(place.held->folder.get(), F_DUPFD_CLOEXEC, 0);
  return open_place(place.folder(), O_PATH | O_DIRECTORY);
}

Descriptor::~Descriptor() { reset(); }

void Descriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace textrt::dosnames
