// Host paths resolved beneath a drive's root: every component of a path is
// looked up below the drive's folder, a symbolic link is followed only while
// it stays below it, and a path that would lead out of the drive (a link to
// /etc, a ".." above the root in a link) fails with EXDEV, which the DOS
// layer reports as "Path not found".
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace textrt::dosnames {

// Opens `beneath`, a relative path of host names with '/' between them
// (empty: the root itself), below the folder root_fd, with open(2) flags and
// mode; O_CLOEXEC is always added. Links on the way, and the last component
// unless flags hold O_NOFOLLOW, are followed while they stay below the root;
// an absolute link counts as inside when it names a path below the root's
// own real path. Returns the descriptor, or -1 with errno set (EXDEV when
// the path leads out).
//
// The kernel's openat2 with RESOLVE_BENEATH does it where the kernel has it
// (looked for once, at run time); it refuses absolute links, so where it
// refuses a path the walk below decides.
[[nodiscard]] int open_beneath(int root_fd, std::string_view beneath, int flags, mode_t mode = 0);

// The same by a walk of the components, one open (O_NOFOLLOW) per component
// and each link read and resolved in its place: what open_beneath falls back
// to. Tests compare the two.
[[nodiscard]] int open_beneath_by_walk(int root_fd, std::string_view beneath, int flags, mode_t mode = 0);

// The real path of an open file or folder (as /proc shows it), or empty.
[[nodiscard]] std::string real_path_of(int fd);

// Whether the kernel resolves paths beneath a folder itself (openat2).
[[nodiscard]] bool kernel_resolves_beneath();

// A descriptor that is closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  // Closes the one held and holds fd.
  void reset(int fd = -1);
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The folders a place was found in, open: the drive's root and the folder
// that holds the place. What is done with the place then acts on the folder
// that was looked at, not on whatever its path names by then, and the path
// is not walked again.
struct HeldFolder {
  Descriptor root;
  Descriptor folder;
};

// A host file or folder as a DOS name reaches it: the root of its drive and
// the path below that root in host names, and the folder it was found in
// where the lookup keeps it open.
struct HostPlace {
  std::string root = {};     // the drive's host folder
  std::string beneath = {};  // "SUB/my file.txt"; empty for the root itself
  std::shared_ptr<const HeldFolder> held = {};  // the open folder that holds it, or none

  // root/beneath: for messages, and for programs that are given a path.
  [[nodiscard]] std::string path() const;
  // The place of a host name in this folder (no folder held: the lookup
  // that found this one did not open it).
  [[nodiscard]] HostPlace below(std::string_view host_name) const;
  // The folder that holds this place, and the place's own host name.
  [[nodiscard]] HostPlace folder() const;
  [[nodiscard]] std::string_view name() const;
};

// Opens a place as open_beneath does, its root opened first; -1 with errno
// set when either fails. A place with its folder held is opened in that
// folder (a link there is followed beneath the root as ever).
[[nodiscard]] int open_place(const HostPlace& place, int flags, mode_t mode = 0);

// The folder that holds a place, opened O_PATH: the one held, else opened
// beneath the root; -1 with errno set.
[[nodiscard]] int open_folder_of_place(const HostPlace& place);

}  // namespace textrt::dosnames
