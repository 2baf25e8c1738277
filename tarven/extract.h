#pragma once

#include "names.h"

// Runs the archiver of each entry 0 to last_index and names the extracted
// FILE_ID.DIZ or DESC.SDI after the archive; an archive that has its
// description already keeps it, and what was extracted for it is deleted.
void extract_descriptions(const Names& names, textrt::Int16 last_index);

// Removes the spaces at both ends of text, in place.
void trim_spaces(textrt::Text& text);
