#pragma once

#include <string>
#include <vector>

#include "names.h"

// What the turns of a run came to: the archives that could not be read or
// could not give their description file, by name.
struct Outcome {
  std::vector<std::string> failed;
};

// Puts back what a run that was killed left set aside (see extract.cpp);
// called once, before the listing.
void put_back_after_killed_run();

// Runs the archiver of each entry 0 to last_index and names the extracted
// FILE_ID.DIZ or DESC.SDI after the archive. An archive whose description
// is at least as new as it is not opened again; an older description is
// kept as a numbered backup when a new one comes.
Outcome extract_descriptions(const Names& names, NameIndex last_index);

// Removes the spaces at both ends of text, in place.
void trim_spaces(textrt::Text& text);
