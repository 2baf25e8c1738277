// The table of archive entries found by the listing. It grows as the
// listing needs: a file area holds any number of archives.
#pragma once

#include <cstdint>
#include <vector>

#include "textrt/textrt.h"

using NameIndex = std::int64_t;

struct Names {
  std::vector<textrt::Text> entries;
};

// Stores into the table at index, which is at most one past its last
// entry; a negative index fails with code 9 and stores nothing.
void store_name(Names& names, NameIndex index, const textrt::Text& entry);
// Reads from the table; an index outside it fails with code 9.
const textrt::Text& name_at(const Names& names, NameIndex index);
