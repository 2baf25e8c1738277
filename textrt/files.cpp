#include "textrt/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "textrt/failures.h"
#include "textrt/host/dos_names.h"
#include "textrt/host/pty.h"
#include "textrt/screen.h"

namespace textrt {
namespace {

namespace dn = dosnames;

// Each open file has one buffer of this many bytes: reading refills it that
// much at a time, writing reaches the disk only when it is full or the file
// is closed. TEXTRT_FILE_BUFFER sets another size for a run.
constexpr std::size_t default_buffer_size = 64 * 1024;
constexpr std::size_t largest_buffer_size = std::size_t{64} << 20;

constexpr int highest_number = 255;
constexpr std::size_t longest_line = 32766;
constexpr std::size_t longest_command = 124;

constexpr unsigned char carriage_return = 13;
constexpr unsigned char line_feed = 10;
constexpr unsigned char end_of_data = 26;  // Ctrl-Z

constexpr FailureCode illegal_function_call = 5;
constexpr FailureCode out_of_memory = 7;
constexpr FailureCode bad_file_name_or_number = 52;
constexpr FailureCode file_not_found = 53;
constexpr FailureCode bad_file_mode = 54;
constexpr FailureCode file_already_open = 55;
constexpr FailureCode file_already_exists = 58;
constexpr FailureCode disk_full = 61;
constexpr FailureCode input_past_end = 62;
constexpr FailureCode bad_file_name = 64;
constexpr FailureCode too_many_files = 67;
constexpr FailureCode permission_denied = 70;
constexpr FailureCode rename_across_disks = 74;
constexpr FailureCode access_error = 75;
constexpr FailureCode path_not_found = 76;

struct OpenFile {
  bool open = false;
  bool output = false;
  bool regular = false;             // a regular file (else a character device)
  int fd = -1;
  std::vector<unsigned char> buffer;
  std::size_t count = 0;            // input: valid bytes; output: fill count
  std::size_t position = 0;         // input: next byte to read
  bool end_reached = false;         // input: physical end or Ctrl-Z met
  bool truncation_pending = false;  // output: old contents not yet discarded
  std::string full_name;
  dev_t device = 0;
  ino_t inode = 0;
};

std::array<OpenFile, highest_number + 1> files;
std::size_t buffer_size = default_buffer_size;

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
  f = OpenFile{};
}

// ---------------------------------------------------------------------------
// Names

// Expands a name for an operation that fails on 64 and 68 at once. A path
// above the root (76) is handed back in deferred for the step that looks the
// directory up.
dn::FullName expand_or_fail(const Text& name, int& deferred) {
  dn::FullName full;
  const int code = dn::expand_name(name.view(), full);
  if (code != 0 && code != path_not_found) detail::fail(static_cast<FailureCode>(code));
  deferred = code;
  return full;
}

bool same_file_as(const OpenFile& f, const std::string& full_name, const struct stat* st) {
  if (f.full_name == full_name) return true;
  return st != nullptr && f.device == st->st_dev && f.inode == st->st_ino;
}

// Whether the file is open under some number other than except, for output
// only when outputs_only is set. st, when given, also finds the file under
// another name of it.
bool open_elsewhere(const std::string& full_name, const struct stat* st, bool outputs_only, int except = -1) {
  for (int n = 1; n <= highest_number; ++n) {
    const OpenFile& f = files[static_cast<std::size_t>(n)];
    if (!f.open || n == except || (outputs_only && !f.output)) continue;
    if (same_file_as(f, full_name, st)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Opening

// The checks open_input and open_output share, in their order.
dn::FullName checked_open_name(const Text& name, FileNumber number, int& deferred) {
  if (number < 0 || number > highest_number) detail::fail(bad_file_name_or_number);
  if (name.empty()) detail::fail(bad_file_name_or_number);
  dn::FullName full = expand_or_fail(name, deferred);
  if (full.wildcard) detail::fail(bad_file_name);
  if (number == 0) detail::fail(bad_file_name_or_number);
  if (files[static_cast<std::size_t>(number)].open) detail::fail(file_already_open);
  return full;
}

// A name that ends in a separator names a directory: 75, or 76 when that
// directory is missing.
[[noreturn]] void fail_for_directory_name(const dn::FullName& full) {
  std::string dir;
  const int code = dn::host_directory(full, dir);
  detail::fail(static_cast<FailureCode>(code != 0 ? code : access_error));
}

// Only regular files and character devices are opened as files; a
// directory, a fifo, a socket or a dangling link is refused.
void check_openable(const std::string& host_path, bool for_output) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) {
    detail::fail(for_output ? access_error : file_not_found);  // a dangling link
  }
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) detail::fail(access_error);
}

FailureCode open_errno_code(int error) {
  if (error == EMFILE || error == ENFILE) return too_many_files;
  const int code = dn::code_for_errno(error);
  if (code == 57 || code == 70) return static_cast<FailureCode>(code);
  if (code == file_not_found || code == path_not_found) return static_cast<FailureCode>(code);
  return access_error;
}

// Creating a file: no handle or no room in the directory 67, a read-only
// file system 70, any other refusal 75.
FailureCode create_errno_code(int error) {
  switch (error) {
    case EMFILE: case ENFILE: case ENOSPC: case EDQUOT: return too_many_files;
    case EROFS: return permission_denied;
    case ENOENT: case ENOTDIR: return path_not_found;
    case EIO: return 57;
    default: return access_error;
  }
}

void make_record(FileNumber number, int fd, bool output, const dn::FullName& full) {
  struct stat st {};
  ::fstat(fd, &st);
  if (open_elsewhere(full.text(), &st, /*outputs_only=*/!output)) {
    ::close(fd);
    detail::fail(file_already_open);
  }
  OpenFile& f = files[static_cast<std::size_t>(number)];
  f = OpenFile{};
  f.open = true;
  f.output = output;
  f.regular = S_ISREG(st.st_mode);
  f.fd = fd;
  f.buffer.resize(buffer_size);
  f.truncation_pending = output;
  f.full_name = full.text();
  f.device = st.st_dev;
  f.inode = st.st_ino;
}

int open_existing(const std::string& host_path, int flags) {
  const int fd = ::open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) detail::fail(open_errno_code(errno));
  return fd;
}

