// Text files on DOS names. The operations on files by name (delete, rename,
// the search for a file, a file's time and numbered backup) are in
// file_names.h, the host names behind DOS names in host_names.h (both
// included here); commands are in commands.h, folders in folders.h.
#pragma once

#include "textrt/place.h"

#include <cstdint>
#include <string>

#include "textrt/file_names.h"
#include "textrt/host_names.h"
#include "textrt/text.h"

namespace textrt {

// A file number, 1 to 255, naming one open file: a text file of this
// header, or a binary or record file (binary_files.h, record_files.h).
using FileNumber = Int16;

// Open a text file under number for reading, or for writing (an existing
// file keeps its old contents until the first write reaches the disk,
// which starts it again from length 0; a missing one is made under its DOS
// name in capitals). Raises Code::bad_file_name_or_number (52) for a number
// outside 1 to 255 or an empty name, Code::bad_file_name (64) for a
// wildcard or a name no file can have, Code::device_unavailable (68) for a
// drive that does not exist, Code::file_already_open (55) for a number in
// use or a file another number writes (or, for writing, holds at all),
// Code::file_not_found (53) for a missing input, Code::path_not_found (76)
// for a missing folder, Code::too_many_files (67) when no handle is free,
// Code::path_file_access_error (75) for a folder, a hidden or read-only
// file, a link or a file of several links to write, and
// Code::permission_denied (70) for a read-only file system.
void open_input(const Text& name, FileNumber number, Place where = Place::current());
void open_output(const Text& name, FileNumber number, Place where = Place::current());
// The next line without its end (see LineEnds below). Raises
// Code::bad_file_name_or_number (52) for a number not open,
// Code::input_past_end_of_file (62) for an output or when nothing is left,
// Code::illegal_function_call (5) for a line over 32766 bytes by the dos
// rules, Code::bad_file_mode (54) for a binary or record file.
Text read_line(FileNumber number, Place where = Place::current());
// -1 when nothing is left to read, else 0. Raises
// Code::bad_file_name_or_number (52) for a number not open,
// Code::bad_file_mode (54) for an output or a binary file.
Int16 at_end(FileNumber number, Place where = Place::current());
// Writes the text and its line end. Raises Code::bad_file_name_or_number
// (52) for a number not open, Code::bad_file_mode (54) for an input or a
// binary file, Code::disk_full (61) when the disk takes less (the file is
// closed first).
void write_line(FileNumber number, const Text& text, Place where = Place::current());
// Writes what is buffered and frees the number, of any kind of file; a
// number not open does nothing. Raises Code::disk_full (61) as write_line.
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
// Takes effect from the next read or write. Raises
// Code::bad_file_name_or_number (52) when the number is not open,
// Code::bad_file_mode (54) for first_found on a file open for output.
enum class LineEnds : unsigned char { dos, line_feed, first_found };
void set_line_ends(FileNumber number, LineEnds ends, Place where = Place::current());

// Makes write_line on output end each line as the last line read_line took
// from input ended, so that a copy keeps the line ends of a text read with
// line_feed: LF after a line that ended with one, nothing after a piece of a
// longer line or a last line without an end; CR LF while input reads by the
// dos rules (or before its first line, or once it is closed). Raises
// Code::bad_file_name_or_number (52) when either number is not open,
// Code::bad_file_mode (54) when output is open for input or input for
// output.
void end_lines_as_read(FileNumber output, FileNumber input, Place where = Place::current());
// Closes every open number as close_file does.
void close_all(Place where = Place::current());

}  // namespace textrt
