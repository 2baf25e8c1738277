// arj e ARCHIVE [MEMBERS...]: extracts members of an ARJ archive into the
// current directory, through the host's arj.
#include <cstdio>
#include <string>

#include "dos/archiver.h"

namespace {

// -+ ignores ARJ_SW, -ja1 keeps comments out of the listing.
std::vector<std::string> list_arguments(const std::string& archive) {
  return {"arj", "v", "-+", "-ja1", "-y", archive};
}

// Members are chosen by their sequence number (-#), so no stored name is
// ever read as a wildcard, a list file or a switch.
std::vector<std::string> extract_arguments(const std::string& archive, const std::vector<const dos::Member*>& members) {
  std::vector<std::string> args{"arj", "e", "-+", "-ja1", "-y", "-i", "-#", archive};
  for (const dos::Member* member : members) args.push_back(member->number);
  return args;
}

bool may_also_extract(const dos::Member&, const dos::Member&) { return false; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::string(argv[1]) != "e" && std::string(argv[1]) != "E")) {
    std::fputs("arj: usage: arj e ARCHIVE [MEMBERS...]\r\n", stderr);
    return dos::status_usage;
  }
  const dos::Archiver archiver{
      "arj", "arj", "ARJ", list_arguments, dos::parse_arj_listing, extract_arguments, may_also_extract, {0}, {"ARJ_SW"}};
  return dos::run_adapter(archiver, {argv + 2, argv + argc});
}
