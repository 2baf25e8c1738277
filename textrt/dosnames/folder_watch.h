// Folders whose host names are kept in memory, and kept current by the
// system's notice of every change made to them (inotify), so that a lookup by
// DOS name costs neither a read of the folder nor a look at each spelling of
// the name.
//
// A folder is kept only on a file system where the notice misses nothing:
// the local ones (ext2/3/4, xfs, btrfs, tmpfs, f2fs). On any other (NFS,
// SMB, FUSE, overlay, ...) lookups read the folder or look names up each
// time, as they would without this unit. The notice is taken before the
// folder is read, and every lookup first applies what has come in since the
// last one, so the names kept are the folder's names whenever a change made
// before the lookup has returned; a notice the system lost (its queue full),
// a folder moved or deleted, or anything unexpected drops what was kept, and
// the next lookup reads the folder again.
//
// The kept names only ever answer which host name a DOS name reaches. What
// is done with the file (open, create, rename, delete) still goes through
// the careful paths with their guards in the kernel, so an answer that a
// change made a moment later has outdated can never overwrite a file.
//
// What is kept of the current folder is handed to the commands the library
// starts (folder_handover.h).
//
// The kept folders are the process's own: a fork of it (without exec)
// starts with none, and keeps folders by notices of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textrt::dosnames {

// Whether the notice sees every change on a file system of this type (the
// f_type of statfs).
[[nodiscard]] bool notices_every_change(long file_system_type);

// The host name seen as dos_name (in capitals) in the open folder (an
// O_PATH descriptor will do), or empty when there is none; answered from
// the folder's kept names, which are read first when it is not kept yet.
// Nothing when the folder cannot be kept (not a local file system, no
// notice to be had, a read that fails): the caller then looks the name up
// itself.
[[nodiscard]] std::optional<std::string> kept_host_name(int folder_fd, std::string_view dos_name);

// What the hand-over (folder_handover.h) takes from the kept folders.

// The lowest number of the kept folders' own descriptors, so that moving a
// hand-over's descriptors to 3, 4, 5 and 6 overwrites none of them.
inline constexpr int lowest_kept_descriptor = 10;

// The same descriptor at lowest_kept_descriptor or above (fd is closed), or
// -1.
[[nodiscard]] int high_descriptor(int fd);

// A descriptor's path under /proc, by which a watch is taken of just the
// folder that descriptor has open, whatever its name is by now.
[[nodiscard]] std::string descriptor_path(int fd);

// The names of a kept folder as handed to a command: two memory files, the
// table of its names (made once and handed again, read in place by
// keep_by_handed_notice) and the changes since it was made. Each
// descriptor is the caller's to close.
struct HandedNames {
  int table = -1;
  int changes = -1;
};

// When the folder open at folder_fd is kept: puts the commands' notice's
// watch of it in place (notice and watch set), empties that notice, and
// gives the folder's names as they are then, each part sealed in a memory
// file by seal, so that every change from then on waits in the notice.
// Nothing when the folder is not kept or no watch can be had.
[[nodiscard]] std::optional<HandedNames> seal_for_commands(int folder_fd, int& notice, int& watch,
                                                           const std::function<int(std::string_view)>& seal);

// From now on no folder is kept by a watch of this program's own (a program
// handed its folder: a watch of its own would cost more at its end than its
// few lookups save).
void keep_no_folder_by_own_watch();

// Keeps the folder open at folder_fd with the names of the table in the
// memory file table_fd (mapped and read in place, each part checked when
// read: a command's cost does not grow with the folder) with the changes in
// changes_fd on top, by the watch of a notice handed over, whose watch of the folder was in place before the
// names were written: every change since waits in it and is applied on top
// of them (each says how a name is now, so one that came before the names
// were written changes nothing). The watch is checked to be that one (a
// watch made anew would have missed what came before); the notice is
// duplicated for keeping. False when the folder cannot be kept so.
[[nodiscard]] bool keep_by_handed_notice(int folder_fd, int notice_fd, int watch, int table_fd, int changes_fd);

}  // namespace textrt::dosnames
