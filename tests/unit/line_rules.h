// The rules by which read_line and at_end take a file's bytes apart, written
// out one byte at a time, so that the library's buffered reading (lines
// taken whole from the buffer, lines collected across buffers) can be
// compared with them: the unit tests and the fuzz target of read_line do.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace line_rules {

// What a file reads as: its lines until at_end answers -1, and the code the
// read that could not finish failed with (0 when none did).
struct Reading {
  std::vector<std::string> lines;
  int failure = 0;

  bool operator==(const Reading&) const = default;
};

inline Reading read_all(const std::string& file) {
  constexpr std::size_t longest_line = 32766;
  Reading reading;
  std::size_t at = 0;
  // No byte is left at the physical end and at a Ctrl-Z, which is never
  // taken.
  auto at_end = [&] { return at == file.size() || file[at] == '\x1a'; };
  while (!at_end()) {
    std::string line;
    bool after_line_feed = false;  // the byte taken last was a line feed kept in the line
    while (!at_end()) {
      const char c = file[at++];
      if (c == '\0') {  // dropped, and never counted
        after_line_feed = false;
        continue;
      }
      if (c == '\r' && !after_line_feed) {  // the end of the line, a line feed after it with it
        if (!at_end() && file[at] == '\n') ++at;
        break;
      }
      // A carriage return right after a kept line feed stays in the line.
      after_line_feed = c == '\n';
      if (line.size() == longest_line) {
        reading.failure = 5;
        return reading;
      }
      line += c;
    }
    reading.lines.push_back(line);
  }
  return reading;
}

}  // namespace line_rules