// ---------------------------------------------------------------------------
// Reading

FailureCode read_errno_code(int error) {
  const int code = dn::code_for_errno(error);
  return static_cast<FailureCode>(code == 53 || code == 76 || code == 58 || code == 74 ? 57 : code);
}

// Refills the buffer; false at the physical end of the file.
bool refill(OpenFile& f) {
  f.position = 0;
  f.count = 0;
  for (;;) {
    const ssize_t n = ::read(f.fd, f.buffer.data(), f.buffer.size());
    if (n >= 0) {
      f.count = static_cast<std::size_t>(n);
      return n > 0;
    }
    if (errno != EINTR) detail::fail(read_errno_code(errno));
  }
}

// True when no byte is left: the end was met before, the buffer is spent and
// the file has no more, or the next byte is a Ctrl-Z (which stays unread).
bool at_end_of_data(OpenFile& f) {
  if (f.end_reached) return true;
  if (f.position == f.count && !refill(f)) f.end_reached = true;
  else if (f.buffer[f.position] == end_of_data) f.end_reached = true;
  return f.end_reached;
}

// Bytes that need a look of their own while a line is collected.
constexpr std::array<bool, 256> special_bytes = [] {
  std::array<bool, 256> table{};
  table[0] = table[line_feed] = table[carriage_return] = table[end_of_data] = true;
  return table;
}();

// The first byte from p on (before end) that needs a look of its own, or end.
// Sixteen bytes at a time where the processor has SSE2.
const unsigned char* next_special(const unsigned char* p, const unsigned char* end) {
#ifdef __SSE2__
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
  const __m128i ctrl_z = _mm_set1_epi8(static_cast<char>(end_of_data));
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, lf)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, ctrl_z)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !special_bytes[*p]) ++p;
  return p;
}

void add_to_line(std::string& line, const unsigned char* bytes, std::size_t n) {
  if (line.size() + n > longest_line) detail::fail(illegal_function_call);
  line.append(reinterpret_cast<const char*>(bytes), n);
}

