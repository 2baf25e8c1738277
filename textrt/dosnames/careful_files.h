// Work on the host files that DOS names reach, done with the system's own
// guards: every path resolved beneath its drive's root (beneath.h), and
// writing that never goes through a hidden name, a symbolic link, a second
// hard link or a device. The library's files, the interpreter's
// redirections and the adapters all write this way.
#pragma once

#include <string>

#include "textrt/codes.h"
#include "textrt/dosnames/dos_names.h"

namespace textrt::dosnames {

// What an output open does with what an existing file holds.
enum class Writing {
  keep,      // nothing yet: the library truncates at its first write
  truncate,  // emptied at once
  append,    // written after its end
  update,    // kept as it is, read and written anywhere (O_RDWR)
};

// Why an existing entry is not to be opened for output, or Code::none. As on
// a DOS volume an existing hidden file is never opened for output; nor is a
// folder or a read-only file (the DOS layer refuses a read-only file itself:
// the host would let its owner write it); nor is anything written through a
// symbolic link, into a file of more than one hard link (its other names may
// lie anywhere) or into what is not a regular file. Each is
// path_file_access_error.
[[nodiscard]] Code output_refusal(const Entry& entry);

// Opens the file a full name names for output, beneath its drive's root: an
// existing one when output_refusal allows it, opened with O_NOFOLLOW and
// checked again on the descriptor (a regular file of one link); otherwise a
// new file made with O_EXCL under the DOS name in capitals. The name must
// have a last component without a wildcard. Code::none with fd set, or the
// failure code (path_not_found for a folder that leads out of the drive;
// bad_file_name for a host name typed, expand_file_name).
[[nodiscard]] Code open_for_output(const FullName& name, Writing writing, int& fd);

// Opens an existing file for input beneath its drive's root: a link is
// followed while it stays inside, one that leads out is path_not_found. The
// open does not wait for a fifo's writer; the caller checks the kind.
[[nodiscard]] Code open_for_input(const HostPlace& place, int& fd);

// Removes the entry itself: a link goes, not what it points to.
[[nodiscard]] Code remove_host_file(const HostPlace& place);

// Renames from to to, never replacing a file that is at to.
[[nodiscard]] Code rename_host_file(const HostPlace& from, const HostPlace& to);
// The same for a name in one open folder and a name in another.
[[nodiscard]] Code rename_never_replacing(int from_folder, const std::string& from, int to_folder,
                                         const std::string& to);

// The real host path of a place resolved beneath its root, for a program
// that is given a path: path_not_found when it leads out of the drive,
// file_not_found when it is not there.
[[nodiscard]] Code resolved_path(const HostPlace& place, std::string& path);

}  // namespace textrt::dosnames
