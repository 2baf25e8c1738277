// What the binary files unit offers the other units of the library: the
// numbers its files hold, so that the text files and the binary ones share
// the numbers 1 to 255; their closing; whether one holds a file; and the
// record length of a record file.
#pragma once

#include <sys/stat.h>

#include <string>

#include "textrt/internal/files.h"
#include "textrt/text.h"

namespace textrt::detail {

// Whether number is open as a binary or record file.
[[nodiscard]] bool binary_file_open(int number);
// Closes it; a close the disk refuses fails as a text file's close does.
void close_binary_file(int number);
void close_binary_files();
// Releases every one without a look at what the close says.
void release_binary_files() noexcept;
// Whether a binary file other than except holds the file, counting the
// holders given (one open for reading and writing is an output).
[[nodiscard]] bool binary_file_holds(const std::string& full_name, const struct stat* st, Holders holders,
                                     int except);
// A record file's record length, 0 for a binary file that is none; fails
// with bad_file_name_or_number for a number not open, bad_file_mode for a
// text file.
[[nodiscard]] Int16 record_length_of(int number);
void set_record_length(int number, Int16 length);

}  // namespace textrt::detail
