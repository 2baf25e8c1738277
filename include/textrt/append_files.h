// A text file opened to be written at its end: a log, a list that grows.
#pragma once

#include "textrt/place.h"

#include "textrt/files.h"
#include "textrt/text.h"

namespace textrt {

// Opens a text file for output after what it holds: write_line adds its
// lines at the end, and nothing the file held goes (a missing file is made,
// as open_output makes it). Otherwise as open_output: the same careful
// writing and the same codes (Code::bad_file_name_or_number (52),
// Code::file_already_open (55), Code::bad_file_name (64),
// Code::device_unavailable (68), Code::path_not_found (76),
// Code::path_file_access_error (75)).
void open_append(const Text& name, FileNumber number, Place where = Place::current());

}  // namespace textrt
