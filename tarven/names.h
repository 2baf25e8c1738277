// The table of archive entries found by the listing: indices 0 to 2000.
#pragma once

#include "textrt/textrt.h"

inline constexpr textrt::Int16 names_first_index = 0;
inline constexpr textrt::Int16 names_last_index = 2000;

struct Names {
  textrt::Text entries[names_last_index + 1];
};

// Stores into the table; an index outside 0 to 2000 fails with code 9 and
// stores nothing.
void store_name(Names& names, textrt::Int16 index, const textrt::Text& entry);
// Reads from the table; an index outside 0 to 2000 fails with code 9.
const textrt::Text& name_at(const Names& names, textrt::Int16 index);
