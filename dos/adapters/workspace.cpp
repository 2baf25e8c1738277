/*
 * Gives an adapter run a private folder to extract into, checks what was left there, and moves the
 * results to their target names. The first new_folder call makes the root kept in path_, later
 * calls add numbered folders below it, and the destructor removes the whole tree. Files with a
 * path go through put_into_place, files open without a name through name_into_place; both work
 * relative to a descriptor of the target folder.
 */
#include "dos/adapters/workspace.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "textrt/system/write_all.h"

namespace dos {
namespace {

// nftw visits at most this many folders' descriptors at once.
constexpr int open_folders = 16;

int remove_one(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// Level 0 is the folder the walk began at, so only what lies below it goes. Returning 0 keeps the
// walk going after a failed removal.
int remove_below(const char* path, const struct stat*, int, struct FTW* place) {
  if (place->level > 0) remove(path);
  return 0;
}

// FTW_DEPTH visits a folder after its contents, so it is empty when its turn comes; FTW_PHYS keeps
// the walk from following links.
void remove_tree(const std::string& path) {
  if (!path.empty()) nftw(path.c_str(), remove_one, open_folders, FTW_DEPTH | FTW_PHYS);
}

// A copy that creates `to` in the folder, never opening what is there; a copy
// that fails part way is removed.
bool copy_exclusive(const std::string& from, int folder, const char* to) {
  const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  const int out = openat(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  char buffer[65536];
  ssize_t n;
  bool good = true;
  while ((n = read(in, buffer, sizeof buffer)) > 0) {
    if (!textrt::system::write_all(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      good = false;
      break;
    }
  }
  if (n < 0) good = false;
  close(in);
  // A write error may be reported only at close, so a failed close also spoils the copy.
  if (close(out) != 0) good = false;
  if (!good) unlinkat(folder, to, 0);
  return good;
}

// Moves from into `to` in the folder, never replacing a file that is there.
Placed place_new(const std::string& from, int folder, const char* to) {
  // The link fails with EEXIST if the name is taken, so check and creation are one step; unlinking
  // the old name then leaves one link.
  if (linkat(AT_FDCWD, from.c_str(), folder, to, 0) == 0) {
    unlink(from.c_str());
    return Placed::done;
  }
  if (errno == EEXIST) return Placed::exists;
  // File systems without hard links: a rename that refuses to replace.
  if (renameat2(AT_FDCWD, from.c_str(), folder, to, RENAME_NOREPLACE) == 0) return Placed::done;
  if (errno == EEXIST) return Placed::exists;
  if (copy_exclusive(from, folder, to)) return Placed::done;
  return errno == EEXIST ? Placed::exists : Placed::failed;
}

}  // namespace

// The folder stays because it may be the work folder itself, which path_ still names and later
// extractions build on.
void empty_folder(const std::string& path) {
  if (!path.empty()) nftw(path.c_str(), remove_below, open_folders, FTW_DEPTH | FTW_PHYS);
}

Workspace::~Workspace() { remove_tree(path_); }

std::string Workspace::new_folder(WorkFolderHolds holds) {
  if (path_.empty()) {
    std::string name = base_ + "/.textrt-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) return {};
    path_ = name;
    if (holds == WorkFolderHolds::extractions_only) return path_;
  }
  // If the first call returned the work folder itself, the second gives its subfolder "1"; with
  // more_than_extractions the first call already gives "1".
  const std::string folder = path_ + "/" + std::to_string(++next_);
  return mkdir(folder.c_str(), 0700) == 0 ? folder : std::string{};
}

bool plain_files_in(const std::string& folder, std::vector<ExtractedFile>& found) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool good = true;
  while (dirent* item = readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat status{};
    if (fstatat(dirfd(dir), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      good = false;
      continue;
    }
    if (S_ISDIR(status.st_mode)) continue;  // empty folders an archiver may leave
    // A bad entry is still listed, so room_of can use the sizes even when the result is false.
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) good = false;
    found.push_back(ExtractedFile{.name = name, .size = static_cast<std::uint64_t>(status.st_size)});
  }
  closedir(dir);
  return good;
}

const char* refusal_to_replace(const textrt::dosnames::Entry& existing) {
  if (existing.hidden) return "a hidden file of that name is here";
  if (existing.link) return "a link of that name is here";
  if (existing.directory || !existing.ordinary) return "a folder or device of that name is here";
  if (existing.hard_links != 1) return "a file of that name has other links";
  return nullptr;
}

Placed put_into_place(const std::string& extracted, const textrt::dosnames::HostPlace& target, Placing placing) {
  chmod(extracted.c_str(), 0644);
  const textrt::dosnames::Descriptor folder(textrt::dosnames::open_folder_of_place(target));
  if (!folder.valid()) return Placed::failed;
  const std::string name(target.name());
  if (placing == Placing::new_file) return place_new(extracted, folder.get(), name.c_str());
  return renameat(AT_FDCWD, extracted.c_str(), folder.get(), name.c_str()) == 0 ? Placed::done : Placed::failed;
}

Placed name_into_place(int fd, const textrt::dosnames::HostPlace& target) {
  fchmod(fd, 0644);
  const textrt::dosnames::Descriptor folder(textrt::dosnames::open_folder_of_place(target));
  if (!folder.valid()) return Placed::failed;
  const std::string name(target.name());
  // Without the right to name a file by its descriptor alone, by its
  // entry in /proc; a name already there, even a dangling link, is kept.
  if (linkat(fd, "", folder.get(), name.c_str(), AT_EMPTY_PATH) == 0) return Placed::done;
  if (errno == EEXIST) return Placed::exists;
  const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
  // The /proc entry is a symbolic link; AT_SYMLINK_FOLLOW makes the new name refer to the open
  // file, not to that link.
  if (linkat(AT_FDCWD, by_proc.c_str(), folder.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return Placed::done;
  return errno == EEXIST ? Placed::exists : Placed::failed;
}

}  // namespace dos
