#pragma once

#include "area.h"
#include "names.h"
#include "run_journal.h"

// Lists the current directory through the interpreter's dir command into
// dm~tmp and stores the first 12 characters of every line naming a ZIP, ARJ
// or LZH file, from last_index on; leaves last_index at the last filled
// entry, -1 when none. The journal notes the listing while it is made and
// read. A dm~tmp that is a user's file (the area holds it as the run
// starts) is never written, read or removed: the run says so and ends with
// the failure report, as it does when the listing could not be written; a
// run that ends while the listing is read leaves no dm~tmp of its own.
void list_archives(const textrt::Text& pattern, Names& names, NameIndex& last_index, RunJournal& journal,
                   const Area& area);
