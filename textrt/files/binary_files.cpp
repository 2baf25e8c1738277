// Binary files: bytes at any position of a file, the position, the length.
#include "textrt/binary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/system/errno_codes.h"
#include "textrt/internal/binary_files.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"

namespace textrt {
namespace {

namespace dn = dosnames;
using detail::Holders;

// Keeps a table of open files indexed by file number and moves bytes with pread and pwrite at
// 1-based positions, so the kernel's own file offset plays no part. open_binary fills a slot,
// binary_file looks it up for the operations, and closing or releasing empties it. read_bytes and
// write_bytes are the positional calls started at the slot's stored position, which a completed
// transfer leaves just after its last byte. Text files live in a separate table; each side asks
// the other, so a number is in use in only one of them.
constexpr int highest_number = 255;
constexpr std::int32_t longest_read = 32767;

struct BinaryFile {
  bool open = false;
  bool writable = false;
  int fd = -1;
  std::int64_t position = 1;  // the next byte, 1 for the first
  Int16 record_length = 0;    // 0: no record file
  std::string full_name;
  // Device and inode together identify the file itself, so it is recognised under another name,
  // such as a hard link.
  dev_t device = 0;
  ino_t inode = 0;
};

// Indexed by the file number itself, hence the + 1; slot 0 stays closed because open_by_name
// refuses number 0.
std::array<BinaryFile, highest_number + 1> binaries;

// Also works on a slot whose fd is already -1, which close_binary_file relies on. The result of
// close is dropped here.
void release(BinaryFile& f) noexcept {
  if (f.fd >= 0) ::close(f.fd);
  f = BinaryFile{};
}

// The file a number holds; fails for a number not open, and for a text
// file, which is in another mode.
BinaryFile& binary_file(FileNumber number) {
  // The range test comes first, so the table is never indexed out of bounds.
  if (number < 1 || number > highest_number || !binaries[static_cast<std::size_t>(number)].open) {
    // Only the answer whether the number is an open text file matters here, not its length.
    std::int64_t ignored = 0;
    detail::fail(detail::text_file_length(number, ignored) ? Code::bad_file_mode : Code::bad_file_name_or_number);
  }
  return binaries[static_cast<std::size_t>(number)];
}

void check_position(std::int64_t position) {
  if (position < 1) detail::fail(Code::bad_record_number);
}

// A disk that takes less than given is full: the file is closed first.
[[noreturn]] void fail_write(BinaryFile& f, Code code) {
  // This must precede fail, which does not return. After other errors the slot stays open with its
  // position unchanged.
  if (code == Code::disk_full) release(f);
  detail::fail(code);
}

}  // namespace

void open_binary(const Text& name, FileNumber number, BinaryAccess access, Place where) {
  detail::CallPlace place(where);
  // A reader conflicts only with files open for writing, a writer with any open file.
  const Holders holders = access == BinaryAccess::read ? Holders::outputs_only : Holders::any_open_file;
  // An existing regular file for reading, or one written as carefully as an
  // output (made when missing).
  const dn::Opening opening = access == BinaryAccess::read ? dn::for_input : dn::for_output(dn::Writing::update);
  dn::OpenedFile opened = detail::open_by_name(name, number, opening, holders);
  // open_by_name compared names only, having no status yet; with st the second check also compares
  // device and inode.
  const struct stat& st = opened.status;
  const std::string full_name = opened.name.text();
  // The same file open under another of its names.
  if (detail::open_elsewhere(full_name, &st, holders, number)) detail::fail(Code::file_already_open);
  // The number is in range here, since open_by_name fails for others. fd.release() hands the
  // descriptor to the slot, which must close it from now on.
  binaries[static_cast<std::size_t>(number)] = BinaryFile{.open = true,
                                                          .writable = access == BinaryAccess::read_write,
                                                          .fd = opened.fd.release(),
                                                          .position = 1,
                                                          .record_length = 0,
                                                          .full_name = full_name,
                                                          .device = st.st_dev,
                                                          .inode = st.st_ino};
}

Text read_bytes(FileNumber number, std::int32_t count, Place where) {
  detail::CallPlace place(where);
  return read_bytes_at(number, binary_file(number).position, count, where);
}

// Stops early at the end of the file, which is no error. With 10 bytes in the file, position 8 and
// count 5, pread at offset 7 gives 3 bytes and at offset 10 gives 0; the result has 3 bytes and
// the position becomes 11.
Text read_bytes_at(FileNumber number, std::int64_t position, std::int32_t count, Place where) {
  detail::CallPlace place(where);
  BinaryFile& f = binary_file(number);
  if (count < 0 || count > longest_read) detail::fail(Code::illegal_function_call);
  check_position(position);
  Text bytes = Text::of_size(static_cast<std::size_t>(count), where);
  std::size_t done = 0;
  // One pread may deliver less than asked, so the loop goes on from done; EINTR moved nothing and
  // is retried.
  while (done < static_cast<std::size_t>(count)) {
    const ssize_t n = ::pread(f.fd, bytes.mutable_data() + done, static_cast<std::size_t>(count) - done,
                              static_cast<off_t>(position - 1 + static_cast<std::int64_t>(done)));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      detail::fail_for_errno(system::read_file_errors, errno);
    }
  }
  f.position = position + static_cast<std::int64_t>(done);
  // The buffer was sized for the full count, so a short read returns only the part that was
  // filled.
  return done == static_cast<std::size_t>(count) ? bytes : Text(bytes.data(), done, where);
}

