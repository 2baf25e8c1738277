#pragma once

#include "names.h"

// Lists the current directory through the interpreter's dir command into
// dm~tmp and stores the first 12 characters of every line naming a ZIP, ARJ
// or LZH file, from last_index on; leaves last_index at the last filled
// entry, -1 when none. A listing that could not be written ends the run with
// the failure report, and a run that ends while the listing is read leaves
// no dm~tmp of its own.
void list_archives(const textrt::Text& pattern, Names& names, NameIndex& last_index);
