// Record files: records of one length, read and written by their number.
#include "textrt/record_files.h"

#include <cstdint>
#include <string>

#include "textrt/internal/binary_files.h"
#include "textrt/internal/failures.h"

namespace textrt {
namespace {

// The record length of a record file; fails for any other number.
Int16 record_length(FileNumber number) {
  const Int16 length = detail::record_length_of(number);
  if (length == 0) detail::fail(Code::bad_file_mode);
  return length;
}

// Where a record begins: (record - 1) x length + 1.
std::int64_t record_position(std::int64_t record, Int16 length) {
  // Dividing the limit, not multiplying the record, keeps the product below from overflowing. With
  // length 128, record 3 begins at 2 x 128 + 1 = 257.
  if (record < 1 || record > (INT64_MAX - 1) / length) detail::fail(Code::bad_record_number);
  return (record - 1) * length + 1;
}

}  // namespace

void open_records(const Text& name, FileNumber number, Int16 record_length, BinaryAccess access, Place where) {
  detail::CallPlace place(where);
  if (record_length < 1) detail::fail(Code::bad_record_length);
  open_binary(name, number, access, where);
  // Noted only after open_binary has returned; a number whose length is 0 is refused by the
  // functions below.
  detail::set_record_length(number, record_length);
}

Text read_record(FileNumber number, std::int64_t record, Place where) {
  detail::CallPlace place(where);
  const Int16 length = record_length(number);
  Text bytes = read_bytes_at(number, record_position(record, length), length, where);
  // No bytes at all is an error, but a short last record is filled with zero bytes: with length 10
  // and 25 bytes in the file, record 3 has 5 read and 5 added.
  if (bytes.empty()) detail::fail(Code::input_past_end_of_file);
  if (bytes.size() < static_cast<std::size_t>(length)) bytes.append(std::string(length - bytes.size(), '\0'), where);
  return bytes;
}

void write_record(FileNumber number, std::int64_t record, const Text& data, Place where) {
  detail::CallPlace place(where);
  const Int16 length = record_length(number);
  if (data.size() > static_cast<std::size_t>(length)) detail::fail(Code::bad_record_length);
  const std::int64_t position = record_position(record, length);
  Text padded = data;
  // Filled with spaces, so that shorter data leaves nothing of an earlier record behind it.
  if (padded.size() < static_cast<std::size_t>(length)) padded.append(std::string(length - padded.size(), ' '), where);
  write_bytes_at(number, position, padded, where);
}

std::int64_t record_count(FileNumber number, Place where) {
  detail::CallPlace place(where);
  const Int16 length = record_length(number);
  // Rounded up, so a partial last record counts: 25 bytes of length 10 give 34 / 10 = 3, an empty
  // file 0.
  return (file_length(number, where) + length - 1) / length;
}

}  // namespace textrt
