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
#include <utility>

#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/system/errno_codes.h"
#include "textrt/internal/binary_files.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"
#include "textrt/internal/open_files.h"

namespace textrt {
namespace {

namespace dn = dosnames;
using detail::cr_lf;
using detail::Holders;
using detail::LineEnd;
using detail::lone_line_feed;
using detail::open_files;
using detail::or_fail;
using detail::OpenFile;

// Each open file has one buffer of this many bytes: reading refills it that
// much at a time, writing reaches the disk only when it is full or the file
// is closed. TEXTRT_FILE_BUFFER sets another size for a run.
constexpr std::size_t default_buffer_size = 256 * 1024;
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

// Whether a number names a text file open now.
bool text_file_open(int number) {
  return number >= 1 && number <= highest_number && open_files[static_cast<std::size_t>(number)].open;
}

bool same_file_as(const OpenFile& f, const std::string& full_name, const struct stat* st) {
  if (f.full_name == full_name) return true;
  return st != nullptr && f.device == st->st_dev && f.inode == st->st_ino;
}

// ---------------------------------------------------------------------------
// Opening

// A file opened for input may be open for input under other numbers too; one
// opened for output may not be open at all.
void make_record(FileNumber number, dn::OpenedFile opened, Mode mode) {
  const struct stat& st = opened.status;
  const bool output = mode == Mode::output;
  const std::string full_name = opened.name.text();
  if (detail::open_elsewhere(full_name, &st, output ? Holders::any_open_file : Holders::outputs_only)) {
    detail::fail(Code::file_already_open);
  }
  SharedBytes* buffer = detail::new_shared_bytes(buffer_size);
  if (buffer == nullptr) detail::fail(Code::out_of_memory);
  OpenFile& f = open_files[static_cast<std::size_t>(number)];
  f = OpenFile{};
  f.buffer = buffer;
  f.open = true;
  f.output = output;
  f.regular = S_ISREG(st.st_mode);
  f.fd = opened.fd.release();
  f.data = buffer->bytes();
  f.capacity = buffer_size;
  f.truncation_pending = output;
  f.write_end = &f.own_end;
  f.full_name = full_name;
  f.device = st.st_dev;
  f.inode = st.st_ino;
  detail::set_quick(f);
}

// A number a binary or record file holds is in the wrong mode for a text
// operation.
[[noreturn]] void fail_for_number(FileNumber number) {
  detail::fail(detail::binary_file_open(number) ? Code::bad_file_mode : Code::bad_file_name_or_number);
}

}  // namespace

OpenFile& detail::input_record(FileNumber number, Code code_for_output) {
  if (!text_file_open(number)) fail_for_number(number);
  OpenFile& f = open_files[static_cast<std::size_t>(number)];
  if (f.output) fail(code_for_output);
  return f;
}

OpenFile& detail::output_record(FileNumber number) {
  if (!text_file_open(number)) fail_for_number(number);
  OpenFile& f = open_files[static_cast<std::size_t>(number)];
  if (!f.output) fail(Code::bad_file_mode);
  return f;
}

void detail::release_file(OpenFile& f) noexcept {
  if (f.fd >= 0) ::close(f.fd);
  drop_waiting(f);
  let_go(f.buffer);
  f = OpenFile{};
}

namespace {

void close_number(FileNumber number) {
  OpenFile& f = open_files[static_cast<std::size_t>(number)];
  if (f.output) detail::write_all_waiting(f);
  const int fd = f.fd;
  f.fd = -1;
  detail::release_file(f);
  if (::close(fd) != 0 && errno != EINTR) detail::fail_for_errno(system::write_file_errors, errno);
}

}  // namespace

// ---------------------------------------------------------------------------
// The operations

void open_input(const Text& name, FileNumber number, Place where) {
  detail::CallPlace place(where);
  make_record(number, detail::open_by_name(name, number, dn::for_input, Holders::outputs_only), Mode::input);
}

void open_output(const Text& name, FileNumber number, Place where) {
  detail::CallPlace place(where);
  // The old contents go at the first write that reaches the disk; a hidden
  // file, a link, a file of several links and a device are never written.
  make_record(number, detail::open_by_name(name, number, dn::for_output(dn::Writing::keep), Holders::any_open_file),
              Mode::output);
}

void close_file(FileNumber number, Place where) {
  detail::CallPlace place(where);
  if (detail::binary_file_open(number)) return detail::close_binary_file(number);
  if (!text_file_open(number)) return;
  close_number(number);
}

void set_line_ends(FileNumber number, LineEnds ends, Place where) {
  detail::CallPlace place(where);
  if (!text_file_open(number)) detail::fail(Code::bad_file_name_or_number);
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
  OpenFile& out = detail::output_record(output);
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
    if (f.open) release_file(f);
  }
  release_binary_files();
}

dn::OpenedFile open_by_name(const Text& name, int number, dn::Opening opening, Holders holders) {
  if (number < 0 || number > highest_number) fail(Code::bad_file_name_or_number);
  if (name.empty()) fail(Code::bad_file_name_or_number);
  return or_fail(dn::open_file(name.view(), opening, [number, holders](const dn::FullName& full, Code above_root) {
    if (number == 0) return Code::bad_file_name_or_number;
    if (open_files[static_cast<std::size_t>(number)].open || binary_file_open(number)) return Code::file_already_open;
    // A name above the root names no file, open or not.
    if (above_root != Code::none) return above_root;
    if (open_elsewhere(full.text(), nullptr, holders, number)) return Code::file_already_open;
    return Code::none;
  }));
}

void record_appended_output(int number, dn::OpenedFile opened) {
  make_record(static_cast<FileNumber>(number), std::move(opened), Mode::output);
  open_files[static_cast<std::size_t>(number)].truncation_pending = false;
}

bool text_file_length(int number, std::int64_t& length) {
  if (!text_file_open(number)) return false;
  const OpenFile& f = open_files[static_cast<std::size_t>(number)];
  struct stat st {};
  const std::int64_t on_disk = ::fstat(f.fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
  // An output's old contents go at its first write; what waits in its
  // buffer is its own.
  length = f.output ? (f.truncation_pending ? 0 : on_disk) + static_cast<std::int64_t>(f.waiting) : on_disk;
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