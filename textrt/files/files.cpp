#include "textrt/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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
#include "textrt/internal/line_marks.h"
#include "textrt/run.h"

namespace textrt {
namespace {

namespace dn = dosnames;
using detail::carriage_return;
using detail::end_of_data;
using detail::Holders;
using detail::line_feed;
using detail::mark_room;
using detail::mark_slice;
using detail::special_bytes;

// Each open file has one buffer of this many bytes: reading refills it that
// much at a time, writing reaches the disk only when it is full or the file
// is closed. TEXTRT_FILE_BUFFER sets another size for a run.
constexpr std::size_t default_buffer_size = 64 * 1024;
constexpr std::size_t largest_buffer_size = std::size_t{64} << 20;

constexpr int highest_number = 255;
constexpr std::size_t longest_line = 32766;


// Whether a file is opened for reading or for writing.
enum class Mode { input, output };

// A line end write_line puts after a line: up to two bytes.
struct LineEnd {
  char bytes[2];
  unsigned char size;
};
constexpr LineEnd cr_lf{{'\r', '\n'}, 2};
constexpr LineEnd lone_line_feed{{'\n', 0}, 1};
constexpr LineEnd no_end{{0, 0}, 0};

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
  LineEnds ends = LineEnds::dos;    // how lines end (first_found: not yet looked at)
  // Input: the end an output that copies its line ends puts after the line
  // read last: CR LF by the dos rules; by line feeds, LF after a line that
  // ended with one, nothing after a piece or a last line without an end.
  LineEnd read_end = cr_lf;
  // Output: the end it puts after each line, its own_end or the read_end of
  // the input it copies line ends from (looked up there at each line).
  LineEnd own_end = cr_lf;
  const LineEnd* write_end = nullptr;
  // Input read by the dos rules: the marks, the places in the buffer of the
  // bytes a line ends at or needs a look at (NUL, LF, CR, Ctrl-Z), found for
  // one slice of the buffer at a time; marks[next] is the first not yet
  // passed, and the buffer is looked at up to indexed.
  std::vector<std::uint32_t> marks;
  std::size_t marks_next = 0;
  std::size_t marks_count = 0;
  std::size_t indexed = 0;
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
  OpenFile& f = files[static_cast<std::size_t>(number)];
  f = OpenFile{};
  f.open = true;
  f.output = output;
  f.regular = S_ISREG(st.st_mode);
  f.fd = fd;
  f.buffer.resize(buffer_size);
  f.truncation_pending = output;
  f.write_end = &f.own_end;
  f.full_name = full.text();
  f.device = st.st_dev;
  f.inode = st.st_ino;
}

// ---------------------------------------------------------------------------
// Reading

// Refills the buffer; false at the physical end of the file.
bool refill(OpenFile& f) {
  f.position = 0;
  f.count = 0;
  f.marks_next = f.marks_count = f.indexed = 0;
  for (;;) {
    const ssize_t n = ::read(f.fd, f.buffer.data(), f.buffer.size());
    if (n >= 0) {
      f.count = static_cast<std::size_t>(n);
      return n > 0;
    }
    if (errno != EINTR) detail::fail_for_errno(system::read_file_errors, errno);
  }
}

// The record of a number open in the mode given, or null.
OpenFile* open_file(FileNumber number, Mode mode) {
  if (number < 1 || number > highest_number) return nullptr;
  OpenFile& f = files[static_cast<std::size_t>(number)];
  return f.open && f.output == (mode == Mode::output) ? &f : nullptr;
}

// True when the next byte is in the buffer and is no Ctrl-Z: the data goes
// on, without a look at the disk.
bool next_byte_buffered(const OpenFile& f) {
  if (f.end_reached || f.position >= f.count) return false;
  if (f.ends == LineEnds::dos) return f.buffer[f.position] != end_of_data;
  return f.ends == LineEnds::line_feed;
}

// True when no byte is left: the end was met before, the buffer is spent and
// the file has no more, or (by the dos rules) the next byte is a Ctrl-Z,
// which stays unread.
bool at_end_of_data(OpenFile& f) {
  if (f.end_reached) return true;
  if (f.position == f.count && !refill(f)) f.end_reached = true;
  else if (f.ends != LineEnds::line_feed && f.buffer[f.position] == end_of_data) f.end_reached = true;
  return f.end_reached;
}

// Where the first line end in [p, end) is a line feed alone: 1; a carriage
// return, or a Ctrl-Z that ends the data before any line end: 0; none: -1.
int first_end_is_line_feed(const unsigned char* p, const unsigned char* end) {
  for (; p < end; ++p) {
    if (*p == line_feed) return 1;
    if (*p == carriage_return || *p == end_of_data) return 0;
  }
  return -1;
}

// LineEnds::first_found decided by a look at the rest of the file: the
// bytes in the buffer, then those after it, read as far as the first line
// end and the file set back to where it was. A text without any line end
// keeps the dos rules. The look reads as reading does, a buffer at a time
// with a look at the break request before each, so that a break ends a look
// through a file of megabytes without a line end.
void decide_line_ends(OpenFile& f) {
  if (f.ends != LineEnds::first_found) return;
  int found = f.end_reached ? 0 : first_end_is_line_feed(f.buffer.data() + f.position, f.buffer.data() + f.count);
  if (found < 0) {
    const off_t back = ::lseek(f.fd, 0, SEEK_CUR);
    std::vector<unsigned char> look(back < 0 ? 0 : f.buffer.size() < 4096 ? 4096 : f.buffer.size());
    while (found < 0 && !look.empty()) {
      statement_check();
      const ssize_t n = ::read(f.fd, look.data(), look.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) detail::fail_for_errno(system::read_file_errors, errno);
      if (n == 0) break;
      found = first_end_is_line_feed(look.data(), look.data() + n);
    }
    if (back >= 0 && ::lseek(f.fd, back, SEEK_SET) != back) detail::fail_for_errno(system::read_file_errors, errno);
  }
  f.ends = found > 0 ? LineEnds::line_feed : LineEnds::dos;
}

// The first byte from p on (before end) that needs a look of its own, or end.
// Where the processor has SSE2, sixty-four bytes at a time: every such byte
// is below 27, so one comparison per sixteen bytes finds the first byte below
// 27, and only that byte is looked at for whether it is one (a tab is not).
const unsigned char* next_special(const unsigned char* p, const unsigned char* end) {
#ifdef __SSE2__
  static_assert(end_of_data > carriage_return && end_of_data > line_feed);
  const __m128i highest_special = _mm_set1_epi8(static_cast<char>(end_of_data));
  // One bit for each of the sixteen bytes at p that is below 27.
  auto below_27 = [&](const unsigned char* at) -> std::uint64_t {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, highest_special), v)));
  };
  while (end - p >= 64) {
    const std::uint64_t bits = below_27(p) | below_27(p + 16) << 16 | below_27(p + 32) << 32 | below_27(p + 48) << 48;
    if (bits == 0) {
      p += 64;
      continue;
    }
    p += __builtin_ctzll(bits);
    if (special_bytes[*p]) return p;
    ++p;
  }
  while (end - p >= 16) {
    const std::uint64_t bits = below_27(p);
    if (bits == 0) {
      p += 16;
      continue;
    }
    p += __builtin_ctzll(bits);
    if (special_bytes[*p]) return p;
    ++p;
  }
