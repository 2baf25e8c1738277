// pkunzip ARCHIVE [MEMBERS...]: extracts members of a ZIP archive into the
// current directory, through Info-ZIP unzip.
#include "dos/archiver.h"

namespace {

std::vector<std::string> list_arguments(const std::string& archive) { return {"unzip", "-Z", "-s", archive}; }

// -j drops the stored path, -n never overwrites; the pattern matches exactly
// the stored name.
std::vector<std::string> extract_arguments(const std::string& archive, const std::vector<const dos::Member*>& members) {
  std::vector<std::string> args{"unzip", "-q", "-j", "-n", archive};
  for (const dos::Member* member : members) args.push_back(dos::unzip_pattern(member->name));
  return args;
}

bool may_also_extract(const dos::Member& member, const dos::Member& other) { return other.name == member.name; }

}  // namespace

int main(int argc, char** argv) {
  const dos::Archiver archiver{
      "pkunzip", "unzip", "ZIP", list_arguments, dos::parse_zipinfo, extract_arguments, may_also_extract,
      {0, 1},  // 1: a warning, such as a leading '/' or "../" taken off a stored path
      {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"}};
  return dos::run_adapter(archiver, {argv + 1, argv + argc});
}
