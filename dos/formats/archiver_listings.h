// The members the real archivers list, read from their listings. Bytes in,
// values out: no file system, no processes, so a fuzzer can call them
// directly. A line that is not of a member's shape is no member.
#pragma once

#include <string_view>
#include <vector>

#include "dos/formats/member.h"

namespace dos {

// `unzip -Z -s` (zipinfo short format): one line per member,
// "-rw-r--r--  3.0 unx     1234 tx defN 26-Dec-22 18:37 docs/File_Id.Diz".
[[nodiscard]] std::vector<Member> parse_zipinfo(std::string_view listing);
// `lha v` of lhasa: one line per member,
// "-rw-r--r--     1000/1000     10      10 100.0% -lh0- aba4 May 17  2024 name".
[[nodiscard]] std::vector<Member> parse_lha_listing(std::string_view listing);
// `arj v`: "001) docs/File_Id.Diz" then a line of sizes, date and attributes,
// "11 UNIX              6          6 1.000 26-12-22 18:49:05 -rw-r--r-- ---  +0".
[[nodiscard]] std::vector<Member> parse_arj_listing(std::string_view listing);

}  // namespace dos
