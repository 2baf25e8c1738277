#include "textrt/dosnames/careful_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

}  // namespace textrt::dosnames
