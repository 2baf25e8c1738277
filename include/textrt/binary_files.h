// Binary files: bytes read and written at any position of a file, a
// position to seek, and the length of an open file. They share the file
// numbers 1 to 255 with the text files (files.h), and close_file and
// close_all close them too; their names are DOS names, and they are
// written as carefully as text files are (no hidden file, link, file of
// several links or device). Positions count from 1, the file's first byte.
// Reads and writes go straight to the file: nothing waits in a buffer.
#pragma once

#include "textrt/place.h"

#include <cstdint>

#include "textrt/files.h"
#include "textrt/text.h"

namespace textrt {

// What a binary file is opened for.
enum class BinaryAccess {
  read_write,  // an existing file, or a new one when there is none
  read,        // an existing file, never written (a read-only file opens)
};
// Opens a file for binary access under number, at position 1. Raises as
// the text opens do: Code::bad_file_name_or_number (52) for a number
// outside 1 to 255 or an empty name, Code::file_already_open (55) for a
// number in use or a file another number holds for writing (for reading
// and writing: that any number holds), Code::bad_file_name (64),
// Code::device_unavailable (68), Code::path_not_found (76),
// Code::file_not_found (53) for BinaryAccess::read of a missing file, and
// Code::path_file_access_error (75) for a file that may not be written (a
// hidden or read-only one, a link, a file of several links, a folder).
void open_binary(const Text& name, FileNumber number, BinaryAccess access = BinaryAccess::read_write,
                 Place where = Place::current());

// Reads up to count bytes (0 to 32767) from the position, and moves past
// them: fewer at the file's end, none past it (the empty text). read_bytes_at
// reads from position instead. Raises Code::bad_file_name_or_number (52)
// for a number not open, Code::bad_file_mode (54) for a text file,
// Code::illegal_function_call (5) for a count out of range,
// Code::bad_record_number (63) for a position below 1.
Text read_bytes(FileNumber number, std::int32_t count, Place where = Place::current());
Text read_bytes_at(FileNumber number, std::int64_t position, std::int32_t count, Place where = Place::current());
// Writes the bytes at the position, over what is there and past the end,
// and moves past them; write_bytes_at writes at position instead (past the
// end: the file grows, zero bytes between). Raises as read_bytes does, and
// Code::bad_file_mode (54) for a file opened with BinaryAccess::read,
// Code::disk_full (61) when the disk takes less (the file is closed first),
// Code::device_io_error (57) for a write the disk fails.
void write_bytes(FileNumber number, const Text& bytes, Place where = Place::current());
void write_bytes_at(FileNumber number, std::int64_t position, const Text& bytes, Place where = Place::current());
// Moves the position: 1 is the first byte, file_length + 1 the end.
// Raises as read_bytes does.
void seek_file(FileNumber number, std::int64_t position, Place where = Place::current());
// The position: where the next read or write of bytes goes. Raises as
// read_bytes does.
[[nodiscard]] std::int64_t file_position(FileNumber number, Place where = Place::current());
// The length in bytes of any open file, a text file too (an output's
// lines still in its buffer counted). Raises
// Code::bad_file_name_or_number (52) for a number not open.
[[nodiscard]] std::int64_t file_length(FileNumber number, Place where = Place::current());

}  // namespace textrt
