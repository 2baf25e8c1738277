#include "textrt/system/folder_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "textrt/system/errno_codes.h"

namespace textrt::system {
namespace {

// A part: "TXJ1", its length (4 bytes), its check sum (8 bytes), then its
// bytes. The record begins the file, the keeps at keeps_offset.
constexpr char part_magic[4] = {'T', 'X', 'J', '1'};
constexpr std::size_t part_header = 16;
constexpr std::size_t keeps_offset = 8 * 1024;
static_assert(part_header + largest_record <= keeps_offset);

// FNV-1a of 64 bits.
std::uint64_t check_sum(std::string_view data) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::uint64_t little_endian(const unsigned char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = count; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

void put_little_endian(std::string& out, std::uint64_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The part at offset, or empty when it is missing or does not check out.
std::string read_part(int fd, std::size_t offset, std::size_t largest) {
  unsigned char header[part_header];
  if (::pread(fd, header, part_header, static_cast<off_t>(offset)) != static_cast<ssize_t>(part_header)) return {};
  if (std::memcmp(header, part_magic, sizeof part_magic) != 0) return {};
  const std::uint64_t length = little_endian(header + 4, 4);
  if (length > largest) return {};
  std::string data(static_cast<std::size_t>(length), '\0');
  if (::pread(fd, data.data(), data.size(), static_cast<off_t>(offset + part_header)) !=
      static_cast<ssize_t>(data.size()))
    return {};
  if (check_sum(data) != little_endian(header + 8, 8)) return {};
  return data;
}

// The folders whose lock this process holds, by their identity, each with
// the descriptor the lock is on, kept open until the process ends.
struct HeldLock {
  dev_t device;
  ino_t inode;
  int fd;
};
std::vector<HeldLock> held_locks;

bool is_journal(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

}  // namespace

Code try_lock_folder(int folder_fd, bool& locked) {
  locked = false;
  struct stat folder {};
  if (::fstat(folder_fd, &folder) != 0) return system::code_for_errno(system::read_folder_errors, errno);
  for (const HeldLock& held : held_locks) {
    if (held.device == folder.st_dev && held.inode == folder.st_ino) {
      locked = true;
      return Code::none;
    }
  }
  // Its own descriptor, never inherited: a lock that a program started
  // meanwhile held would outlive a run that was killed.
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return system::code_for_errno(system::read_folder_errors, errno);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return Code::none;
    return error == ENOLCK ? Code::permission_denied : system::code_for_errno(system::read_folder_errors, error);
  }
  held_locks.push_back(HeldLock{.device = folder.st_dev, .inode = folder.st_ino, .fd = fd});
  locked = true;
  return Code::none;
}

JournalFile::~JournalFile() {
  if (fd_ >= 0) ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
}

Code JournalFile::open(int folder_fd, std::string_view host_name) {
  if (folder_ >= 0) ::close(folder_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  record_.clear();
  keeps_.clear();
  name_ = host_name;
  folder_ = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (folder_ < 0) return Code::too_many_files;
  struct stat st {};
  if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Code::none : system::code_for_errno(system::open_file_errors, errno);
  }
  if (!is_journal(st)) return Code::path_file_access_error;
  const int fd = ::openat(folder_, name_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? Code::path_file_access_error : system::code_for_errno(system::open_file_errors, errno);
  // What was looked at by name may have been replaced since.
  if (::fstat(fd, &st) != 0 || !is_journal(st)) {
    ::close(fd);
    return Code::path_file_access_error;
  }
  fd_ = fd;
  record_ = read_part(fd_, 0, largest_record);
  keeps_ = read_part(fd_, keeps_offset, SIZE_MAX / 2);
  return Code::none;
}

Code JournalFile::ensure_file() {
  if (fd_ >= 0) return Code::none;
  if (folder_ < 0) return Code::bad_file_name_or_number;
  const int fd = ::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file of that name made meanwhile is no journal of ours.
    return errno == EEXIST ? Code::path_file_access_error : system::code_for_errno(system::create_file_errors, errno);
  }
  fd_ = fd;
  return Code::none;
}

Code JournalFile::write_part(std::size_t offset, std::string_view data) {
  const bool made_now = fd_ < 0;
  if (const Code code = ensure_file(); code != Code::none) return code;
  const Code code = write_whole(offset, data);
  // A journal that could not hold its first part (the disk full) is not
  // left behind empty.
  if (code != Code::none && made_now) {
    ::unlinkat(folder_, name_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
  }
  return code;
}

Code JournalFile::write_whole(std::size_t offset, std::string_view data) {
  std::string part(part_magic, sizeof part_magic);
  put_little_endian(part, data.size(), 4);
  put_little_endian(part, check_sum(data), 8);
  part += data;
  std::size_t done = 0;
  while (done < part.size()) {
    const ssize_t n = ::pwrite(fd_, part.data() + done, part.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return system::code_for_errno(system::write_file_errors, n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return Code::none;
}

Code JournalFile::write_record(std::string_view record) {
  if (record.size() > largest_record) return Code::illegal_function_call;
  if (record == record_ && (fd_ >= 0 || record.empty())) return Code::none;
  if (const Code code = write_part(0, record); code != Code::none) return code;
  record_ = record;
  return Code::none;
}

Code JournalFile::write_keeps(std::string_view keeps) {
  if (keeps == keeps_ && (fd_ >= 0 || keeps.empty())) return Code::none;
  if (const Code code = write_part(keeps_offset, keeps); code != Code::none) return code;
  keeps_ = keeps;
  // What a longer part left beyond this one goes; a kill before that leaves
  // bytes the part's length already leaves out.
  struct stat st {};
  const off_t end = static_cast<off_t>(keeps_offset + part_header + keeps.size());
  if (::fstat(fd_, &st) == 0 && st.st_size > end && ::ftruncate(fd_, end) != 0) {
    return system::code_for_errno(system::write_file_errors, errno);
  }
  return Code::none;
}

Code JournalFile::close() {
  Code code = Code::none;
  if (fd_ >= 0 && record_.empty() && keeps_.empty()) {
    // Only the very file written goes, not one put in its place.
    struct stat mine {}, there {};
    if (::fstat(fd_, &mine) == 0 && ::fstatat(folder_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino && ::unlinkat(folder_, name_.c_str(), 0) != 0) {
      code = system::code_for_errno(system::delete_file_errors, errno);
    }
  }
  if (fd_ >= 0) ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
  fd_ = folder_ = -1;
  return code;
}

}  // namespace textrt::system
