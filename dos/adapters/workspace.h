// Where an adapter's archiver extracts, and how what it left is put into
// the current directory: the private work folder, the plain files found in
// it, and a file moved into place without ever replacing another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textrt/dosnames/beneath.h"
#include "textrt/dosnames/dos_names.h"

namespace dos {

// Removes everything in the folder, but not the folder; links are removed,
// never followed.
void empty_folder(const std::string& path);

// Whether the work folder holds the extractions' folders alone, or other
// files beside them (a link to the archive).
enum class WorkFolderHolds { extractions_only, more_than_extractions };

// The private work folder of one adapter run, ".textrt-XXXXXX" in the
// folder the members go into (its dot hides it from the DOS side; there it
// is on their file system, and goes with that folder), made on first use
// and removed with all it holds when the object goes.
class Workspace {
 public:
  Workspace() = default;
  // The host folder the work folder is made in: "." until set.
  void place_in(std::string folder) { base_ = std::move(folder); }
  [[nodiscard]] const std::string& base() const { return base_; }
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // A fresh empty folder for one archiver run; empty when none can be made.
  // The first may be the work folder itself when it holds the extractions
  // alone: a folder less to make and remove.
  [[nodiscard]] std::string new_folder(WorkFolderHolds holds);
  // The work folder; empty before the first new_folder.
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string base_ = ".";
  std::string path_;
  int next_ = 0;
};

struct ExtractedFile {
  std::string name;
  std::uint64_t size = 0;
};

// The files an extraction left in folder. False when anything there is not
// a plain file of its own (a link, a hard link, a device): then the
// extraction is not to be trusted at all.
[[nodiscard]] bool plain_files_in(const std::string& folder, std::vector<ExtractedFile>& found);

// Whether a file is put where none is, or over the existing file the user
// allowed to be replaced.
enum class Placing { new_file, over_existing };

enum class Placed { done, exists, failed };

// Why an existing file of a member's name is not to be replaced, or nullptr:
// a folder or device, and as for every output, a hidden file, a link, or a
// file of more than one hard link.
[[nodiscard]] const char* refusal_to_replace(const textrt::dosnames::Entry& existing);

// Moves an extracted file to target, its folder opened beneath the drive's
// root, with no modes from the archive (no set-id bits, nothing that shuts
// us out). A new file never replaces one that appeared there meanwhile
// (exists); replacing an existing file replaces the entry itself, never what
// a link there points to. On failed, errno says why.
[[nodiscard]] Placed put_into_place(const std::string& extracted, const textrt::dosnames::HostPlace& target,
                                    Placing placing);

// Gives the file open on fd, one without a name (O_TMPFILE), the name
// target where no file is, as put_into_place does for a new file.
[[nodiscard]] Placed name_into_place(int fd, const textrt::dosnames::HostPlace& target);

}  // namespace dos
