#include "textrt/dosnames/careful_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/folder_view.h"
#include "textrt/dosnames/name_lookup.h"
#include "textrt/system/errno_codes.h"

namespace textrt::dosnames {
namespace {

void stop_not_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

Code open_existing_for_output(const HostPlace& place, Writing writing, int& fd) {
  // Not blocking: a fifo put there meanwhile must not hold us up.
  const int access = writing == Writing::update ? O_RDWR : O_WRONLY;
  const int flags = access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (writing == Writing::append ? O_APPEND : 0);
  Descriptor out(open_place(place, flags));
  if (!out.valid()) return system::code_for_errno(system::open_output_errors, errno);
  // What was looked at by name may have been replaced since: the
  // descriptor itself must be a regular file of one link.
  struct stat st {};
  if (::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return Code::path_file_access_error;
  stop_not_blocking(out.get());
  // An empty file is not truncated: on ext4 a truncation to nothing makes
  // the close write the whole new contents out at once.
  if (writing == Writing::truncate && st.st_size > 0 && ::ftruncate(out.get(), 0) != 0)
    return system::code_for_errno(system::write_file_errors, errno);
  fd = out.release();
  return Code::none;
}

Code open_folder_of(const HostPlace& place, const system::ErrnoTable& table, Descriptor& folder) {
  folder.reset(open_folder_of_place(place));
  return folder.valid() ? Code::none : system::code_for_errno(table, errno);
}

}  // namespace

Code output_refusal(const Entry& entry) {
  const bool refused = entry.hidden || entry.directory || entry.read_only || entry.link || !entry.ordinary ||
                       entry.hard_links != 1;
  return refused ? Code::path_file_access_error : Code::none;
}

Code open_for_output(const FullName& name, Writing writing, int& fd) {
  // No file is written under a host name typed.
  if (name.typed_host) return Code::bad_file_name;
  Entry entry;
  HostPlace place;
  const Code found = find_entry(name, entry, place);
  if (found == Code::none) {
    if (const Code refusal = output_refusal(entry); refusal != Code::none) return refusal;
    return open_existing_for_output(place, writing, fd);
  }
  if (found != Code::file_not_found) return found;
  if (const Code code = new_file_place(name, place); code != Code::none) return code;
  // O_EXCL: a name that appeared meanwhile (a link, say) is never opened.
  const int access = writing == Writing::update ? O_RDWR : O_WRONLY;
  const int created = open_place(place, access | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (created < 0) return system::code_for_errno(system::create_file_errors, errno);
  fd = created;
  return Code::none;
}

Code open_for_input(const HostPlace& place, int& fd) {
  const int opened = open_place(place, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) return system::code_for_errno(system::open_file_errors, errno);
  stop_not_blocking(opened);
  fd = opened;
  return Code::none;
}

Code remove_host_file(const HostPlace& place) {
  Descriptor folder;
  if (const Code code = open_folder_of(place, system::delete_file_errors, folder); code != Code::none) return code;
  const std::string name(place.name());
  if (::unlinkat(folder.get(), name.c_str(), 0) != 0) return system::code_for_errno(system::delete_file_errors, errno);
  return Code::none;
}

Code rename_host_file(const HostPlace& from, const HostPlace& to) {
  Descriptor from_folder, to_folder;
  if (const Code code = open_folder_of(from, system::rename_folders_errors, from_folder); code != Code::none) return code;
  if (const Code code = open_folder_of(to, system::rename_folders_errors, to_folder); code != Code::none) return code;
  return rename_never_replacing(from_folder.get(), std::string(from.name()), to_folder.get(), std::string(to.name()));
}

Code rename_never_replacing(int from_folder, const std::string& from, int to_folder, const std::string& to) {
  if (::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0) return Code::none;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return system::code_for_errno(system::rename_file_errors, error);
  // A file system without the no-replace rename: a new link, then the old
  // name goes; the link itself refuses an existing name.
  if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) != 0)
    return system::code_for_errno(system::rename_file_errors, errno);
  if (::unlinkat(from_folder, from.c_str(), 0) != 0) {
    const int unlink_error = errno;
    ::unlinkat(to_folder, to.c_str(), 0);
    return system::code_for_errno(system::rename_file_errors, unlink_error);
  }
  return Code::none;
}

Code resolved_path(const HostPlace& place, std::string& path) {
  const Descriptor target(open_place(place, O_PATH));
  if (!target.valid()) return system::code_for_errno(system::open_file_errors, errno);
  path = real_path_of(target.get());
  if (path.empty()) path = place.path();
  return Code::none;
}

// ---------------------------------------------------------------------------
// The face

Result<FullName> full_name(std::string_view name, Naming naming) {
  FullName full;
  const Code code = naming == Naming::dos_name ? expand_name(name, full) : expand_file_name(name, full);
  if (code != Code::none) return code;
  return full;
}

Result<Found> find(const FullName& name) {
  Found found;
  if (const Code code = find_entry(name, found.entry, found.place); code != Code::none) return code;
  return found;
}

Result<Found> find_file(const FullName& name) {
  Result<Found> found = find(name);
  if (found.ok() && !found->entry.ordinary) return Code::file_not_found;
  return found;
}

Result<std::string> host_path(const HostPlace& place) {
  std::string path;
  if (const Code code = resolved_path(place, path); code != Code::none) return code;
  return path;
}

namespace {

// A name that ends in a separator names a folder: path_not_found when it is
// missing, else no file of it opens.
Code refusal_of_folder_name(const FullName& name) {
  HostPlace folder;
  const Code code = host_directory(name, folder);
  return code != Code::none ? code : Code::path_file_access_error;
}

// For input only a regular file opens: a folder is a path/file access
// error, anything else (a device, a fifo, a socket) no ordinary file, so
// that no endless device is ever read. The check is on what was opened, so
// a fifo put in the file's place meanwhile is neither waited on nor read.
Code open_input_file(const FullName& name, OpenedFile& opened) {
  Result<Found> found = find(name);
  if (!found.ok()) return found.code();
  if (found->entry.directory) return Code::path_file_access_error;
  int fd = -1;
  if (const Code code = open_for_input(found->place, fd); code != Code::none) return code;
  opened.fd.reset(fd);
  if (::fstat(fd, &opened.status) != 0 || S_ISDIR(opened.status.st_mode)) return Code::path_file_access_error;
  if (!S_ISREG(opened.status.st_mode)) return Code::file_not_found;
  return Code::none;
}

Code open_output_file(const FullName& name, Writing writing, OpenedFile& opened) {
  int fd = -1;
  if (const Code code = open_for_output(name, writing, fd); code != Code::none) return code;
  opened.fd.reset(fd);
  ::fstat(fd, &opened.status);
  return Code::none;
}

}  // namespace

Result<OpenedFile> open_file(std::string_view name, Opening opening, const NameCheck& check) {
  OpenedFile opened;
  const Code expanded = expand_file_name(name, opened.name);
  if (expanded != Code::none && expanded != Code::path_not_found) return expanded;
  if (opened.name.wildcard) return Code::bad_file_name;
  if (const Code refused = check(opened.name, expanded); refused != Code::none) return refused;
  if (expanded != Code::none) return expanded;
  if (opened.name.last.empty()) return refusal_of_folder_name(opened.name);
  const Code code = opening.output ? open_output_file(opened.name, opening.writing, opened)
                                   : open_input_file(opened.name, opened);
  if (code != Code::none) return code;
  return opened;
}

Result<HostPlace> folder_of(const FullName& name) {
  HostPlace folder;
  if (const Code code = host_directory(name, folder); code != Code::none) return code;
  return folder;
}

Result<FolderEntries> list(const FullName& name) {
  FolderEntries listing;
  if (const Code code = list_folder(name, listing); code != Code::none) return code;
  return listing;
}

Result<std::vector<Entry>> list(const HostPlace& folder) {
  std::vector<Entry> entries;
  if (const Code code = list_directory(folder, entries); code != Code::none) return code;
  return entries;
}

Result<HostPlace> new_place(const FullName& name) {
  HostPlace place;
  if (const Code code = new_file_place(name, place); code != Code::none) return code;
  return place;
}

Code make_folder(const FullName& name) {
  if (name.last.empty()) return Code::path_file_access_error;  // the root, ".", ".."
  const Result<Found> existing = find(name);
  if (existing.ok()) return Code::path_file_access_error;
  if (existing.code() != Code::file_not_found) return existing.code();
  const Result<HostPlace> made = new_place(name);
  if (!made.ok()) return made.code();
  const Descriptor above(open_place(made->folder(), O_PATH | O_DIRECTORY));
  if (!above.valid()) return Code::path_not_found;
  const std::string host_name(made->name());
  if (::mkdirat(above.get(), host_name.c_str(), 0777) != 0) {
    return system::code_for_errno(system::change_folder_errors, errno);
  }
  return Code::none;
}

Code remove_folder(const HostPlace& place) {
  const Descriptor above(open_place(place.folder(), O_PATH | O_DIRECTORY));
  if (!above.valid()) return Code::path_not_found;
  const std::string host_name(place.name());
  if (::unlinkat(above.get(), host_name.c_str(), AT_REMOVEDIR) != 0) {
    return system::code_for_errno(system::change_folder_errors, errno);
  }
  return Code::none;
}

Code remove(const HostPlace& place) { return remove_host_file(place); }

Code rename(const HostPlace& from, const HostPlace& to) { return rename_host_file(from, to); }

Code remove_if_same(const HostPlace& place, const struct stat& was) {
  Descriptor folder;
  if (const Code code = open_folder_of(place, system::delete_file_errors, folder); code != Code::none) return code;
  const std::string name(place.name());
  struct stat now {};
  if (::fstatat(folder.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != was.st_dev ||
      now.st_ino != was.st_ino) {
    return Code::file_not_found;
  }
  if (::unlinkat(folder.get(), name.c_str(), 0) != 0) return system::code_for_errno(system::delete_file_errors, errno);
  return Code::none;
}

Result<struct stat> status(const HostPlace& place, Links links) {
  const Descriptor file(open_place(place, O_PATH | (links == Links::not_followed ? O_NOFOLLOW : 0)));
  struct stat st {};
  if (!file.valid() || ::fstat(file.get(), &st) != 0) return system::code_for_errno(system::open_file_errors, errno);
  return st;
}

Code set_modified(const HostPlace& place, const struct timespec& modified) {
  const Descriptor file(open_place(place, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (!file.valid()) {
    return errno == ELOOP ? Code::path_file_access_error : system::code_for_errno(system::open_file_errors, errno);
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return Code::path_file_access_error;
  const struct timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, modified};
  if (::futimens(file.get(), times) != 0) return system::code_for_errno(system::open_file_errors, errno);
  return Code::none;
}

Result<std::string> dos_name_seen(const FullName& folder, const std::string& host_name) {
  const Result<HostPlace> place = folder_of(folder);
  if (!place.ok()) return place.code();
  const Descriptor open(open_place(*place, O_RDONLY | O_DIRECTORY));
  if (!open.valid()) return system::code_for_errno(system::open_file_errors, errno);
  // Most host names asked for are not there: that costs one look.
  struct stat st {};
  if (::fstatat(open.get(), host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Code::file_not_found;
  // Nearly always it is seen under its plain name or its first alias: the
  // one lookup, which a kept folder answers without a read, says whether
  // that name reaches it. Only a name taken by another (a twin, an alias
  // of the same hash) costs the folder's names.
  for (const std::string& candidate : {plain_name(host_name), alias_of(host_name, 0)}) {
    std::string reached;
    if (!candidate.empty() && find_host_name(open.get(), candidate, reached) == Code::none && reached == host_name) {
      return candidate;
    }
  }
  FolderNames names;
  if (const Code code = names.read(open.get()); code != Code::none) return code;
  for (SeenName& seen : seen_names(names.names())) {
    if (seen.host_name == host_name) return std::move(seen.dos_name);
  }
  return Code::file_not_found;
}

}  // namespace textrt::dosnames
