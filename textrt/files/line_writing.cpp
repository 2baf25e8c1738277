// write_line, and how the bytes of a file open for output reach the disk:
// its own buffer, and runs of settled capitals that buffers lend, which are
// written from where they are (see WaitingRun in open_files.h).
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textrt/files.h"
#include "textrt/system/errno_codes.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/open_files.h"

namespace textrt {
namespace {

using detail::LineEnd;
using detail::OpenFile;
using detail::WaitingRun;

// The runs exact while the full way works on them: the last one's size
// taken from where the quick way left its end, and its end and lender
// noted again afterwards, however the work ends.
class ExactRuns {
 public:
  explicit ExactRuns(OpenFile& f) : f_(f) {
    if (f.waiting_runs > 0) {
      WaitingRun& last = f.runs[f.waiting_runs - 1];
      last.size = static_cast<std::size_t>(f.run_end - last.bytes);
    }
  }
  ~ExactRuns() {
    if (!f_.open || f_.waiting_runs == 0) {
      f_.run_end = nullptr;
      f_.run_lender = nullptr;
      return;
    }
    const WaitingRun& last = f_.runs[f_.waiting_runs - 1];
    f_.run_end = last.bytes + last.size;
    f_.run_lender = last.lender;
  }
  ExactRuns(const ExactRuns&) = delete;
  ExactRuns& operator=(const ExactRuns&) = delete;

