// The table of open files that the files unit (opening, closing), the
// line_reading unit (read_line, at_end) and the line_writing unit
// (write_line, the way to the disk) share: one record per file number, with
// its buffer.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "textrt/codes.h"
#include "textrt/files.h"
#include "textrt/internal/shared_bytes.h"

namespace textrt::detail {

inline constexpr int highest_file_number = 255;
inline constexpr std::size_t longest_line = 32766;

// A line end write_line puts after a line: up to two bytes.
struct LineEnd {
  char bytes[2];
  unsigned char size;
};
inline constexpr LineEnd cr_lf{{'\r', '\n'}, 2};
inline constexpr LineEnd lone_line_feed{{'\n', 0}, 1};
inline constexpr LineEnd no_end{{0, 0}, 0};

// Bytes of an output waiting for the disk, in the order they are written:
// a run of the file's own buffer, or a run of capitals a buffer lends
// (settled ones, see shared_bytes.h), which is written from there: lines
// upper-cased from one buffer, each right after the one before with its
// line end after it, are written with no copy of their own. A waiting run
// holds its lender as a text does.
struct WaitingRun {
  const unsigned char* bytes;
  std::size_t size;
  SharedBytes* lender;  // null for the file's own bytes
};
inline constexpr std::size_t most_waiting_runs = 8;

// Which quick way of read_line, at_end and write_line a record takes: its
// mode, and for input its line ends, while its end is not reached. Every
// other record (closed, at its end, line ends not yet decided) takes the
// full way of each call.
enum class Quick : unsigned char { none, dos_input, line_feed_input, output };

struct OpenFile {
  // What the quick ways look at, together.
  Quick quick = Quick::none;
  unsigned char* data = nullptr;  // the buffer's bytes, with shared_bytes_slack after them
  std::size_t count = 0;          // input: valid bytes; output: fill count of its own bytes
  std::size_t position = 0;       // input: next byte to read
  std::size_t capacity = 0;       // the buffer's size
  // Output: the bytes waiting, its own and lent ones, in waiting_runs runs.
  // The disk takes capacity bytes at a time, when that many wait (so that
  // the bytes reach it where they would with the buffer alone), and the
  // rest at the close.
  std::size_t waiting = 0;
  std::size_t waiting_runs = 0;
  std::array<WaitingRun, most_waiting_runs> runs{};
  // The last run as write_line's quick way grows it: where its bytes end
  // (null with no run) and its lender. Its size in runs is brought up to
  // date before anything else looks at the runs.
  const unsigned char* run_end = nullptr;
  SharedBytes* run_lender = nullptr;
  // Input read by the dos rules: the marks, the places in the buffer of the
  // bytes a line's reading looks at (see line_marks.h), found for one slice
  // of the buffer at a time. marks[marks_next] is the first mark at or
  // after the position, and the buffer is looked at up to indexed; a read
  // of the full way finds them again from where it ends.
  std::uint32_t* marks = nullptr;
  std::size_t marks_next = 0;
  std::size_t marks_count = 0;
  std::size_t indexed = 0;
  // Output: the end it puts after each line, its own_end or the read_end of
  // the input it copies line ends from (looked up there at each line).
  const LineEnd* write_end = nullptr;

  bool open = false;
  bool output = false;
  bool regular = false;             // a regular file (else a character device)
  int fd = -1;
  bool end_reached = false;         // input: physical end or Ctrl-Z met
  bool truncation_pending = false;  // output: old contents not yet discarded
  LineEnds ends = LineEnds::dos;    // how lines end (first_found: not yet looked at)
  // Input: the end an output that copies its line ends puts after the line
  // read last: CR LF by the dos rules; by line feeds, LF after a line that
  // ended with one, nothing after a piece or a last line without an end.
  LineEnd read_end = cr_lf;
  LineEnd own_end = cr_lf;
  SharedBytes* buffer = nullptr;  // its bytes are data; lends them to read_line's texts
  std::vector<std::uint32_t> mark_store;
  std::string full_name;
  dev_t device = 0;
  ino_t inode = 0;
};

// The records, by file number (0 is never open).
extern std::array<OpenFile, highest_file_number + 1> open_files;

// Whether a number may name an open file: 1 to 255.
[[gnu::always_inline]] inline bool file_number_in_range(FileNumber number) {
  return static_cast<std::uint16_t>(number - 1) < highest_file_number;
}

// The record of a number open for input: 52 when it is not open, the code
// given when it is open for output.
OpenFile& input_record(FileNumber number, Code code_for_output);

// The record of a number open for output: 52 when it is not open, 54 when
// it is open for input.
OpenFile& output_record(FileNumber number);

// Closes the record's descriptor and frees its buffer and its number;
// nothing waiting is written.
void release_file(OpenFile& f) noexcept;

// Writes every waiting byte of an output (at its close), first carrying out
// a pending truncation; a full disk closes the file with
// Code::disk_full (61).
void write_all_waiting(OpenFile& f);
// Lets go what an output holds waiting, writing none of it.
void drop_waiting(OpenFile& f) noexcept;

// Sets the quick way of a record from its state; called wherever its mode,
// its line ends or its end change.
inline void set_quick(OpenFile& f) {
  if (!f.open) f.quick = Quick::none;
  else if (f.output) f.quick = Quick::output;
  else if (f.end_reached) f.quick = Quick::none;
  else if (f.ends == LineEnds::dos) f.quick = Quick::dos_input;
  else if (f.ends == LineEnds::line_feed) f.quick = Quick::line_feed_input;
  else f.quick = Quick::none;
}

// An input's end met: the physical end, or a Ctrl-Z by the dos rules.
inline void reach_end(OpenFile& f) {
  f.end_reached = true;
  f.quick = Quick::none;
}

// The marks are found again from the position on (after a read of the full
// way, which may have moved it anywhere).
inline void find_marks_again(OpenFile& f) {
  f.marks_next = f.marks_count = 0;
  f.indexed = f.position;
}

}  // namespace textrt::detail