// Collects one line into line (see read_line).
void collect_line(OpenFile& f, std::string& line) {
  bool after_line_feed = false;  // the byte taken last was a line feed kept in the line
  for (;;) {
    if (f.position == f.count && !refill(f)) {
      f.end_reached = true;
      return;
    }
    const unsigned char* start = f.buffer.data() + f.position;
    const unsigned char* end = f.buffer.data() + f.count;
    const unsigned char* p = next_special(start, end);
    if (p > start) {
      add_to_line(line, start, static_cast<std::size_t>(p - start));
      f.position += static_cast<std::size_t>(p - start);
      after_line_feed = false;
    }
    if (p == end) continue;
    const unsigned char c = *p;
    if (c == end_of_data) {
      f.end_reached = true;
      return;
    }
    ++f.position;
    if (c == 0) {
      after_line_feed = false;
    } else if (c == line_feed) {
      add_to_line(line, &c, 1);
      after_line_feed = true;
    } else if (after_line_feed) {  // a carriage return right after a kept line feed
      add_to_line(line, &c, 1);
      after_line_feed = false;
    } else {  // a carriage return ends the line; a line feed after it goes too
      if (f.position == f.count && !refill(f)) f.end_reached = true;
      else if (f.buffer[f.position] == line_feed) ++f.position;
      return;
    }
  }
}

OpenFile& input_file(FileNumber number, FailureCode code_for_output) {
  if (number < 1 || number > highest_number || !files[static_cast<std::size_t>(number)].open) {
    detail::fail(bad_file_name_or_number);
  }
  OpenFile& f = files[static_cast<std::size_t>(number)];
  if (f.output) detail::fail(code_for_output);
  return f;
}

// ---------------------------------------------------------------------------
// Writing

[[noreturn]] void close_for_disk_full(OpenFile& f) {
  release(f);
  detail::fail(disk_full);
}

FailureCode write_errno_code(int error) {
  const int code = dn::code_for_errno(error);
  if (code == 70 || code == 57 || code == 61) return static_cast<FailureCode>(code);
  return access_error;
}

// Writes the buffer to the disk, first carrying out a pending truncation.
// The disk taking fewer bytes than given closes the file with 61.
void flush(OpenFile& f) {
  if (f.truncation_pending) {
    if (f.regular && ::ftruncate(f.fd, 0) != 0) detail::fail(write_errno_code(errno));
    f.truncation_pending = false;
  }
  std::size_t done = 0;
  while (done < f.count) {
    const ssize_t n = ::write(f.fd, f.buffer.data() + done, f.count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) close_for_disk_full(f);
    const FailureCode code = write_errno_code(errno);
    // What the disk took is gone from the buffer; the rest stays.
    f.count -= done;
    std::memmove(f.buffer.data(), f.buffer.data() + done, f.count);
    detail::fail(code);
  }
  f.count = 0;
}

void put(OpenFile& f, const char* bytes, std::size_t n) {
  while (n > 0) {
    const std::size_t room = f.buffer.size() - f.count;
    const std::size_t k = n < room ? n : room;
    std::memcpy(f.buffer.data() + f.count, bytes, k);
    f.count += k;
    bytes += k;
    n -= k;
    if (f.count == f.buffer.size()) flush(f);
  }
}

OpenFile& output_file(FileNumber number) {
  if (number < 1 || number > highest_number || !files[static_cast<std::size_t>(number)].open) {
    detail::fail(bad_file_name_or_number);
  }
  OpenFile& f = files[static_cast<std::size_t>(number)];
  if (!f.output) detail::fail(bad_file_mode);
  return f;
}

void close_number(FileNumber number) {
  OpenFile& f = files[static_cast<std::size_t>(number)];
  if (f.output) flush(f);
  const int fd = f.fd;
  f.fd = -1;
  release(f);
  if (::close(fd) != 0 && errno != EINTR) detail::fail(write_errno_code(errno));
}

// ---------------------------------------------------------------------------
// Directory search