 private:
  OpenFile& f_;
};

// Whether an open file holds nothing. A file that does is not truncated:
// on ext4 a truncation to nothing, even of an empty file, makes the close
// write the whole file out at once (meant for a file rewritten in place),
// which for a large output costs the program a second of system time.
bool is_empty(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size == 0;
}

void truncate_if_pending(OpenFile& f) {
  if (!f.truncation_pending) return;
  if (f.regular && !is_empty(f.fd) && ::ftruncate(f.fd, 0) != 0) detail::fail_for_errno(system::write_file_errors, errno);
  f.truncation_pending = false;
}

// The file's own bytes start again at the front of its buffer, those still
// waiting moved there.
void gather_own_bytes(OpenFile& f) {
  const unsigned char* first = nullptr;
  for (std::size_t i = 0; i < f.waiting_runs && first == nullptr; ++i) {
    if (f.runs[i].lender == nullptr) first = f.runs[i].bytes;
  }
  if (first == nullptr) {
    f.count = 0;
    return;
  }
  const auto gone = static_cast<std::size_t>(first - f.data);
  if (gone == 0) return;
  std::memmove(f.data, first, f.count - gone);
  f.count -= gone;
  for (std::size_t i = 0; i < f.waiting_runs; ++i) {
    if (f.runs[i].lender == nullptr) f.runs[i].bytes -= gone;
  }
}

// The first n waiting bytes have reached the disk: runs written whole go,
// their lenders let go, and a run written in part keeps the rest.
void take_written(OpenFile& f, std::size_t n) {
  f.waiting -= n;
  std::size_t done = 0;
  while (n > 0 && n >= f.runs[done].size) {
    n -= f.runs[done].size;
    if (f.runs[done].lender != nullptr) detail::text_off(f.runs[done].lender);
    ++done;
  }
  if (n > 0) {
    f.runs[done].bytes += n;
    f.runs[done].size -= n;
  }
  std::move(f.runs.begin() + static_cast<std::ptrdiff_t>(done),
            f.runs.begin() + static_cast<std::ptrdiff_t>(f.waiting_runs), f.runs.begin());
  f.waiting_runs -= done;
  gather_own_bytes(f);
}

[[noreturn]] void close_for_disk_full(OpenFile& f) {
  detail::release_file(f);
  detail::fail(Code::disk_full);
}

// Writes the first n waiting bytes to the disk, first carrying out a
// pending truncation. The disk taking fewer bytes than given closes the
// file with "Disk full"; after any other refusal what the disk took is gone
// and the rest waits.
void write_waiting(OpenFile& f, std::size_t n) {
  truncate_if_pending(f);
  while (n > 0) {
    iovec parts[detail::most_waiting_runs];
    int count = 0;
    for (std::size_t i = 0, left = n; left > 0; ++i) {
      const std::size_t take = std::min(left, f.runs[i].size);
      parts[count++] = {.iov_base = const_cast<unsigned char*>(f.runs[i].bytes), .iov_len = take};
      left -= take;
    }
    const ssize_t written = ::writev(f.fd, parts, count);
    if (written > 0) {
      take_written(f, static_cast<std::size_t>(written));
      n -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // The disk taking nothing is full, as the errors the table calls so.
    const Code code = written == 0 ? Code::disk_full : system::code_for_errno(system::write_file_errors, errno);
    if (code == Code::disk_full) close_for_disk_full(f);
    detail::fail(code);
  }
}

// Whole buffers go to the disk while that many bytes wait.
void write_full_buffers(OpenFile& f) {
  while (f.waiting >= f.capacity) write_waiting(f, f.capacity);
}

// Makes a slot for one more run when all are taken: the last run, when it
// is lent, becomes the file's own bytes (all the others are before it, so
// its copy goes after them); when it is the file's own, the lent run before
// it does, with the own bytes after that moved up behind it.
void free_a_run(OpenFile& f) {
  std::size_t at = f.waiting_runs - 1;
  if (f.runs[at].lender == nullptr) --at;
  WaitingRun& lent = f.runs[at];
  unsigned char* place = f.data + f.count;
  if (at + 1 < f.waiting_runs) {
    // The own bytes after the lent run move up by its size.
    WaitingRun& own = f.runs[at + 1];
    place = const_cast<unsigned char*>(own.bytes);
    std::memmove(place + lent.size, own.bytes, own.size);
    own.bytes += lent.size;
  }
  std::memcpy(place, lent.bytes, lent.size);
  f.count += lent.size;
  detail::text_off(lent.lender);
  lent = {.bytes = place, .size = lent.size, .lender = nullptr};
  // Own runs side by side are one.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < f.waiting_runs; ++i) {
    WaitingRun& run = f.runs[i];
    WaitingRun* last = kept > 0 ? &f.runs[kept - 1] : nullptr;
    if (last != nullptr && last->lender == nullptr && run.lender == nullptr && last->bytes + last->size == run.bytes) {
      last->size += run.size;
    } else {
      f.runs[kept++] = run;
    }
  }
  f.waiting_runs = kept;
}

// n bytes appended to the file's own bytes, which fit (the caller keeps the
// bytes waiting below the capacity).
void add_own(OpenFile& f, const void* bytes, std::size_t n) {
  if (n == 0) return;
  auto last_is_own = [&f] { return f.waiting_runs > 0 && f.runs[f.waiting_runs - 1].lender == nullptr; };
  if (!last_is_own()) {
    // A full set of runs ends in an own one once a slot is made.
    if (f.waiting_runs == detail::most_waiting_runs) free_a_run(f);
    if (!last_is_own()) f.runs[f.waiting_runs++] = {.bytes = f.data + f.count, .size = 0, .lender = nullptr};
  }
  std::memcpy(f.data + f.count, bytes, n);
  f.count += n;
  f.waiting += n;
  f.runs[f.waiting_runs - 1].size += n;
}

// Copies bytes into the file's own bytes, whole buffers going to the disk
// as they fill.
void put(OpenFile& f, const char* bytes, std::size_t n) {
  while (n > 0) {
    const std::size_t k = std::min(n, f.capacity - f.waiting);
    add_own(f, bytes, k);
    bytes += k;
    n -= k;
    if (f.waiting == f.capacity) write_waiting(f, f.capacity);
  }
}

// Whether the line end's bytes are at at.
[[gnu::always_inline]] inline bool end_is_at(const unsigned char* at, const LineEnd& end) {
  return (end.size < 1 || at[0] == static_cast<unsigned char>(end.bytes[0])) &&
         (end.size < 2 || at[1] == static_cast<unsigned char>(end.bytes[1]));
}

// Whether the n bytes at a and at b are the same, n at most 15, and 16 bytes
// readable at each.
[[gnu::always_inline]] inline bool same_short_bytes(const unsigned char* a, const char* b, std::size_t n) {
#ifdef __SSE2__
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const auto differ = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xffffu;
  return (differ & ((1u << n) - 1)) == 0;
#else
  return std::memcmp(a, b, n) == 0;
#endif
}

// Whether a line and its end go on the last waiting run, lent: the bytes
// after it in its lender are settled and are the line's and its end's; a
// line of capitals from there is there already, a short one is compared.
[[gnu::always_inline]] inline bool goes_on_run(const WaitingRun& run, const Text& text, const LineEnd& end) {
  const unsigned char* at = run.bytes + run.size;
  const std::size_t n = text.size();
  if (!run.lender->settled(at, n + end.size)) return false;
  if (reinterpret_cast<const unsigned char*>(text.data()) != at &&
      (n >= 16 || text.readable() < 16 || !same_short_bytes(at, text.data(), n))) {
    return false;
  }
  return end_is_at(at + n, end);
}

// Whether a line of settled capitals has its end after it there: it starts
// a run of its own.
[[gnu::always_inline]] inline SharedBytes* lender_of_run(const Text& text, const LineEnd& end) {
  SharedBytes* lender = text.settled_lender();
  if (lender == nullptr) return nullptr;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (!lender->settled(bytes, text.size() + end.size) || !end_is_at(bytes + text.size(), end)) return nullptr;
  return lender;
}

// The line and its end made waiting bytes: on the last run, as a run of its
// own, or copied. Whole buffers go to the disk.
void add_line(OpenFile& f, const Text& text, const LineEnd& end) {
  const std::size_t whole = text.size() + end.size;
  if (whole == 0) return;
  if (f.waiting_runs > 0) {
    WaitingRun& last = f.runs[f.waiting_runs - 1];
    if (last.lender != nullptr && goes_on_run(last, text, end)) {
      last.size += whole;
      f.waiting += whole;
      return write_full_buffers(f);
    }
  }
  if (SharedBytes* lender = lender_of_run(text, end)) {
    if (f.waiting_runs == detail::most_waiting_runs) free_a_run(f);
    if (f.waiting_runs < detail::most_waiting_runs) {
      ++lender->users;
      f.runs[f.waiting_runs++] = {.bytes = reinterpret_cast<const unsigned char*>(text.data()), .size = whole,
                                  .lender = lender};
      f.waiting += whole;
      return write_full_buffers(f);
    }
  }
  put(f, text.data(), text.size());
  put(f, end.bytes, end.size);
}

// write_line's full way: the checks in their order, and whole buffers
// written to the disk as the line fills them.
[[gnu::noinline]] void write_line_in_full(FileNumber number, const Text& text, Place where) {
  detail::CallPlace place(where);
  OpenFile& f = detail::output_record(number);
  const LineEnd end = *f.write_end;
  const ExactRuns exact(f);
  add_line(f, text, end);
}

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

void detail::write_all_waiting(OpenFile& f) {
  const ExactRuns exact(f);
  write_waiting(f, f.waiting);
}

void detail::drop_waiting(OpenFile& f) noexcept {
  for (std::size_t i = 0; i < f.waiting_runs; ++i) {
    if (f.runs[i].lender != nullptr) text_off(f.runs[i].lender);
  }
  f.waiting_runs = 0;
  f.waiting = 0;
  f.count = 0;
  f.run_end = nullptr;
  f.run_lender = nullptr;
}

// write_line first tries the quick way, which needs neither the disk nor
// the call's place: a number open for output with room for the line and its
// end short of a full buffer. Everything else takes the full way.

void write_line(FileNumber number, const Text& text, Place where) {
  if (detail::file_number_in_range(number)) {
    OpenFile& f = detail::open_files[static_cast<std::size_t>(number)];
    const std::size_t size = text.size();
    if (f.quick == detail::Quick::output && f.waiting + size + 2 < f.capacity) {
      const LineEnd& end = *f.write_end;
      const std::size_t whole = size + end.size;
      const unsigned char* at = f.run_end;
      if (const SharedBytes* lender = f.run_lender) {
        // The line upper-cased from the bytes right after the last run, or a
        // short one that is what they are (a text of fewer than 16 bytes
        // lives inside its value, whose 16 bytes may all be read).
        const char* bytes = text.data();
        if (lender->settled(at, whole) &&
            (reinterpret_cast<const unsigned char*>(bytes) == at || (size < 16 && same_short_bytes(at, bytes, size))) &&
            end_is_at(at + size, end)) {
          f.run_end = at + whole;
          f.waiting += whole;
          return;
        }
      } else if (at != nullptr && text.settled_lender() == nullptr) {
        // A line copied after the file's own bytes (at is where they end).
        // Both bytes of the end whatever its size: the room is there, and a
        // byte past the end is written over by what comes next.
        unsigned char* to = f.data + f.count;
        copy_line(to, text.data(), size, text.readable());
        std::memcpy(to + size, end.bytes, 2);
        f.run_end = to + whole;
        f.count += whole;
        f.waiting += whole;
        return;
      }
    }
  }
  write_line_in_full(number, text, where);
}

}  // namespace textrt
