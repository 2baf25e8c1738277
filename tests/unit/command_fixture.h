// The set-up the tests of the command interpreter share: the built
// interpreter run in a folder of its own (and a second one beside it for
// files that must not show up in a listing), the test programs on PATH.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace command_fixture {

namespace fs = std::filesystem;

inline const std::string command_program = std::string(TEXTRT_BUILD_DIR) + "/libexec/textrt/command";

inline const std::string test_programs = TEXTRT_TEST_PROGRAMS;

inline std::time_t local_time(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

inline std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A folder of its own for each test, and a second one beside it for files
// that must not show up in a listing.
class CommandTest : public ::testing::Test {
 protected:
  // Runs the interpreter in the work folder, the test programs on PATH.
  // With streams "dos", standard output and error are the DOS byte stream
  // (TEXTRT_STREAMS=dos) rather than streams of UTF-8.
  ChildResult run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& streams = "") {
    std::vector<std::string> argv{command_program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_captured({
        .argv = argv,
        .input = input,
        .folder = work,
        .environment = {{"PATH", test_programs + ":/usr/bin:/bin"}, {"TEXTRT_STREAMS", streams}},
        .errors = ChildErrors::captured,
    });
  }
  ChildResult run_line(const std::string& line, const std::string& streams = "") {
    return run({"/C", line}, "", streams);
  }

  void make_file(const std::string& name, std::size_t size, std::time_t when) {
    write_file(work / name, std::string(size, 'x'));
    stamp(name, when);
  }
  void stamp(const std::string& name, std::time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, (work / name).c_str(), times, 0);
  }

  const ScratchFolder work_folder{"command-test"};
  const ScratchFolder outside_folder{"command-outside"};
  const fs::path work = work_folder.path();
  const fs::path outside = outside_folder.path();
};

}  // namespace command_fixture
