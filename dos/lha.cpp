// lha e ARCHIVE [MEMBERS...]: extracts members of an LZH archive into the
// current directory, through lhasa's lha.
#include <cstdio>
#include <string>

#include "dos/archiver.h"

namespace {

std::vector<std::string> list_arguments(const std::string& archive) { return {"lha", "v", archive}; }

// x with i: extract without the stored path; q: quietly.
std::vector<std::string> extract_arguments(const std::string& archive, const std::vector<const dos::Member*>& members) {
  std::vector<std::string> args{"lha", "xiq", archive};
  for (const dos::Member* member : members) args.push_back(member->name);
  return args;
}

// lha reads a member name as a pattern, so another member whose name the
// pattern may match could come out with it.
bool may_also_extract(const dos::Member& member, const dos::Member& other) {
  if (dos::lha_pattern_may_match(member.name, other.name)) return true;
  // For a link the name column also holds " -> target": the name may end at
  // any such arrow.
  for (std::size_t arrow = other.shown.find(" -> "); arrow != std::string::npos;
       arrow = other.shown.find(" -> ", arrow + 1))
    if (dos::lha_pattern_may_match(member.name, other.shown.substr(0, arrow))) return true;
  return dos::lha_pattern_may_match(member.name, other.shown);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::string(argv[1]) != "e" && std::string(argv[1]) != "E")) {
    std::fputs("lha: usage: lha e ARCHIVE [MEMBERS...]\r\n", stderr);
    return dos::status_usage;
  }
  const dos::Archiver archiver{
      "lha", "lha", "LZH", list_arguments, dos::parse_lha_listing, extract_arguments, may_also_extract, {0}, {}};
  return dos::run_adapter(archiver, {argv + 2, argv + argc});
}
