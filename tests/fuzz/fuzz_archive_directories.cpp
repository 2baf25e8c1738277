// The in-process readers of archive directories over arbitrary bytes: never
// crash, never read out of bounds, and every member they report has a name
// of printable characters (for ZIP and ARJ one that stands in the bytes as
// it is) and, for ARJ, a sequence number.
#include <cstdlib>
#include <string_view>

#include "dos/formats/arj_directory.h"
#include "dos/formats/lzh_directory.h"
#include "dos/formats/member_names.h"
#include "textrt/system/dos_text.h"
#include "dos/formats/zip_directory.h"
#include "tests/unit/memory_archive_fixture.h"

namespace {

bool printable(std::string_view text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return !text.empty();
}

void check(bool taken, const std::vector<dos::Member>& members, std::string_view bytes, bool verbatim) {
  if (!taken && !members.empty()) std::abort();
  for (const dos::Member& member : members) {
    if (!printable(member.name) || !printable(member.shown)) std::abort();
    if (verbatim && bytes.find(member.name) == std::string_view::npos) std::abort();
    (void)textrt::system::is_valid_8_3(textrt::system::upper_ascii(dos::last_component(member.name)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the kind of archive the rest is.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const dos::ArchiveBytes archive = bytes_in_memory(bytes);
  std::vector<dos::Member> members;
  switch (data[0] % 3) {
    case 0: check(dos::read_zip_directory(archive, members), members, bytes, true); break;
    case 1: check(dos::read_lzh_directory(archive, members), members, bytes, false); break;
    default: {
      const bool taken = dos::read_arj_directory(archive, members);
      check(taken, members, bytes, true);
      for (const dos::Member& member : members)
        if (member.number.size() < 3) std::abort();
      break;
    }
  }
  return 0;
}