void write_bytes(FileNumber number, const Text& bytes, Place where) {
  detail::CallPlace place(where);
  write_bytes_at(number, binary_file(number).position, bytes, where);
}

// Three bytes at position 5 go to offsets 4 to 6 and leave the position at 8. Empty bytes write
// nothing but still set the position.
void write_bytes_at(FileNumber number, std::int64_t position, const Text& bytes, Place where) {
  detail::CallPlace place(where);
  BinaryFile& f = binary_file(number);
  check_position(position);
  if (!f.writable) detail::fail(Code::bad_file_mode);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(f.fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(position - 1 + static_cast<std::int64_t>(done)));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      fail_write(f, Code::disk_full);
    } else if (errno != EINTR) {
      fail_write(f, system::code_for_errno(system::write_file_errors, errno));
    }
  }
  f.position = position + static_cast<std::int64_t>(done);
}

// The file is not touched and its length not checked: past the end, a read gives no bytes and a
// write lengthens the file.
void seek_file(FileNumber number, std::int64_t position, Place where) {
  detail::CallPlace place(where);
  BinaryFile& f = binary_file(number);
  check_position(position);
  f.position = position;
}

std::int64_t file_position(FileNumber number, Place where) {
  detail::CallPlace place(where);
  return binary_file(number).position;
}

std::int64_t file_length(FileNumber number, Place where) {
  detail::CallPlace place(where);
  std::int64_t length = 0;
  // Text files are asked first, because binary_file fails for them. Their length can include
  // output still waiting in a buffer; binary writes are not buffered here, so fstat is enough.
  if (detail::text_file_length(number, length)) return length;
  const BinaryFile& f = binary_file(number);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) detail::fail_for_errno(system::read_file_errors, errno);
  return static_cast<std::int64_t>(st.st_size);
}

namespace detail {

// Takes any number, so callers can ask before they index the table.
bool binary_file_open(int number) {
  return number >= 1 && number <= highest_number && binaries[static_cast<std::size_t>(number)].open;
}

// The number must be open; the callers check that. Taking fd out first keeps release from closing
// it, and the slot is already free if close then reports an error.
void close_binary_file(int number) {
  BinaryFile& f = binaries[static_cast<std::size_t>(number)];
  const int fd = f.fd;
  f.fd = -1;
  release(f);
  if (::close(fd) != 0 && errno != EINTR) fail_for_errno(system::write_file_errors, errno);
}

void close_binary_files() {
  for (int n = 1; n <= highest_number; ++n) {
    if (binaries[static_cast<std::size_t>(n)].open) close_binary_file(n);
  }
}

// Unlike close_binary_files, this drops close errors, so it can be noexcept.
void release_binary_files() noexcept {
  for (BinaryFile& f : binaries) {
    if (f.open) release(f);
  }
}

// A null st leaves only the name to compare. With outputs_only, files open just for reading are
// passed over; except leaves out the caller's own number.
bool binary_file_holds(const std::string& full_name, const struct stat* st, Holders holders, int except) {
  for (int n = 1; n <= highest_number; ++n) {
    const BinaryFile& f = binaries[static_cast<std::size_t>(n)];
    if (!f.open || n == except || (holders == Holders::outputs_only && !f.writable)) continue;
    if (f.full_name == full_name || (st != nullptr && f.device == st->st_dev && f.inode == st->st_ino)) return true;
  }
  return false;
}

Int16 record_length_of(int number) { return binary_file(static_cast<FileNumber>(number)).record_length; }

// Does not check the number, unlike record_length_of. The length lasts until the slot is released,
// which sets it back to 0.
void set_record_length(int number, Int16 length) { binaries[static_cast<std::size_t>(number)].record_length = length; }

}  // namespace detail
}  // namespace textrt