// The ordinary files (not hidden, no directory, no device) that match the
// last component of full, in the order of the directory. A missing directory
// gives none.
std::vector<dn::Entry> matching_files(const dn::FullName& full, std::string& dir, int& code) {
  std::vector<dn::Entry> found;
  code = dn::host_directory(full, dir);
  if (code != 0 || full.last.empty()) return found;
  auto wanted = [](const dn::Entry& e) { return e.ordinary && !e.hidden; };
  if (full.wildcard) {
    std::vector<dn::Entry> entries;
    code = dn::list_directory(dir, entries);
    for (dn::Entry& e : entries) {
      if (wanted(e) && dn::matches(e.dos_name, full.last)) found.push_back(std::move(e));
    }
    return found;
  }
  dn::Entry entry;
  std::string path;
  const int lookup = dn::find_entry(full, entry, path);
  if (lookup != 0 && lookup != file_not_found) code = lookup;
  if (lookup == 0 && wanted(entry)) found.push_back(entry);
  return found;
}

std::string full_name_of(const dn::FullName& full, const std::string& dos_name) {
  dn::FullName named = full;
  named.last = dos_name;
  return named.text();
}

std::string join_host(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

FailureCode delete_errno_code(int error) {
  switch (error) {
    case EACCES: case EPERM: return access_error;
    case EROFS: case EBUSY: return permission_denied;
    case EIO: return 57;
    default: return file_not_found;
  }
}

// A rename refused by the host: the new name taken (or any other refusal)
// 58, another file system 74, the old file gone 53, a path 76, else 5.
FailureCode rename_errno_code(int error) {
  switch (error) {
    case EEXIST: case ENOTEMPTY: case EACCES: case EPERM: case EROFS: case EBUSY: case EISDIR:
      return file_already_exists;
    case EXDEV: return rename_across_disks;
    case ENOENT: return file_not_found;
    case ENOTDIR: return path_not_found;
    default: return illegal_function_call;
  }
}

// Moves old_path to new_path without ever replacing a file that is there.
void rename_without_replacing(const std::string& old_path, const std::string& new_path) {
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) return;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) detail::fail(rename_errno_code(error));
  // A file system without the no-replace rename: a new link, then the old
  // name goes; the link itself refuses an existing name.
  if (::link(old_path.c_str(), new_path.c_str()) != 0) detail::fail(rename_errno_code(errno));
  if (::unlink(old_path.c_str()) != 0) {
    const int unlink_error = errno;
    ::unlink(new_path.c_str());
    detail::fail(rename_errno_code(unlink_error));
  }
}

// ---------------------------------------------------------------------------
// Commands

// The first environment entry that begins with exactly "COMSPEC=".
const char* comspec_entry() {
  static constexpr std::string_view key = "COMSPEC=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, key.data(), key.size()) == 0) return *e + key.size();
  }
  return nullptr;
}

// The host file of the interpreter named by the DOS name: a regular file
// that may be executed, else 5.
std::string interpreter_path(const std::string& dos_name) {
  dn::FullName full;
  if (dn::expand_name(dos_name, full) != 0 || full.wildcard || full.last.empty()) {
    detail::fail(illegal_function_call);
  }
  dn::Entry entry;
  std::string host_path;
  if (dn::find_entry(full, entry, host_path) != 0 || !entry.ordinary) detail::fail(illegal_function_call);
  if (::access(host_path.c_str(), X_OK) != 0) detail::fail(illegal_function_call);
  return host_path;
}

// Keyboard watch, cursor and screen around a command on the terminal; put
// back however the command ends.
class CommandOnScreen {
 public:
  CommandOnScreen() {
    detail::keyboard_suspend();
    detail::show_cursor_for_command();
  }
  ~CommandOnScreen() {
    detail::hide_cursor_after_command();
    detail::keyboard_resume();
    detail::cursor_after_command();
  }
  CommandOnScreen(const CommandOnScreen&) = delete;
  CommandOnScreen& operator=(const CommandOnScreen&) = delete;
};

host::StartResult start_interpreter(const std::vector<std::string>& argv) {
  if (!detail::screen_on_terminal()) return host::run_child(argv);
  CommandOnScreen screen;
  return host::run_child_on_pty(argv, 25, 80, detail::terminal_input_fd(),
                                [](std::string_view bytes) { detail::console_write(bytes); });
}

}  // namespace

// ---------------------------------------------------------------------------

