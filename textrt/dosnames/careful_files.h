// Files by DOS name: the one face of the DOS-names side that the library's
// units and the outside programs call (below), and under it the work on the
// host files that DOS names reach, done with the system's own guards: every
// path resolved beneath its drive's root (beneath.h), and writing that never
// goes through a hidden name, a symbolic link, a second hard link or a
// device. The library's files, the interpreter's redirections and the
// adapters all write this way.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// ---------------------------------------------------------------------------
// The face of DOS names: what the library's units and the outside programs
// call to find, open, create, list, rename and remove files and folders by
// DOS name. Each call goes down once and gives one result: a value, or the
// failure code of the first check that failed, in the order the calls
// above make them.

namespace textrt::dosnames {

// A value, or the failure code of what went wrong.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value is a result
  Result(Code failure) : code_(failure) {}       // NOLINT: so is a failure (never Code::none)
  [[nodiscard]] bool ok() const { return code_ == Code::none; }
  [[nodiscard]] Code code() const { return code_; }
  [[nodiscard]] T& operator*() { return value_; }
  [[nodiscard]] const T& operator*() const { return value_; }
  [[nodiscard]] T* operator->() { return &value_; }
  [[nodiscard]] const T* operator->() const { return &value_; }

 private:
  T value_{};
  Code code_ = Code::none;
};

// How a typed name is read: as a DOS name alone (expand_name), or also as
// the host name of an existing file (expand_file_name).
enum class Naming { dos_name, or_host_name };

// The full name of a name, every failure of its expansion a failure
// (a ".." above the root too).
[[nodiscard]] Result<FullName> full_name(std::string_view name, Naming naming);

// An existing entry, as find_entry finds it.
struct Found {
  Entry entry;
  HostPlace place;
};
[[nodiscard]] Result<Found> find(const FullName& name);

// An existing regular file (a link counts as what it points to): as find
// finds it, file_not_found when it is something else.
[[nodiscard]] Result<Found> find_file(const FullName& name);
// The real host path of a place, for a program that is given a path
// (resolved_path).
[[nodiscard]] Result<std::string> host_path(const HostPlace& place);

// A file opened by its name: the name, the descriptor and what fstat gave.
struct OpenedFile {
  FullName name;
  Descriptor fd = Descriptor();
  struct stat status {};
};
// What an open asks for: reading, or writing as given.
struct Opening {
  bool output = false;
  Writing writing = Writing::keep;
};
inline constexpr Opening for_input{};
[[nodiscard]] constexpr Opening for_output(Writing writing) { return Opening{.output = true, .writing = writing}; }

// The caller's own checks of the full name, made between the expansion and
// the open: given the full name and the expansion's path_not_found (a ".."
// above the root, else Code::none), it gives the failure that stops the
// open, or Code::none.
using NameCheck = std::function<Code(const FullName& name, Code above_root)>;

// Opens the file a typed name names (read as Naming::or_host_name), in one
// go and in this order: the expansion's failures (but for path_not_found),
// a wildcard (bad_file_name), check (which decides where a path above the
// root fails), a name of a folder (path_not_found when it is missing, else
// path_file_access_error). For input then: the entry found, no folder
// (path_file_access_error), opened beneath its drive's root, and a regular
// file (file_not_found for a device, a fifo or a socket). For output: as
// open_for_output does.
[[nodiscard]] Result<OpenedFile> open_file(std::string_view name, Opening opening, const NameCheck& check);

// The host folder of a full name's directories (host_directory), and the
// listing of it (list_folder).
[[nodiscard]] Result<HostPlace> folder_of(const FullName& name);
[[nodiscard]] Result<FolderEntries> list(const FullName& name);
// The entries of a host folder (list_directory).
[[nodiscard]] Result<std::vector<Entry>> list(const HostPlace& folder);
// Where a new file or folder of this name goes (new_file_place).
[[nodiscard]] Result<HostPlace> new_place(const FullName& name);

// Makes the folder a full name names: path_file_access_error when something
// of that name is there, else as new_place fails; the host's refusal as a
// folder's is told.
[[nodiscard]] Code make_folder(const FullName& name);
// Removes the folder at a place (not a drive's root: the caller checks).
[[nodiscard]] Code remove_folder(const HostPlace& place);
// Removes a file's entry (remove_host_file); renames never replacing
// (rename_host_file).
[[nodiscard]] Code remove(const HostPlace& place);
[[nodiscard]] Code rename(const HostPlace& from, const HostPlace& to);
// Removes the entry at a place only while it is still the very file that
// was: the entry itself (never what a link points to) of the same device
// and inode. file_not_found when another file is there now or none.
[[nodiscard]] Code remove_if_same(const HostPlace& place, const struct stat& was);

// What a place names, as fstat tells it: a link followed beneath the root,
// or the entry itself when links are not followed. The failure of the open
// as an open for input's.
enum class Links { followed, not_followed };
[[nodiscard]] Result<struct stat> status(const HostPlace& place, Links links = Links::followed);
// Sets the modification time of a regular file of one link (never through a
// link: path_file_access_error), its access time kept.
[[nodiscard]] Code set_modified(const HostPlace& place, const struct timespec& modified);
// The DOS name a host name of a folder is seen as, its plain name or its
// alias: file_not_found when the folder holds no such name, else the code
// of a folder that cannot be found or read.
[[nodiscard]] Result<std::string> dos_name_seen(const FullName& folder, const std::string& host_name);

}  // namespace textrt::dosnames
