// The adapters' parsers of their archivers' listings over arbitrary bytes:
// never crash, and every member they report has a name that stands in the
// listing.
#include <cstdlib>
#include <string_view>

#include "dos/formats/archiver_listings.h"
#include "dos/formats/member_names.h"
#include "textrt/system/dos_text.h"

namespace {

void check(const std::vector<dos::Member>& members, std::string_view listing) {
  for (const dos::Member& member : members) {
    if (member.name.empty() || listing.find(member.name) == std::string_view::npos) std::abort();
    (void)dos::last_component(member.name);
    (void)textrt::system::is_valid_8_3(textrt::system::upper_ascii(dos::last_component(member.name)));
    (void)dos::unzip_pattern(member.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the archiver whose listing the rest is.
  const std::string_view listing(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: check(dos::parse_zipinfo(listing), listing); break;
    case 1: check(dos::parse_lha_listing(listing), listing); break;
    default: check(dos::parse_arj_listing(listing), listing); break;
  }
  return 0;
}
