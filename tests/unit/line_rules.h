// The rules by which read_line and at_end take a file's bytes apart, written
// out one byte at a time, so that the library's buffered reading (lines
// taken whole from the buffer, lines collected across buffers) can be
// compared with them: the unit tests and the fuzz target of read_line do.
// read_all is the default way (LineEnds::dos); read_by_line_feeds and
// first_end_is_line_feed the way of LineEnds::line_feed and the look of
// LineEnds::first_found.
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

// What a file read with line feeds as line ends reads as: its lines, and for
// each whether a line feed ended it (a piece of a longer line and a last line
// without an end have none). Every byte but the line feeds that end lines is
// in a line; so the lines, each followed by its line feed, give the file.
struct LineFeedReading {
  std::vector<std::string> lines;
  std::vector<bool> ended;

  bool operator==(const LineFeedReading&) const = default;
};

inline LineFeedReading read_by_line_feeds(const std::string& file) {
  constexpr std::size_t longest_line = 32766;
  LineFeedReading reading;
  std::size_t at = 0;
  while (at < file.size()) {
    std::string line;
    bool ended = false;
    while (at < file.size()) {
      const char c = file[at];
      if (c == '\n') {
        ++at;
        ended = true;
        break;
      }
      if (line.size() == longest_line) break;
      line += c;
      ++at;
    }
    reading.lines.push_back(line);
    reading.ended.push_back(ended);
  }
  return reading;
}

// Whether the first line end of the file is a line feed alone: the first of
// the bytes CR, LF and Ctrl-Z (which ends the data by the default rules) is
// a line feed.
inline bool first_end_is_line_feed(const std::string& file) {
  const std::size_t first = file.find_first_of("\r\n\x1a");
  return first != std::string::npos && file[first] == '\n';
}

}  // namespace line_rules