void open_input(const Text& name, FileNumber number, Place where) {
  detail::CallPlace place(where);
  int deferred = 0;
  const dn::FullName full = checked_open_name(name, number, deferred);
  // A name above the root names no file, open or not.
  if (deferred != 0) detail::fail(static_cast<FailureCode>(deferred));
  if (open_elsewhere(full.text(), nullptr, /*outputs_only=*/true, number)) detail::fail(file_already_open);
  if (full.last.empty()) fail_for_directory_name(full);
  dn::Entry entry;
  std::string host_path;
  if (const int code = dn::find_entry(full, entry, host_path)) detail::fail(static_cast<FailureCode>(code));
  if (entry.directory) detail::fail(access_error);
  check_openable(host_path, false);
  make_record(number, open_existing(host_path, O_RDONLY), false, full);
}

void open_output(const Text& name, FileNumber number, Place where) {
  detail::CallPlace place(where);
  int deferred = 0;
  const dn::FullName full = checked_open_name(name, number, deferred);
  // A name above the root names no file, open or not.
  if (deferred != 0) detail::fail(static_cast<FailureCode>(deferred));
  if (open_elsewhere(full.text(), nullptr, /*outputs_only=*/false, number)) detail::fail(file_already_open);
  if (full.last.empty()) fail_for_directory_name(full);
  dn::Entry entry;
  std::string host_path;
  const int code = dn::find_entry(full, entry, host_path);
  if (code == 0) {
    // The DOS layer refuses a read-only file itself: the host would let its
    // owner write it.
    if (entry.directory || entry.read_only) detail::fail(access_error);
    check_openable(host_path, true);
    make_record(number, open_existing(host_path, O_WRONLY), true, full);
    return;
  }
  if (code != file_not_found) detail::fail(static_cast<FailureCode>(code));
  if (const int path_code = dn::new_file_path(full, host_path)) detail::fail(static_cast<FailureCode>(path_code));
  const int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) detail::fail(create_errno_code(errno));
  make_record(number, fd, true, full);
}

