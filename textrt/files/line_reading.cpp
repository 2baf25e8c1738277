// read_line and at_end: the lines of a file open for input, by its line ends.
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "textrt/files.h"
#include "textrt/system/errno_codes.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/line_marks.h"
#include "textrt/internal/open_files.h"
#include "textrt/internal/text_lending.h"
#include "textrt/run.h"

namespace textrt {
namespace {

using detail::carriage_return;
using detail::end_of_data;
using detail::line_feed;
using detail::longest_line;
using detail::OpenFile;
using detail::Quick;

// Refills the buffer; false at the physical end of the file. A buffer that
// texts read before still take bytes of is let go, and a new one takes its
// place.
bool refill(OpenFile& f) {
  const bool wants_capitals = f.buffer->capitals_wanted;
  if (f.buffer->users != 0 || (wants_capitals && f.buffer->capitals == nullptr)) {
    SharedBytes* fresh =
        detail::new_shared_bytes(f.capacity, wants_capitals ? detail::Capitals::made : detail::Capitals::none);
    if (fresh == nullptr) detail::fail(Code::out_of_string_space);
    detail::let_go(f.buffer);
    f.buffer = fresh;
    f.data = fresh->bytes();
  }
  f.buffer->capitals_from = f.buffer->capitals_to = 0;
  f.position = 0;
  f.count = 0;
  f.marks_next = f.marks_count = f.indexed = 0;
  for (;;) {
    const ssize_t n = ::read(f.fd, f.data, f.capacity);
    if (n >= 0) {
      f.count = static_cast<std::size_t>(n);
      return n > 0;
    }
    if (errno != EINTR) detail::fail_for_errno(system::read_file_errors, errno);
  }
}

// True when no byte is left: the end was met before, the buffer is spent and
// the file has no more, or (by the dos rules) the next byte is a Ctrl-Z,
// which stays unread.
bool at_end_of_data(OpenFile& f) {
  if (f.end_reached) return true;
  if (f.position == f.count && !refill(f)) detail::reach_end(f);
  else if (f.ends != LineEnds::line_feed && f.data[f.position] == end_of_data) detail::reach_end(f);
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
  int found = f.end_reached ? 0 : first_end_is_line_feed(f.data + f.position, f.data + f.count);
  if (found < 0) {
    const off_t back = ::lseek(f.fd, 0, SEEK_CUR);
    std::vector<unsigned char> look(back < 0 ? 0 : f.capacity < 4096 ? 4096 : f.capacity);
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
  detail::set_quick(f);
}

// The first byte from p on (before end) that needs a look of its own, or end.
// Where the processor has SSE2, sixty-four bytes at a time: every such byte
// is below 27, so one comparison per sixteen bytes finds the first byte below
// 27, and only that byte is looked at for whether it is one (a tab is not).
const unsigned char* next_special(const unsigned char* p, const unsigned char* end) {
  using detail::special_bytes;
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
        detail::reach_end(f);
        return;
      }
    }
    const unsigned char* start = f.data + f.position;
    const unsigned char* end = f.data + f.count;
    const unsigned char* p = next_special(start, end);
    if (p > start) {
      add_to_line(line, start, static_cast<std::size_t>(p - start));
      f.position += static_cast<std::size_t>(p - start);
      after_line_feed = false;
    }
    if (p == end) continue;
    const unsigned char c = *p;
    if (c == end_of_data) {
      detail::reach_end(f);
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
      if (f.position == f.count && !refill(f)) detail::reach_end(f);
      else if (f.data[f.position] == line_feed) ++f.position;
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
        detail::reach_end(f);
        f.read_end = detail::no_end;
        return;
      }
    }
    const unsigned char* start = f.data + f.position;
    std::size_t n = f.count - f.position;
    if (n > longest_line - line.size()) n = longest_line - line.size();
    const void* found = std::memchr(start, line_feed, n);
    if (found != nullptr) n = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - start);
    line.append(reinterpret_cast<const char*>(start), n);
    f.position += n;
    if (found != nullptr) {
      ++f.position;
      f.read_end = detail::lone_line_feed;
      return;
    }
    if (line.size() == longest_line) {
      if (f.position == f.count && !refill(f)) {
        detail::reach_end(f);
        f.read_end = detail::no_end;
      } else if (f.data[f.position] == line_feed) {
        ++f.position;
        f.read_end = detail::lone_line_feed;
      } else {
        f.read_end = detail::no_end;
      }
      return;
    }
  }
}

// The marks found again from wherever a read of the full way ends, however
// it ends.
class MarksFoundAgain {
 public:
  explicit MarksFoundAgain(OpenFile& f) : f_(f) {}
  ~MarksFoundAgain() { detail::find_marks_again(f_); }
  MarksFoundAgain(const MarksFoundAgain&) = delete;
  MarksFoundAgain& operator=(const MarksFoundAgain&) = delete;

 private:
  OpenFile& f_;
};

