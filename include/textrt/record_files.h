// Record files: a file of records of one length, read and written by their
// number, as a card index or a table of accounts keeps them. A record file
// is a binary file (binary_files.h) whose position moves a record at a
// time; the calls of binary files work on it too.
#pragma once

#include "textrt/place.h"

#include <cstdint>

#include "textrt/binary_files.h"
#include "textrt/files.h"
#include "textrt/text.h"

namespace textrt {

// Opens a file of records of record_length bytes (1 to 32767) under
// number. Raises Code::bad_record_length (59) for a length out of range,
// else as open_binary does.
void open_records(const Text& name, FileNumber number, Int16 record_length,
                  BinaryAccess access = BinaryAccess::read_write, Place where = Place::current());
// The record of that number, 1 for the first: its record_length bytes; a
// last record cut short comes with NUL bytes after what the file holds.
// Raises Code::bad_record_number (63) for a number below 1,
// Code::input_past_end_of_file (62) for a record past the file's end,
// Code::bad_file_mode (54) for a file that is no record file,
// Code::bad_file_name_or_number (52) for a number not open.
Text read_record(FileNumber number, std::int64_t record, Place where = Place::current());
// Writes the record of that number, the text and spaces after it up to
// the record length; past the file's end the file grows (zero bytes in
// records not written). Raises Code::bad_record_length (59) for a text
// longer than a record, and as read_record and write_bytes do.
void write_record(FileNumber number, std::int64_t record, const Text& data, Place where = Place::current());
// How many records the file holds, a last one cut short counted.
[[nodiscard]] std::int64_t record_count(FileNumber number, Place where = Place::current());

}  // namespace textrt
