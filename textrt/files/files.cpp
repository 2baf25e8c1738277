#include "textrt/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/system/errno_codes.h"
#include "textrt/internal/binary_files.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"
#include "textrt/internal/open_files.h"
#include "textrt/run.h"

namespace textrt {
namespace {

namespace dn = dosnames;
using detail::cr_lf;
using detail::Holders;
using detail::LineEnd;
using detail::lone_line_feed;
using detail::open_files;
using detail::OpenFile;

// Each open file has one buffer of this many bytes: reading refills it that
// much at a time, writing reaches the disk only when it is full or the file
// is closed. TEXTRT_FILE_BUFFER sets another size for a run.
constexpr std::size_t default_buffer_size = 64 * 1024;
constexpr std::size_t largest_buffer_size = std::size_t{64} << 20;

constexpr int highest_number = detail::highest_file_number;

// Whether a file is opened for reading or for writing.
enum class Mode { input, output };

std::size_t buffer_size = default_buffer_size;

}  // namespace

std::array<OpenFile, highest_number + 1> detail::open_files;

namespace {

std::size_t buffer_size_from_environment() {
  const char* setting = std::getenv("TEXTRT_FILE_BUFFER");
  if (setting == nullptr || *setting == '\0') return default_buffer_size;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(setting, &end, 10);
  if (*end != '\0' || value == 0 || value > largest_buffer_size) return default_buffer_size;
  return static_cast<std::size_t>(value);
}

void release(OpenFile& f) noexcept {
  if (f.fd >= 0) ::close(f.fd);
  detail::let_go(f.buffer);
  f = OpenFile{};
}

bool same_file_as(const OpenFile& f, const std::string& full_name, const struct stat* st) {
  if (f.full_name == full_name) return true;
  return st != nullptr && f.device == st->st_dev && f.inode == st->st_ino;
}

// ---------------------------------------------------------------------------
// Opening

using detail::checked_open_name;

// A name that ends in a separator names a directory: a path/file access
// error, or "Path not found" when that directory is missing.
[[noreturn]] void fail_for_directory_name(const dn::FullName& full) {
  dn::HostPlace dir;
  const Code code = dn::host_directory(full, dir);
  detail::fail(code != Code::none ? code : Code::path_file_access_error);
}

// For input only a regular file opens: anything else that is no folder (a
// device, a fifo, a socket; a link counts as what it points to) is not an
// ordinary file, "File not found", so that no endless device is ever read.
// The open did not wait and the check is on what was opened, so a fifo or a
// device put in the file's place meanwhile is neither waited on nor read.
void check_openable_input(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    detail::fail(Code::path_file_access_error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    detail::fail(Code::file_not_found);
  }
}

// A file opened for input may be open for input under other numbers too; one
// opened for output may not be open at all.
void make_record(FileNumber number, int fd, Mode mode, const dn::FullName& full) {
  struct stat st {};
  ::fstat(fd, &st);
  const bool output = mode == Mode::output;
  if (detail::open_elsewhere(full.text(), &st, output ? Holders::any_open_file : Holders::outputs_only)) {
    ::close(fd);
    detail::fail(Code::file_already_open);
  }
  SharedBytes* buffer = detail::new_shared_bytes(buffer_size);
  if (buffer == nullptr) {
    ::close(fd);
    detail::fail(Code::out_of_memory);
  }
  OpenFile& f = open_files[static_cast<std::size_t>(number)];
  f = OpenFile{};
  f.buffer = buffer;
  f.open = true;
  f.output = output;
  f.regular = S_ISREG(st.st_mode);
  f.fd = fd;
  f.data = buffer->bytes();
  f.capacity = buffer_size;
  f.truncation_pending = output;
  f.write_end = &f.own_end;
  f.full_name = full.text();
  f.device = st.st_dev;
  f.inode = st.st_ino;
  detail::set_quick(f);
}

// ---------------------------------------------------------------------------
// Writing

[[noreturn]] void close_for_disk_full(OpenFile& f) {
  release(f);
  detail::fail(Code::disk_full);
}

// Whether an open file holds nothing. A file that does is not truncated:
// on ext4 a truncation to nothing, even of an empty file, makes the close
// write the whole file out at once (meant for a file rewritten in place),
// which for a large output costs the program a second of system time.
bool is_empty(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size == 0;
}

// Writes the buffer to the disk, first carrying out a pending truncation.
// The disk taking fewer bytes than given closes the file with "Disk full".
void flush(OpenFile& f) {
  if (f.truncation_pending) {
    if (f.regular && !is_empty(f.fd) && ::ftruncate(f.fd, 0) != 0)
      detail::fail_for_errno(system::write_file_errors, errno);
    f.truncation_pending = false;
  }
  std::size_t done = 0;
  while (done < f.count) {
    const ssize_t n = ::write(f.fd, f.data + done, f.count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The disk taking nothing is full, as the errors the table calls so.
    const Code code = n == 0 ? Code::disk_full : system::code_for_errno(system::write_file_errors, errno);
    if (code == Code::disk_full) close_for_disk_full(f);
    // What the disk took is gone from the buffer; the rest stays.
    f.count -= done;
    std::memmove(f.data, f.data + done, f.count);
    detail::fail(code);
  }
  f.count = 0;
}

void put(OpenFile& f, const char* bytes, std::size_t n) {
  while (n > 0) {
    const std::size_t room = f.capacity - f.count;
    const std::size_t k = n < room ? n : room;
    std::memcpy(f.data + f.count, bytes, k);
    f.count += k;
    bytes += k;
    n -= k;
    if (f.count == f.capacity) flush(f);
  }
}

// A number a binary or record file holds is in the wrong mode for a text
// operation.
[[noreturn]] void fail_for_number(FileNumber number) {
  detail::fail(detail::binary_file_open(number) ? Code::bad_file_mode : Code::bad_file_name_or_number);
}

}  // namespace

OpenFile& detail::input_record(FileNumber number, Code code_for_output) {
  if (!file_number_in_range(number) || !open_files[static_cast<std::size_t>(number)].open) fail_for_number(number);
  OpenFile& f = open_files[static_cast<std::size_t>(number)];
  if (f.output) fail(code_for_output);
  return f;
}

namespace {

OpenFile& output_file(FileNumber number) {
  if (number < 1 || number > highest_number || !open_files[static_cast<std::size_t>(number)].open) {
    fail_for_number(number);
  }
  OpenFile& f = open_files[static_cast<std::size_t>(number)];
  if (!f.output) detail::fail(Code::bad_file_mode);
  return f;
}

// write_line's full way: the checks in their order, and the buffer written
// to the disk when the line fills it.
[[gnu::noinline]] void write_line_in_full(FileNumber number, const Text& text, Place where) {
  detail::CallPlace place(where);
  OpenFile& f = output_file(number);
  const LineEnd end = *f.write_end;
  put(f, text.data(), text.size());
  put(f, end.bytes, end.size);
}

void close_number(FileNumber number) {
  OpenFile& f = open_files[static_cast<std::size_t>(number)];
  if (f.output) flush(f);
  const int fd = f.fd;
  f.fd = -1;
  release(f);
  if (::close(fd) != 0 && errno != EINTR) detail::fail_for_errno(system::write_file_errors, errno);
}


}  // namespace

// ---------------------------------------------------------------------------
// The operations

void open_input(const Text& name, FileNumber number, Place where) {
  detail::CallPlace place(where);
  Code deferred = Code::none;
  const dn::FullName full = checked_open_name(name, number, deferred);
  // A name above the root names no file, open or not.
  if (deferred != Code::none) detail::fail(deferred);
  if (detail::open_elsewhere(full.text(), nullptr, Holders::outputs_only, number)) {
    detail::fail(Code::file_already_open);
  }
  make_record(number, detail::open_input_descriptor(full), Mode::input, full);
}

void open_output(const Text& name, FileNumber number, Place where) {
  detail::CallPlace place(where);
  Code deferred = Code::none;
  const dn::FullName full = checked_open_name(name, number, deferred);
  // A name above the root names no file, open or not.
  if (deferred != Code::none) detail::fail(deferred);
  if (detail::open_elsewhere(full.text(), nullptr, Holders::any_open_file, number)) {
    detail::fail(Code::file_already_open);
  }
  // The old contents go at the first write that reaches the disk; a hidden
  // file, a link, a file of several links and a device are never written.
  make_record(number, detail::open_output_descriptor(full, dn::Writing::keep), Mode::output, full);
}

namespace {

// Copies a line of size bytes, of which readable may be read, into a
// buffer's room: in whole steps of 16 or 32 bytes where they may be read
// (the room of a buffer has slack after it for the last step), else as
// many bytes as there are.
[[gnu::always_inline]] inline void copy_line(unsigned char* to, const char* from, std::size_t size,
                                             std::size_t readable) {
  if (size <= 16 && readable >= 16) {
    __builtin_memcpy(to, from, 16);
  } else if (readable >= (size + 31) / 32 * 32) {
    for (std::size_t at = 0; at < size; at += 32) __builtin_memcpy(to + at, from + at, 32);
  } else {
    std::memcpy(to, from, size);
  }
}

}  // namespace

// write_line first tries the quick way, which needs neither the disk nor
// the call's place: a number open for output with room in its buffer for
// the line and its end. Everything else takes the full way.

void write_line(FileNumber number, const Text& text, Place where) {
  const std::size_t size = text.size();
  // A line and its end that leave the buffer short of full go in at once.
  if (detail::file_number_in_range(number)) {
    OpenFile& f = open_files[static_cast<std::size_t>(number)];
    if (f.quick == detail::Quick::output && f.capacity - f.count > size + 2) {
      unsigned char* at = f.data + f.count;
      const LineEnd& end = *f.write_end;
      copy_line(at, text.data(), size, text.readable());
      // Both bytes whatever the end's size: the room is there, and a byte
      // past the end is written over by what comes next.
      std::memcpy(at + size, end.bytes, 2);
      f.count += size + end.size;
      return;
    }
  }
  write_line_in_full(number, text, where);
}

void close_file(FileNumber number, Place where) {
  detail::CallPlace place(where);
  if (detail::binary_file_open(number)) return detail::close_binary_file(number);
  if (number < 1 || number > highest_number || !open_files[static_cast<std::size_t>(number)].open) return;
  close_number(number);
}

void set_line_ends(FileNumber number, LineEnds ends, Place where) {
  detail::CallPlace place(where);
  if (number < 1 || number > highest_number || !open_files[static_cast<std::size_t>(number)].open) {
    detail::fail(Code::bad_file_name_or_number);
  }
  OpenFile& f = open_files[static_cast<std::size_t>(number)];
  if (f.output && ends == LineEnds::first_found) detail::fail(Code::bad_file_mode);
  f.ends = ends;
  f.read_end = cr_lf;
  f.own_end = ends == LineEnds::line_feed ? lone_line_feed : cr_lf;
  f.write_end = &f.own_end;
  detail::set_quick(f);
}

void end_lines_as_read(FileNumber output, FileNumber input, Place where) {
  detail::CallPlace place(where);
  OpenFile& out = output_file(output);
  out.write_end = &detail::input_record(input, Code::bad_file_mode).read_end;
}

void close_all(Place where) {
  detail::CallPlace place(where);
  for (int n = 1; n <= highest_number; ++n) {
    if (open_files[static_cast<std::size_t>(n)].open) close_number(static_cast<FileNumber>(n));
  }
  detail::close_binary_files();
}

namespace detail {

void files_start() {
  release_all_files();
  buffer_size = buffer_size_from_environment();
  dn::init_drives();
}

void release_all_files() noexcept {
  for (OpenFile& f : open_files) {
    if (f.open) release(f);
  }
  release_binary_files();
}

dn::FullName checked_open_name(const Text& name, int number, Code& deferred) {
  if (number < 0 || number > highest_number) fail(Code::bad_file_name_or_number);
  if (name.empty()) fail(Code::bad_file_name_or_number);
  dn::FullName full = expand_or_fail(name, deferred);
  if (full.wildcard) fail(Code::bad_file_name);
  if (number == 0) fail(Code::bad_file_name_or_number);
  if (open_files[static_cast<std::size_t>(number)].open || binary_file_open(number)) fail(Code::file_already_open);
  return full;
}

int open_input_descriptor(const dn::FullName& full) {
  if (full.last.empty()) fail_for_directory_name(full);
  dn::Entry entry;
  dn::HostPlace host_place;
  if (const Code code = dn::find_entry(full, entry, host_place); code != Code::none) fail(code);
  if (entry.directory) fail(Code::path_file_access_error);
  int fd = -1;
  if (const Code code = dn::open_for_input(host_place, fd); code != Code::none) fail(code);
  check_openable_input(fd);
  return fd;
}

int open_output_descriptor(const dn::FullName& full, dn::Writing writing) {
  if (full.last.empty()) fail_for_directory_name(full);
  int fd = -1;
  if (const Code code = dn::open_for_output(full, writing, fd); code != Code::none) fail(code);
  return fd;
}

void record_appended_output(int number, int fd, const dn::FullName& full) {
  make_record(static_cast<FileNumber>(number), fd, Mode::output, full);
  open_files[static_cast<std::size_t>(number)].truncation_pending = false;
}

bool text_file_length(int number, std::int64_t& length) {
  if (number < 1 || number > highest_number || !open_files[static_cast<std::size_t>(number)].open) return false;
  const OpenFile& f = open_files[static_cast<std::size_t>(number)];
  struct stat st {};
  const std::int64_t on_disk = ::fstat(f.fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
  // An output's old contents go at its first write; what waits in its
  // buffer is its own.
  length = f.output ? (f.truncation_pending ? 0 : on_disk) + static_cast<std::int64_t>(f.count) : on_disk;
  return true;
}

dn::FullName expand_or_fail(const Text& name, Code& deferred) {
  dn::FullName full;
  // A host name typed reaches its file too; creating one under it is
  // refused where files are created.
  const Code code = dn::expand_file_name(name.view(), full);
  if (code != Code::none && code != Code::path_not_found) fail(code);
  deferred = code;
  return full;
}

bool open_elsewhere(const std::string& full_name, const struct stat* st, Holders holders, int except) {
  for (int n = 1; n <= highest_number; ++n) {
    const OpenFile& f = open_files[static_cast<std::size_t>(n)];
    if (!f.open || n == except || (holders == Holders::outputs_only && !f.output)) continue;
    if (same_file_as(f, full_name, st)) return true;
  }
  return binary_file_holds(full_name, st, holders, except);
}

}  // namespace detail
}  // namespace textrt