// Text files on DOS names and the search for a file. Commands are in
// commands.h, folders in folders.h.
#pragma once

#include "textrt/place.h"

#include "textrt/text.h"

namespace textrt {

using FileNumber = Int16;

void open_input(const Text& name, FileNumber number, Place where = Place::current());
void open_output(const Text& name, FileNumber number, Place where = Place::current());
Text read_line(FileNumber number, Place where = Place::current());
Int16 at_end(FileNumber number, Place where = Place::current());
void write_line(FileNumber number, const Text& text, Place where = Place::current());
void close_file(FileNumber number, Place where = Place::current());
void close_all(Place where = Place::current());
void delete_file(const Text& pattern, Place where = Place::current());
void rename_file(const Text& old_name, const Text& new_name, Place where = Place::current());
Text find_first(const Text& pattern, Place where = Place::current());

}  // namespace textrt
