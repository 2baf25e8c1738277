// What the archiver adapters read from the real archivers' listings, and the
// pure helpers around member names. Every function here is bytes in, values
// out: no file system, no processes, so a fuzzer can call them directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

enum class MemberKind { file, directory, link, other };

// One member as an archiver's listing shows it.
struct Member {
  std::string name;         // the stored name as the listing shows it, path included
  std::string shown;        // the whole name column (for a link, " -> target" too)
  std::uint64_t size = 0;   // original (uncompressed) size
  MemberKind kind = MemberKind::file;
  std::string number;       // the archiver's own sequence number, where it has one
};

// `unzip -Z -s` (zipinfo short format): one line per member,
// "-rw-r--r--  3.0 unx     1234 tx defN 26-Dec-22 18:37 docs/File_Id.Diz".
std::vector<Member> parse_zipinfo(std::string_view listing);
// `lha v` of lhasa: one line per member,
// "-rw-r--r--     1000/1000     10      10 100.0% -lh0- aba4 May 17  2024 name".
std::vector<Member> parse_lha_listing(std::string_view listing);
// `arj v`: "001) docs/File_Id.Diz" then a line of sizes, date and attributes,
// "11 UNIX              6          6 1.000 26-12-22 18:49:05 -rw-r--r-- ---  +0".
std::vector<Member> parse_arj_listing(std::string_view listing);

// The last path component of a stored name ('/' and '\' both separate).
std::string_view last_component(std::string_view name);
// Upper-cases a to z only, as DOS does.
std::string upper_ascii(std::string_view text);
// Whether an upper-cased name is a plain DOS 8.3 name: a name part of 1 to 8
// characters, an optional dot and extension of up to 3, no space, no control
// character and none of the characters DOS refuses in names.
bool fits_8_3(std::string_view name);

// An unzip file pattern that matches exactly the stored name: the pattern
// characters \ [ ] * ? are escaped, and so is a leading '-', which unzip
// would take for an option.
std::string unzip_pattern(std::string_view name);
// Whether an lhasa file pattern could match a stored name. lhasa matches with
// * and ? (perhaps [...]); this answers yes when any of those readings or
// plain equality matches, so that a "no" is certain.
bool lha_pattern_may_match(std::string_view pattern, std::string_view name);

}  // namespace dos
