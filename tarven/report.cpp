// tarven: lines for standard error, written when the run has ended.
#include "report.h"

#include <cstdio>
#include <vector>

namespace {

std::vector<std::string> noted;

}  // namespace

void note_on_standard_error(std::string line) { noted.push_back(std::move(line)); }

void write_noted_lines() {
  for (const std::string& line : noted) std::fprintf(stderr, "%s\n", line.c_str());
  noted.clear();
}
