// Text files on DOS names and the search for a file. Commands are in
// commands.h, folders in folders.h, the host names behind DOS names in
// host_names.h (included here).
#pragma once

#include "textrt/place.h"

#include <cstdint>
#include <string>

#include "textrt/host_names.h"
#include "textrt/text.h"

namespace textrt {

using FileNumber = Int16;

void open_input(const Text& name, FileNumber number, Place where = Place::current());
void open_output(const Text& name, FileNumber number, Place where = Place::current());
Text read_line(FileNumber number, Place where = Place::current());
Int16 at_end(FileNumber number, Place where = Place::current());
void write_line(FileNumber number, const Text& text, Place where = Place::current());
void close_file(FileNumber number, Place where = Place::current());

// How the lines of an open file end. A file opens with LineEnds::dos:
// read_line ends a line at a carriage return (with a line feed after it),
// keeps a line feed alone in the line, drops NUL bytes and stops at a
// Ctrl-Z; write_line ends a line with CR LF.
//   line_feed   read_line ends a line at a line feed, which it takes; every
//               other byte is in the line as it is (CR, NUL and Ctrl-Z
//               included) and the data ends at the file's physical end; a
//               line longer than 32766 bytes comes in pieces of 32766 bytes,
//               each without a line end. write_line ends a line with LF.
//   first_found (input only) line_feed when the first line end in the rest
//               of the file is a line feed alone, dos when it is a carriage
//               return or when the data holds none; the file is looked at
//               once, by the next at_end or read_line.
// Takes effect from the next read or write. Fails with 52 when the number
// is not open, with 54 for first_found on a file open for output.
enum class LineEnds : unsigned char { dos, line_feed, first_found };
void set_line_ends(FileNumber number, LineEnds ends, Place where = Place::current());

// Makes write_line on output end each line as the last line read_line took
// from input ended, so that a copy keeps the line ends of a text read with
// line_feed: LF after a line that ended with one, nothing after a piece of a
// longer line or a last line without an end; CR LF while input reads by the
// dos rules (or before its first line, or once it is closed). Fails with 52
// when either number is not open, with 54 when output is open for input or
// input for output.
void end_lines_as_read(FileNumber output, FileNumber input, Place where = Place::current());
void close_all(Place where = Place::current());
void delete_file(const Text& pattern, Place where = Place::current());
void rename_file(const Text& old_name, const Text& new_name, Place where = Place::current());
Text find_first(const Text& pattern, Place where = Place::current());

// A file's modification time, in nanoseconds since 1970-01-01 00:00 UTC.
using FileTime = std::int64_t;
// The modification time of the file a DOS name names (no wildcard: 64; a
// missing file: 53; one that is not an ordinary file: 53).
FileTime file_time(const Text& name, Place where = Place::current());
// Gives the file that name names the modification time; a link is never
// followed (75), nor is a file of more than one hard link changed (75).
void set_file_time(const Text& name, FileTime time, Place where = Place::current());
// Keeps the file as a numbered backup beside it, as cp --backup=numbered
// names one: its host name followed by .~N~, N one more than the highest
// backup of that name in its folder (1 for the first). Returns N. The file
// itself is renamed, so the name is free afterwards; 53 when it is missing.
Int16 keep_numbered_backup(const Text& name, Place where = Place::current());

}  // namespace textrt
