/*
 * Decodes one member and passes its bytes on piece by piece, so that no more than a piece of
 * output is held here for a ZIP or LZH member. ARJ members go to their own decoder; the others run
 * through libarchive, which pulls input through callbacks sharing one position in the archive.
 * That position starts at the member's header, so the first entry libarchive reports has to be the
 * wanted one. The verdict comes after the last piece: bytes handed to the writer count for nothing
 * unless the result is whole.
 */
#include "dos/formats/member_data.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dos/formats/arj_data.h"
#include "dos/formats/bytes.h"
#include "dos/formats/member_names.h"
#include "textrt/system/crc.h"
#include "textrt/system/dos_text.h"

namespace dos {

using textrt::system::upper_ascii;

// The running value travels in 32 bits for both widths, so one begun for LZH must not be carried
// on under another format.
std::uint32_t data_crc(DataFormat format, std::string_view bytes, std::uint32_t crc) {
  if (format == DataFormat::lzh) return textrt::system::crc16_update(static_cast<std::uint16_t>(crc), bytes);
  return textrt::system::crc32_update(crc, bytes);
}

namespace {

// The archive's bytes reach libarchive in pieces of this size.
constexpr std::size_t read_piece = 64u << 10;

// The archive from the member's header on, as libarchive reads it.
struct Source {
  const ArchiveBytes& archive;
  std::uint64_t at;
  // Backs the buffer lent to libarchive, so it has to stay unchanged until the next read.
  std::string piece = {};
};

// Follows libarchive's read contract: 0 means the end of input, a negative code an error. With
// 100,000 bytes left, successive calls give 65,536, then 34,464, then 0.
la_ssize_t read_source(struct archive*, void* data, const void** buffer) {
  Source& source = *static_cast<Source*>(data);
  if (source.at >= source.archive.size) return 0;
  const std::size_t length =
      static_cast<std::size_t>(std::min<std::uint64_t>(read_piece, source.archive.size - source.at));
  if (!read_exact(source.archive, source.at, length, source.piece)) return ARCHIVE_FATAL;
  source.at += length;
  *buffer = source.piece.data();
  return static_cast<la_ssize_t>(length);
}

la_int64_t skip_source(struct archive*, void* data, la_int64_t request) {
  Source& source = *static_cast<Source*>(data);
  if (request <= 0) return 0;
  // Taking the smaller value first keeps the unsigned subtraction from wrapping should the
  // position lie past the end.
  const std::uint64_t left = source.archive.size - std::min(source.at, source.archive.size);
  const std::uint64_t skipped = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
  source.at += skipped;
  // Reports what was really skipped: a request for 100 with 10 left moves on by 10 and returns 10.
  return static_cast<la_int64_t>(skipped);
}

struct ReaderGone {
  void operator()(struct archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<struct archive, ReaderGone>;

// Whether libarchive's first entry is the member our reader found there.
bool entry_is_member(struct archive_entry* entry, const Member& member) {
  if (archive_entry_filetype(entry) != AE_IFREG) return false;
  const char* path = archive_entry_pathname(entry);
  // Folders and ASCII case are left out of the comparison, so "DIR\Readme.txt" agrees with
  // "README.TXT".
  if (path == nullptr || upper_ascii(last_component(path)) != upper_ascii(last_component(member.name))) return false;
  // A streamed ZIP entry may not know its size yet; it passes here, and the byte count in
  // decode_member settles it.
  return !archive_entry_size_is_set(entry) || archive_entry_size(entry) == static_cast<la_int64_t>(member.size);
}

}  // namespace

bool decodes_in_process(const Member& member) {
  // Testing for stored data first is what makes the dereference below valid, here and in
  // decode_member.
  if (!member.stored || member.kind != MemberKind::file) return false;
  const StoredData& stored = *member.stored;
  if (stored.format == DataFormat::zip)
    return !stored.encrypted && (stored.method == "0" || stored.method == "8" || stored.method == "12");
  if (stored.format == DataFormat::arj) return decodes_arj_member(member);
  return stored.method == "-lh0-" || stored.method == "-lh5-" || stored.method == "-lh6-" || stored.method == "-lh7-";
}

Decoded decode_member(const ArchiveBytes& archive, const Member& member, std::uint64_t cap,
                      const std::function<bool(std::string_view piece)>& write) {
  if (!decodes_in_process(member) || member.size > cap || member.stored->header_offset >= archive.size)
    return Decoded::refused;
  const StoredData& stored = *member.stored;
  if (stored.format == DataFormat::arj) return decode_arj_member(archive, member, cap, write);
  Reader reader(archive_read_new());
  if (!reader) return Decoded::refused;
  // The streamable ZIP reader works forward from a local header and needs no central directory,
  // which suits input that starts in the middle of an archive.
  const int supported = stored.format == DataFormat::zip ? archive_read_support_format_zip_streamable(reader.get())
                                                         : archive_read_support_format_lha(reader.get());
  Source source{.archive = archive, .at = stored.header_offset};
  if (supported != ARCHIVE_OK ||
      archive_read_open2(reader.get(), &source, nullptr, read_source, skip_source, nullptr) != ARCHIVE_OK)
    return Decoded::refused;
  struct archive_entry* entry = nullptr;
  // A mere warning from libarchive is not ARCHIVE_OK either, so it refuses the member too.
  if (archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK || !entry_is_member(entry, member))
    return Decoded::refused;
  std::uint64_t total = 0;
  std::uint32_t crc = 0;
  // Room for the whole member and one byte more (a member that is longer
  // than its directory says is refused), up to a piece: a small member's
  // room costs no more than it needs.
  std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(read_piece, member.size + 1)), '\0');
  while (true) {
    const la_ssize_t n = archive_read_data(reader.get(), piece.data(), piece.size());
    if (n < 0) return Decoded::refused;
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    // Tested before the write, so the writer gets at most member.size bytes, which is within the
    // cap. A 10-byte member has an 11-byte buffer; if 11 bytes arrive, nothing of that piece is
    // written.
    if (total > member.size) return Decoded::refused;
    const std::string_view bytes(piece.data(), static_cast<std::size_t>(n));
    crc = data_crc(stored.format, bytes, crc);
    if (!write(bytes)) return Decoded::failed;
  }
  // Catches data that ended early as well as data of the right length but the wrong content.
  return total == member.size && crc == stored.crc ? Decoded::whole : Decoded::refused;
}

}  // namespace dos