Text read_line(FileNumber number, Place where) {
  detail::CallPlace place(where);
  OpenFile& f = input_file(number, input_past_end);
  if (at_end_of_data(f)) detail::fail(input_past_end);
  // Most lines lie whole in the buffer, end with a carriage return and hold
  // nothing else that needs a look: they are taken from the buffer at once.
  const unsigned char* start = f.buffer.data() + f.position;
  const unsigned char* end = f.buffer.data() + f.count;
  const unsigned char* p = next_special(start, end);
  if (end - p >= 2 && *p == carriage_return && static_cast<std::size_t>(p - start) <= longest_line) {
    Text line(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
    f.position = static_cast<std::size_t>(p - f.buffer.data()) + (p[1] == line_feed ? 2 : 1);
    return line;
  }
  // The buffer keeps its room from line to line.
  static std::string line;
  line.clear();
  collect_line(f, line);
  return Text(line);
}

Int16 at_end(FileNumber number, Place where) {
  detail::CallPlace place(where);
  OpenFile& f = input_file(number, bad_file_mode);
  return at_end_of_data(f) ? -1 : 0;
}

void write_line(FileNumber number, const Text& text, Place where) {
  detail::CallPlace place(where);
  OpenFile& f = output_file(number);
  put(f, text.data(), text.size());
  put(f, "\r\n", 2);
}

void close_file(FileNumber number, Place where) {
  detail::CallPlace place(where);
  if (number < 1 || number > highest_number || !files[static_cast<std::size_t>(number)].open) return;
  close_number(number);
}

void close_all(Place where) {
  detail::CallPlace place(where);
  for (int n = 1; n <= highest_number; ++n) {
    if (files[static_cast<std::size_t>(n)].open) close_number(static_cast<FileNumber>(n));
  }
}

void delete_file(const Text& pattern, Place where) {
  detail::CallPlace place(where);
  int deferred = 0;
  const dn::FullName full = expand_or_fail(pattern, deferred);
  if (deferred != 0) detail::fail(file_not_found);
  std::string dir;
  int code = 0;
  const std::vector<dn::Entry> found = matching_files(full, dir, code);
  if (code != 0 && code != path_not_found) detail::fail(static_cast<FailureCode>(code));
  if (found.empty()) detail::fail(file_not_found);
  for (const dn::Entry& e : found) {
    const std::string host_path = join_host(dir, e.host_name);
    struct stat st {};
    const bool exists = ::stat(host_path.c_str(), &st) == 0;
    if (open_elsewhere(full_name_of(full, e.dos_name), exists ? &st : nullptr, false)) {
      detail::fail(file_already_open);
    }
    if (e.read_only) detail::fail(access_error);
    if (::unlink(host_path.c_str()) != 0) detail::fail(delete_errno_code(errno));
  }
}

void rename_file(const Text& old_name, const Text& new_name, Place where) {
  detail::CallPlace place(where);
  int new_deferred = 0;
  int old_deferred = 0;
  const dn::FullName new_full = expand_or_fail(new_name, new_deferred);
  const dn::FullName old_full = expand_or_fail(old_name, old_deferred);
  if (new_full.wildcard || old_full.wildcard) detail::fail(bad_file_name);
  if (new_full.last.empty() || old_full.last.empty()) detail::fail(bad_file_name);
  // A file open under some number keeps its name: for input as the rule
  // says, and for output too, so that its record keeps naming it.
  if (open_elsewhere(old_full.text(), nullptr, false)) detail::fail(file_already_open);
  if (old_full.drive != new_full.drive) detail::fail(rename_across_disks);
  if (old_deferred != 0) detail::fail(path_not_found);
  dn::Entry old_entry;
  std::string old_path;
  if (const int code = dn::find_entry(old_full, old_entry, old_path)) detail::fail(static_cast<FailureCode>(code));
  // The same file open under another of its names.
  struct stat st {};
  const bool exists = ::stat(old_path.c_str(), &st) == 0;
  if (open_elsewhere(old_full.text(), exists ? &st : nullptr, false)) detail::fail(file_already_open);
  if (new_deferred != 0) detail::fail(path_not_found);
  dn::Entry new_entry;
  std::string new_path;
  const int new_code = dn::find_entry(new_full, new_entry, new_path);
  if (new_code == 0) detail::fail(file_already_exists);
  if (new_code != file_not_found) detail::fail(static_cast<FailureCode>(new_code));
  if (const int code = dn::new_file_path(new_full, new_path)) detail::fail(static_cast<FailureCode>(code));
  rename_without_replacing(old_path, new_path);
}

Text find_first(const Text& pattern, Place where) {
  detail::CallPlace place(where);
  int deferred = 0;
  dn::FullName full = expand_or_fail(pattern, deferred);
  if (deferred != 0) return Text();
  if (full.last.empty()) {
    full.last = "*.*";
    full.wildcard = true;
  }
  std::string dir;
  int code = 0;
  const std::vector<dn::Entry> found = matching_files(full, dir, code);
  return found.empty() ? Text() : Text(found.front().dos_name);
}

void run_command(const Text& command, Place where) {
  detail::CallPlace place(where);
  if (command.size() > longest_command) detail::fail(illegal_function_call);
  // A command line reaches the interpreter as one C string: a NUL byte
  // would silently cut it.
  if (command.view().find('\0') != std::string_view::npos) detail::fail(illegal_function_call);
  const char* comspec = comspec_entry();
  const std::string host_path = interpreter_path(comspec != nullptr ? comspec : "\\COMMAND.COM");
  std::vector<std::string> argv{host_path};
  if (!command.empty()) {
    argv.emplace_back("/C");
    argv.emplace_back(command.view());
  }
  switch (start_interpreter(argv)) {
    case host::StartResult::started: return;
    case host::StartResult::no_memory: detail::fail(out_of_memory);
    case host::StartResult::cannot_start: detail::fail(illegal_function_call);
  }
}

namespace detail {

void files_start() {
  release_all_files();
  buffer_size = buffer_size_from_environment();
  dn::init_drives();
  if (comspec_entry() == nullptr) ::setenv("COMSPEC", "Z:\\COMMAND", 1);
}

void release_all_files() noexcept {
  for (OpenFile& f : files) {
    if (f.open) release(f);
  }
}

}  // namespace detail
}  // namespace textrt
