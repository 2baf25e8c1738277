// One member of an archive, as the archivers' listings show it and as the
// directory readers give it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dos {

enum class MemberKind { file, directory, link, other };

// The formats whose member data this process can decode itself.
enum class DataFormat { zip, lzh, arj };

// How a member's data is stored, as a directory reader of ours finds it in
// the archive's own headers (a member from an archiver's listing has none).
struct StoredData {
  DataFormat format = DataFormat::zip;
  std::uint64_t header_offset = 0;  // of the member's own (local) header, from the archive's start
  std::string method = {};          // ZIP, ARJ: the method's number ("8", deflated); LZH: "-lh5-"
  std::uint32_t crc = 0;            // of the data: CRC-32 for ZIP and ARJ, CRC-16 for LZH
  bool encrypted = false;           // ARJ: garbled
  bool multi_volume = false;        // ARJ: the member or the archive goes on in another volume
  bool written_as_7_bits = false;   // ARJ: a text made on another host, which arj writes with
                                    // every byte's high bit cleared (the CRC is of the original)
};

struct Member {
  std::string name = {};    // the stored name as the listing shows it, path included
  std::string shown = {};   // the whole name column (for a link, " -> target" too)
  std::uint64_t size = 0;   // original (uncompressed) size
  MemberKind kind = MemberKind::file;
  std::string number = {};  // the archiver's own sequence number, where it has one
  std::optional<StoredData> stored = std::nullopt;
};

}  // namespace dos
