// What each adapter knows about its real archiver: the commands that list
// and extract, the listing's parser and the in-process reader of the
// archive's directory.
#include "dos/adapters.h"

#include <cstdio>

#include "dos/archiver.h"
#include "dos/directories.h"

namespace dos {
namespace {

// ---- pkunzip: Info-ZIP unzip ----

std::vector<std::string> unzip_list_arguments(const std::string& archive) { return {"unzip", "-Z", "-s", archive}; }

// -j drops the stored path, -n never overwrites; the pattern matches exactly
// the stored name.
std::vector<std::string> unzip_extract_arguments(const std::string& archive,
                                                 const std::vector<const Member*>& members) {
  std::vector<std::string> args{"unzip", "-q", "-j", "-n", archive};
  for (const Member* member : members) args.push_back(unzip_pattern(member->name));
  return args;
}

bool unzip_may_also_extract(const Member& member, const Member& other) { return other.name == member.name; }

// ---- arj ----

// -+ ignores ARJ_SW, -ja1 keeps comments out of the listing.
std::vector<std::string> arj_list_arguments(const std::string& archive) {
  return {"arj", "v", "-+", "-ja1", "-y", archive};
}

// Members are chosen by their sequence number (-#), so no stored name is
// ever read as a wildcard, a list file or a switch.
std::vector<std::string> arj_extract_arguments(const std::string& archive, const std::vector<const Member*>& members) {
  std::vector<std::string> args{"arj", "e", "-+", "-ja1", "-y", "-i", "-#", archive};
  for (const Member* member : members) args.push_back(member->number);
  return args;
}

bool arj_may_also_extract(const Member&, const Member&) { return false; }

// ---- lha: lhasa ----

std::vector<std::string> lha_list_arguments(const std::string& archive) { return {"lha", "v", archive}; }

// x with i: extract without the stored path; q: quietly.
std::vector<std::string> lha_extract_arguments(const std::string& archive, const std::vector<const Member*>& members) {
  std::vector<std::string> args{"lha", "xiq", archive};
  for (const Member* member : members) args.push_back(member->name);
  return args;
}

// lha reads a member name as a pattern, so another member whose name the
// pattern may match could come out with it.
bool lha_may_also_extract(const Member& member, const Member& other) {
  if (lha_pattern_may_match(member.name, other.name)) return true;
  // For a link the name column also holds " -> target": the name may end at
  // any such arrow.
  for (std::size_t arrow = other.shown.find(" -> "); arrow != std::string::npos;
       arrow = other.shown.find(" -> ", arrow + 1))
    if (lha_pattern_may_match(member.name, other.shown.substr(0, arrow))) return true;
  return lha_pattern_may_match(member.name, other.shown);
}

// "e" (in either case) must come first for arj and lha.
bool extract_word(const std::vector<std::string>& args) { return !args.empty() && (args[0] == "e" || args[0] == "E"); }

}  // namespace

int pkunzip_main(const std::vector<std::string>& args) {
  Archiver archiver{"pkunzip", "unzip", "ZIP", unzip_list_arguments, parse_zipinfo, unzip_extract_arguments,
                    unzip_may_also_extract,
                    {0, 1},  // 1: a warning, such as a leading '/' or "../" taken off a stored path
                    {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"}};
  archiver.read_directory = read_zip_directory;
  archiver.disk_full_statuses = {50};
  return run_adapter(archiver, args);
}

int arj_main(const std::vector<std::string>& args) {
  if (!extract_word(args)) {
    std::fputs("arj: usage: arj e ARCHIVE [MEMBERS...]\r\n", stderr);
    return status_usage;
  }
  Archiver archiver{"arj", "arj", "ARJ", arj_list_arguments, parse_arj_listing, arj_extract_arguments,
                    arj_may_also_extract, {0}, {"ARJ_SW"}};
  archiver.read_directory = read_arj_directory;
  archiver.disk_full_statuses = {5};
  // arj searches the archive's folder for its name as a wildcard: it gets
  // a link in our work folder, so that a large folder is not read for that.
  archiver.link_archive = true;
  return run_adapter(archiver, {args.begin() + 1, args.end()});
}

int lha_main(const std::vector<std::string>& args) {
  if (!extract_word(args)) {
    std::fputs("lha: usage: lha e ARCHIVE [MEMBERS...]\r\n", stderr);
    return status_usage;
  }
  Archiver archiver{"lha", "lha", "LZH", lha_list_arguments, parse_lha_listing, lha_extract_arguments,
                    lha_may_also_extract, {0}, {}};
  archiver.read_directory = read_lzh_directory;
  return run_adapter(archiver, {args.begin() + 1, args.end()});
}

AdapterMain adapter_main(std::string_view program) {
  if (program == "pkunzip") return pkunzip_main;
  if (program == "arj") return arj_main;
  if (program == "lha") return lha_main;
  return nullptr;
}

}  // namespace dos
