// tarven: the table of archive entries found by the listing.
#include "names.h"

using namespace textrt;

void store_name(Names& names, NameIndex index, const Text& entry) {
  // An index equal to the size passes: with three entries, 3 appends and 4 fails, so the table
  // never has a gap.
  if (index < 0 || index > static_cast<NameIndex>(names.entries.size())) raise_failure(Code::subscript_out_of_range);
  if (index == static_cast<NameIndex>(names.entries.size())) {
    names.entries.push_back(entry);
  } else {
    names.entries[static_cast<std::size_t>(index)] = entry;
  }
}

const Text& name_at(const Names& names, NameIndex index) {
  if (index < 0 || index >= static_cast<NameIndex>(names.entries.size())) raise_failure(Code::subscript_out_of_range);
  // The reference points into the vector, so a later store_name that appends may leave it
  // dangling.
  return names.entries[static_cast<std::size_t>(index)];
}