#endif
  while (p < end && !special_bytes[*p]) ++p;
  return p;
}

// Looks for the marks of the next slice of the buffer.
[[gnu::noinline]] void mark_slice_of(OpenFile& f) {
  if (f.marks.empty()) f.marks.resize(mark_room);
  const std::size_t to = f.count - f.indexed > mark_slice ? f.indexed + mark_slice : f.count;
  f.marks_count = detail::find_marks(f.buffer.data(), f.indexed, to, f.marks.data());
  f.marks_next = 0;
  f.indexed = to;
}

// The first mark at or after the position, or null when the rest of the
// buffer holds none. Marks passed by the full way of reading are skipped.
[[gnu::always_inline]] inline const std::uint32_t* next_mark(OpenFile& f) {
  for (;;) {
    while (f.marks_next < f.marks_count) {
      if (f.marks[f.marks_next] >= f.position) return &f.marks[f.marks_next];
      ++f.marks_next;
    }
    if (f.indexed >= f.count) return nullptr;
    mark_slice_of(f);
  }
}

void add_to_line(std::string& line, const unsigned char* bytes, std::size_t n) {
  if (line.size() + n > longest_line) detail::fail(Code::illegal_function_call);
  line.append(reinterpret_cast<const char*>(bytes), n);
}

// Collects one line into line (see read_line). NUL bytes never count toward
// the longest line, so a line of them can go on as long as the file does:
// each new buffer of it looks at the break request first, and a break ends
// the run there as at the next statement.
void collect_line(OpenFile& f, std::string& line) {
  bool after_line_feed = false;  // the byte taken last was a line feed kept in the line
  for (;;) {
    if (f.position == f.count) {
      statement_check();
      if (!refill(f)) {
        f.end_reached = true;
        return;
      }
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

// Collects one line of a file read with LineEnds::line_feed into line: up to
// a line feed, which is taken, or the physical end, or 32766 bytes (a line
// feed right after them still ends the line). Every other byte is in it.
void collect_line_feed_line(OpenFile& f, std::string& line) {
  for (;;) {
    if (f.position == f.count) {
      statement_check();
      if (!refill(f)) {
        f.end_reached = true;
        f.read_end = no_end;
        return;
      }
    }
    const unsigned char* start = f.buffer.data() + f.position;
    std::size_t n = f.count - f.position;
    if (n > longest_line - line.size()) n = longest_line - line.size();
    const void* found = std::memchr(start, line_feed, n);
    if (found != nullptr) n = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - start);
    line.append(reinterpret_cast<const char*>(start), n);
    f.position += n;
    if (found != nullptr) {
      ++f.position;
      f.read_end = lone_line_feed;
      return;
    }
    if (line.size() == longest_line) {
      if (f.position == f.count && !refill(f)) {
        f.end_reached = true;
        f.read_end = no_end;
      } else if (f.buffer[f.position] == line_feed) {
        ++f.position;
        f.read_end = lone_line_feed;
      } else {
        f.read_end = no_end;
      }
      return;
    }
  }
}

// A number a binary or record file holds is in the wrong mode for a text
// operation.
[[noreturn]] void fail_for_number(FileNumber number) {
  detail::fail(detail::binary_file_open(number) ? Code::bad_file_mode : Code::bad_file_name_or_number);
}

OpenFile& input_file(FileNumber number, Code code_for_output) {
  if (number < 1 || number > highest_number || !files[static_cast<std::size_t>(number)].open) fail_for_number(number);
  OpenFile& f = files[static_cast<std::size_t>(number)];
  if (f.output) detail::fail(code_for_output);
  return f;
}

// read_line's full way: the checks in their order, then the line collected
// across buffers.
[[gnu::noinline]] Text read_line_in_full(FileNumber number, Place where) {
  detail::CallPlace place(where);
  OpenFile& f = input_file(number, Code::input_past_end_of_file);
  decide_line_ends(f);
  if (at_end_of_data(f)) detail::fail(Code::input_past_end_of_file);
  // The buffer keeps its room from line to line.
  static std::string line;
  line.clear();
  if (f.ends == LineEnds::line_feed) collect_line_feed_line(f, line);
  else collect_line(f, line);
  return Text(line);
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
    const ssize_t n = ::write(f.fd, f.buffer.data() + done, f.count - done);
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
  if (number < 1 || number > highest_number || !files[static_cast<std::size_t>(number)].open) fail_for_number(number);
  OpenFile& f = files[static_cast<std::size_t>(number)];
  if (!f.output) detail::fail(Code::bad_file_mode);
  return f;
}

// at_end's full way: the checks in their order, and a look at the disk.
[[gnu::noinline]] Int16 at_end_in_full(FileNumber number, Place where) {
  detail::CallPlace place(where);
  OpenFile& f = input_file(number, Code::bad_file_mode);
  decide_line_ends(f);
  return at_end_of_data(f) ? -1 : 0;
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
  OpenFile& f = files[static_cast<std::size_t>(number)];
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

// Each of read_line, at_end and write_line first tries the common case,
// which needs neither the disk nor the call's place: a number open in the
// right mode, and the line or the next byte already in the buffer (for
// write_line, room for the line in it). Everything else takes the full way.

// The line of n bytes from start, made straight in the caller's text (one
// return of one named text, and every return of read_line a text made
// there): a text copied out of a text just made waits for the bytes just
// stored. Then f's position moves past the line and its end, to next, and
// its marks past the marks_passed it took. Only making the text can fail,
// and then nothing is taken.
[[gnu::always_inline]] inline Text take_line(OpenFile& f, const unsigned char* start, std::size_t n,
                                             std::size_t next, std::size_t marks_passed, Place where) {
  Text line(reinterpret_cast<const char*>(start), n, where);
  f.position = next;
  f.marks_next += marks_passed;
  return line;
}

Text read_line(FileNumber number, Place where) {
  // Most lines lie whole in the buffer, end with a carriage return and hold
  // nothing else that needs a look: they are taken from the buffer at once.
  // Only making the text can fail here, and it names the caller's place.
  if (OpenFile* f = open_file(number, Mode::input); f != nullptr && next_byte_buffered(*f)) {
    const unsigned char* start = f->buffer.data() + f->position;
    const unsigned char* end = f->buffer.data() + f->count;
    if (f->ends == LineEnds::dos) {
      // The first mark is where the line ends when it is a carriage return.
      if (const std::uint32_t* mark = next_mark(*f)) {
        const unsigned char* p = f->buffer.data() + *mark;
        if (end - p >= 2 && *p == carriage_return && static_cast<std::size_t>(p - start) <= longest_line) {
          const bool pair = p[1] == line_feed;
          // The line feed of the pair is the next mark, when that slice has been
          // looked at; a mark passed is skipped by the next look anyway.
          return take_line(*f, start, static_cast<std::size_t>(p - start), *mark + (pair ? 2 : 1),
                           1 + (pair && f->marks_next + 1 < f->marks_count), where);
        }
      }
    } else if (const void* found = std::memchr(start, line_feed, static_cast<std::size_t>(end - start))) {
      // Read with line feeds as line ends: the line up to the next one.
      const auto* p = static_cast<const unsigned char*>(found);
      if (static_cast<std::size_t>(p - start) <= longest_line) {
        f->read_end = lone_line_feed;
        return take_line(*f, start, static_cast<std::size_t>(p - start),
                         static_cast<std::size_t>(p - f->buffer.data()) + 1, 0, where);
      }
    }
  }
  return read_line_in_full(number, where);
}

Int16 at_end(FileNumber number, Place where) {
  if (const OpenFile* f = open_file(number, Mode::input); f != nullptr && next_byte_buffered(*f)) return 0;
  return at_end_in_full(number, where);
}

void write_line(FileNumber number, const Text& text, Place where) {
  const std::size_t size = text.size();
  // A line and its end that leave the buffer short of full go in at once.
  if (OpenFile* f = open_file(number, Mode::output); f != nullptr && f->buffer.size() - f->count > size + 2) {
    unsigned char* at = f->buffer.data() + f->count;
    const LineEnd& end = *f->write_end;
    std::memcpy(at, text.data(), size);
    // Both bytes whatever the end's size: the room is there, and a byte past
    // the end is written over by what comes next.
    std::memcpy(at + size, end.bytes, 2);
    f->count += size + end.size;
    return;
  }
  write_line_in_full(number, text, where);
}

void close_file(FileNumber number, Place where) {
  detail::CallPlace place(where);
  if (detail::binary_file_open(number)) return detail::close_binary_file(number);
  if (number < 1 || number > highest_number || !files[static_cast<std::size_t>(number)].open) return;
  close_number(number);
}

void set_line_ends(FileNumber number, LineEnds ends, Place where) {
  detail::CallPlace place(where);
  if (number < 1 || number > highest_number || !files[static_cast<std::size_t>(number)].open) {
    detail::fail(Code::bad_file_name_or_number);
  }
  OpenFile& f = files[static_cast<std::size_t>(number)];
  if (f.output && ends == LineEnds::first_found) detail::fail(Code::bad_file_mode);
  f.ends = ends;
  f.read_end = cr_lf;
  f.own_end = ends == LineEnds::line_feed ? lone_line_feed : cr_lf;
  f.write_end = &f.own_end;
}

void end_lines_as_read(FileNumber output, FileNumber input, Place where) {
  detail::CallPlace place(where);
  OpenFile& out = output_file(output);
  out.write_end = &input_file(input, Code::bad_file_mode).read_end;
}

void close_all(Place where) {
  detail::CallPlace place(where);
  for (int n = 1; n <= highest_number; ++n) {
    if (files[static_cast<std::size_t>(n)].open) close_number(static_cast<FileNumber>(n));
  }
  detail::close_binary_files();
}

namespace detail {

void files_start() {
  release_all_files();
  buffer_size = buffer_size_from_environment();
  dn::init_drives();
  if (std::getenv("COMSPEC") == nullptr) ::setenv("COMSPEC", "Z:\\COMMAND", 1);
}

void release_all_files() noexcept {
  for (OpenFile& f : files) {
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
  if (files[static_cast<std::size_t>(number)].open || binary_file_open(number)) fail(Code::file_already_open);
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
  files[static_cast<std::size_t>(number)].truncation_pending = false;
}

bool text_file_length(int number, std::int64_t& length) {
  if (number < 1 || number > highest_number || !files[static_cast<std::size_t>(number)].open) return false;
  const OpenFile& f = files[static_cast<std::size_t>(number)];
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
    const OpenFile& f = files[static_cast<std::size_t>(n)];
    if (!f.open || n == except || (holders == Holders::outputs_only && !f.output)) continue;
    if (same_file_as(f, full_name, st)) return true;
  }
  return binary_file_holds(full_name, st, holders, except);
}

}  // namespace detail
}  // namespace textrt