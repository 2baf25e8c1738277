// What each adapter knows about its real archiver: the commands that list
// and extract, the listing's parser and the in-process reader of the
// archive's directory.
#include "dos/adapters/archiver_rows.h"

#include <cstdio>

#include "dos/adapters/adapter_flow.h"
#include "dos/formats/arj_directory.h"
#include "dos/formats/archiver_listings.h"
#include "dos/formats/lzh_directory.h"
#include "dos/formats/member_names.h"
#include "dos/formats/zip_directory.h"

namespace dos {
namespace {

// pkunzip drives Info-ZIP unzip, which exits with this status when the disk
// is full.
constexpr int unzip_disk_full = 50;

std::vector<std::string> unzip_list_arguments(const std::string& archive) { return {"unzip", "-Z", "-s", archive}; }

// -j drops the stored path, -n never overwrites; the pattern matches exactly
// the stored name.
std::vector<std::string> unzip_extract_arguments(const std::string& archive,
                                                 const std::vector<const Member*>& members) {
  std::vector<std::string> args{"unzip", "-q", "-j", "-n", archive};
  for (const Member* member : members) args.push_back(unzip_pattern(member->name));
  return args;
}

// arj drives the host's arj, which exits with this status when the disk is
// full.
constexpr int arj_disk_full = 5;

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

const char* arj_refuses_name(const Member& member) {
  return arj_never_ends_on(member.name) ? "a stored name arj never finishes extracting" : nullptr;
}

// lha drives lhasa, which says nothing particular when the disk is full.
std::vector<std::string> lha_list_arguments(const std::string& archive) { return {"lha", "v", archive}; }

// x with i: extract without the stored path; q: quietly.
std::vector<std::string> lha_extract_arguments(const std::string& archive, const std::vector<const Member*>& members) {
  std::vector<std::string> args{"lha", "xiq", archive};
  for (const Member* member : members) args.push_back(member->name);
  return args;
}

// "e" (in either case) must come first for arj and lha.
bool extract_word(const std::vector<std::string>& args) { return !args.empty() && (args[0] == "e" || args[0] == "E"); }

int run_pkunzip(const std::vector<std::string>& args, Decoding decoding) {
  const Archiver archiver{
      .adapter = "pkunzip",
      .program = "unzip",
      .extension = "ZIP",
      .list_arguments = unzip_list_arguments,
      .parse_listing = parse_zipinfo,
      .extract_arguments = unzip_extract_arguments,
      .ambiguous_members = unzip_ambiguous,
      .good_statuses = {0, 1},  // 1: a warning, such as a leading '/' or "../" taken off a stored path
      .unset_environment = {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"},
      .read_directory = read_zip_directory,
      .disk_full_statuses = {unzip_disk_full},
  };
  return exit_status(run_adapter(archiver, args, decoding));
}

int run_arj(const std::vector<std::string>& args, Decoding decoding) {
  if (!extract_word(args)) {
    std::fputs("arj: usage: arj e ARCHIVE [MEMBERS...]\r\n", stderr);
    return exit_status(AdapterStatus::usage);
  }
  const Archiver archiver{
      .adapter = "arj",
      .program = "arj",
      .extension = "ARJ",
      .list_arguments = arj_list_arguments,
      .parse_listing = parse_arj_listing,
      .extract_arguments = arj_extract_arguments,
      .refuses_name = arj_refuses_name,
      .good_statuses = {0},
      .unset_environment = {"ARJ_SW"},
      .read_directory = read_arj_directory,
      .read_damaged_directory = read_damaged_arj_directory,
      // arj searches the archive's folder for its name as a wildcard: it
      // gets a link in our work folder, so that a large folder is not read
      // for that.
      .link_archive = true,
      .disk_full_statuses = {arj_disk_full},
  };
  return exit_status(run_adapter(archiver, {args.begin() + 1, args.end()}, decoding));
}

int run_lha(const std::vector<std::string>& args, Decoding decoding) {
  if (!extract_word(args)) {
    std::fputs("lha: usage: lha e ARCHIVE [MEMBERS...]\r\n", stderr);
    return exit_status(AdapterStatus::usage);
  }
  const Archiver archiver{
      .adapter = "lha",
      .program = "lha",
      .extension = "LZH",
      .list_arguments = lha_list_arguments,
      .parse_listing = parse_lha_listing,
      .extract_arguments = lha_extract_arguments,
      .ambiguous_members = lha_ambiguous,
      .good_statuses = {0},
      .unset_environment = {},
      .read_directory = read_lzh_directory,
      .lists_any_file = true,
      .takes_every_namesake = true,
  };
  return exit_status(run_adapter(archiver, {args.begin() + 1, args.end()}, decoding));
}

}  // namespace

int pkunzip_main(const std::vector<std::string>& args) { return run_pkunzip(args, Decoding::in_process_where_it_serves); }
int arj_main(const std::vector<std::string>& args) { return run_arj(args, Decoding::in_process_where_it_serves); }
int lha_main(const std::vector<std::string>& args) { return run_lha(args, Decoding::in_process_where_it_serves); }

int run_adapter_named(std::string_view program, const std::vector<std::string>& args, Decoding decoding) {
  if (program == "pkunzip") return run_pkunzip(args, decoding);
  if (program == "arj") return run_arj(args, decoding);
  if (program == "lha") return run_lha(args, decoding);
  return exit_status(AdapterStatus::usage);
}

AdapterMain adapter_main(std::string_view program) {
  if (program == "pkunzip") return pkunzip_main;
  if (program == "arj") return arj_main;
  if (program == "lha") return lha_main;
  return nullptr;
}

}  // namespace dos
