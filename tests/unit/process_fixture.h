// What the tests of a host archiver's run share: a shell script run as an
// archiver, and the fields of a /proc stat line.
#pragma once

#include <string>
#include <vector>

#include "dos/running/process.h"

namespace process_fixture {

using dos::RunOptions;
using dos::RunResult;

inline RunResult run_shell(const std::string& script, const RunOptions& options = {}) {
  return dos::run_archiver("/bin/sh", {"sh", "-c", script}, options);
}

// The fields of /proc/PID/stat after the command name.
inline std::vector<std::string> stat_fields(const std::string& text) {
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

}  // namespace process_fixture