// read_line's full way: the checks in their order, then the line collected
// across buffers.
[[gnu::noinline]] Text read_line_in_full(FileNumber number, Place where) {
  detail::CallPlace place(where);
  OpenFile& f = detail::input_record(number, Code::input_past_end_of_file);
  const MarksFoundAgain marks(f);
  decide_line_ends(f);
  if (at_end_of_data(f)) detail::fail(Code::input_past_end_of_file);
  // The buffer keeps its room from line to line.
  static std::string line;
  line.clear();
  if (f.ends == LineEnds::line_feed) collect_line_feed_line(f, line);
  else collect_line(f, line);
  return Text(line);
}

// at_end's full way: the checks in their order, and a look at the disk.
[[gnu::noinline]] Int16 at_end_in_full(FileNumber number, Place where) {
  detail::CallPlace place(where);
  OpenFile& f = detail::input_record(number, Code::bad_file_mode);
  decide_line_ends(f);
  return at_end_of_data(f) ? -1 : 0;
}

// Looks for the marks of the slices after the one looked at last, up to the
// first that holds one; null when the rest of the buffer holds none.
[[gnu::noinline]] const std::uint32_t* mark_in_next_slice(OpenFile& f) {
  if (f.mark_store.empty()) {
    f.mark_store.resize(detail::mark_room);
    f.marks = f.mark_store.data();
  }
  while (f.indexed < f.count) {
    const std::size_t to = f.count - f.indexed > detail::mark_slice ? f.indexed + detail::mark_slice : f.count;
    SharedBytes& buffer = *f.buffer;
    // Capitals are made for the slices looked at one after another: a look
    // that starts past them starts them again there. One that starts inside
    // them (after a line read the full way) makes the same capitals again,
    // and those after its slice stay.
    if (buffer.capitals != nullptr && f.indexed > buffer.capitals_to) buffer.capitals_from = f.indexed;
    f.marks_count = detail::find_marks(f.data, f.indexed, to, f.marks, buffer.capitals);
    if (buffer.capitals != nullptr && to > buffer.capitals_to) buffer.capitals_to = to;
    f.marks_next = 0;
    f.indexed = to;
    if (f.marks_count != 0) return f.marks;
  }
  return nullptr;
}

// The first mark at or after the position, or null when the rest of the
// buffer holds none.
[[gnu::always_inline]] inline const std::uint32_t* next_mark(OpenFile& f) {
  if (f.marks_next < f.marks_count) return f.marks + f.marks_next;
  return mark_in_next_slice(f);
}

// The line of n bytes from start, made straight in the caller's text (one
// return of one named text, and every return of read_line a text made
// there): a text copied out of a text just made waits for the bytes just
// stored. Then f's position moves past the line and its end, to next, and
// its marks past the marks_passed it took. Only making the text can fail,
// and then nothing is taken.
[[gnu::always_inline]] inline Text take_line(OpenFile& f, const unsigned char* start, std::size_t n,
                                             std::size_t next, std::size_t marks_passed, const Place& where) {
  Text line = detail::may_lend(f.buffer) ? TextLending::lend(*f.buffer, reinterpret_cast<const char*>(start), n, where)
                                         : Text(reinterpret_cast<const char*>(start), n, where);
  f.position = next;
  f.marks_next += marks_passed;
  return line;
}

}  // namespace

// Each of read_line and at_end first tries the quick way, which needs
// neither the disk nor the call's place: a number open for input whose end
// is not reached, and the line or the next byte already in the buffer.
// Everything else takes the full way.

Text read_line(FileNumber number, Place where) {
  if (detail::file_number_in_range(number)) {
    OpenFile& f = detail::open_files[static_cast<std::size_t>(number)];
    if (f.quick == Quick::dos_input && f.position < f.count) {
      // Most lines lie whole in the buffer, end with a carriage return and
      // hold nothing else that needs a look: the first mark is where the
      // line ends, and the line is taken from the buffer at once. Only
      // making the text can fail here, and it names the caller's place.
      if (const std::uint32_t* mark = next_mark(f)) {
        const std::size_t at = *mark;
        if (f.data[at] == carriage_return && at + 1 < f.count && at - f.position <= longest_line) {
          const std::size_t next = at + 1 + (f.data[at + 1] == line_feed ? 1 : 0);
          return take_line(f, f.data + f.position, at - f.position, next, 1, where);
        }
      }
    } else if (f.quick == Quick::line_feed_input && f.position < f.count) {
      // Read with line feeds as line ends: the line up to the next one.
      const unsigned char* start = f.data + f.position;
      if (const void* found = std::memchr(start, line_feed, f.count - f.position)) {
        const std::size_t n = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - start);
        if (n <= longest_line) {
          f.read_end = detail::lone_line_feed;
          return take_line(f, start, n, f.position + n + 1, 0, where);
        }
      }
    }
  }
  return read_line_in_full(number, where);
}

Int16 at_end(FileNumber number, Place where) {
  if (detail::file_number_in_range(number)) {
    const OpenFile& f = detail::open_files[static_cast<std::size_t>(number)];
    if (f.position < f.count) {
      if (f.quick == Quick::dos_input && f.data[f.position] != end_of_data) return 0;
      if (f.quick == Quick::line_feed_input) return 0;
    }
  }
  return at_end_in_full(number, where);
}

}  // namespace textrt
