// How host errors are reported: for each operation on the host file system,
// one table of the failure code each errno value gives, and the code of any
// value the table does not list.
#pragma once

#include <cerrno>
#include <span>

#include "textrt/codes.h"

namespace textrt::system {

struct ErrnoCode {
  int error;
  Code code;
};

struct ErrnoTable {
  std::span<const ErrnoCode> listed;
  Code otherwise;
};

// The code the operation of the table gives for the errno value.
[[nodiscard]] constexpr Code code_for_errno(const ErrnoTable& table, int error) {
  for (const ErrnoCode& row : table.listed) {
    if (row.error == error) return row.code;
  }
  return table.otherwise;
}

namespace errno_rows {

inline constexpr ErrnoCode read_folder[] = {
    {ENOENT, Code::path_not_found},         {ENOTDIR, Code::path_not_found},
    {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error},
    {EISDIR, Code::path_file_access_error}, {EROFS, Code::permission_denied},
    {EBUSY, Code::permission_denied},       {ETXTBSY, Code::permission_denied},
    {EAGAIN, Code::permission_denied},      {EMFILE, Code::too_many_files},
    {ENFILE, Code::too_many_files},         {ENOSPC, Code::disk_full},
    {EDQUOT, Code::disk_full},              {EFBIG, Code::disk_full},
    {ENOMEDIUM, Code::disk_not_ready},      {EXDEV, Code::rename_across_disks},
    {EEXIST, Code::file_already_exists},
};

// A folder opened on the way to a name, beneath the drive's root: one that
// is not there, is no folder, or leads out of the drive (EXDEV from the
// resolution beneath the root, ELOOP from a link met with O_NOFOLLOW).
inline constexpr ErrnoCode open_folder[] = {
    {ENOENT, Code::path_not_found},         {ENOTDIR, Code::path_not_found},
    {EXDEV, Code::path_not_found},          {ELOOP, Code::path_not_found},
    {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error},
    {EISDIR, Code::path_file_access_error}, {EROFS, Code::permission_denied},
    {EBUSY, Code::permission_denied},       {ETXTBSY, Code::permission_denied},
    {EAGAIN, Code::permission_denied},      {EMFILE, Code::too_many_files},
    {ENFILE, Code::too_many_files},         {ENOSPC, Code::disk_full},
    {EDQUOT, Code::disk_full},              {EFBIG, Code::disk_full},
    {ENOMEDIUM, Code::disk_not_ready},      {EEXIST, Code::file_already_exists},
};

// EXDEV: the path leads out of the drive. ENXIO: a socket, or a device
// without a driver behind it, which is no ordinary file to read.
inline constexpr ErrnoCode open_file[] = {
    {ENOENT, Code::file_not_found},         {ENOTDIR, Code::path_not_found},
    {EXDEV, Code::path_not_found},          {ENXIO, Code::file_not_found},
    {EMFILE, Code::too_many_files},         {ENFILE, Code::too_many_files},
    {EROFS, Code::permission_denied},       {EBUSY, Code::permission_denied},
    {ETXTBSY, Code::permission_denied},     {EAGAIN, Code::permission_denied},
    {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error},
    {EISDIR, Code::path_file_access_error}, {ENOSPC, Code::path_file_access_error},
    {EDQUOT, Code::path_file_access_error}, {EFBIG, Code::path_file_access_error},
    {ENOMEDIUM, Code::path_file_access_error}, {EEXIST, Code::path_file_access_error},
};

// As open_file, but a file that became a link meanwhile (ELOOP under
// O_NOFOLLOW), or a fifo without a reader (ENXIO), is no file to write.
inline constexpr ErrnoCode open_output[] = {
    {ENOENT, Code::file_not_found},         {ENOTDIR, Code::path_not_found},
    {EXDEV, Code::path_not_found},          {ENXIO, Code::path_file_access_error},
    {ELOOP, Code::path_file_access_error},  {EMFILE, Code::too_many_files},
    {ENFILE, Code::too_many_files},         {EROFS, Code::permission_denied},
    {EBUSY, Code::permission_denied},       {ETXTBSY, Code::permission_denied},
    {EAGAIN, Code::permission_denied},      {EACCES, Code::path_file_access_error},
    {EPERM, Code::path_file_access_error},  {EISDIR, Code::path_file_access_error},
    {ENOSPC, Code::path_file_access_error}, {EDQUOT, Code::path_file_access_error},
    {EFBIG, Code::path_file_access_error},  {ENOMEDIUM, Code::path_file_access_error},
    {EEXIST, Code::path_file_access_error},
};

inline constexpr ErrnoCode create_file[] = {
    {EMFILE, Code::too_many_files},   {ENFILE, Code::too_many_files},
    {ENOSPC, Code::too_many_files},   {EDQUOT, Code::too_many_files},
    {EROFS, Code::permission_denied}, {ENOENT, Code::path_not_found},
    {ENOTDIR, Code::path_not_found},  {EXDEV, Code::path_not_found},
    {EIO, Code::device_io_error},
};

inline constexpr ErrnoCode read_file[] = {
    {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error},
    {EISDIR, Code::path_file_access_error}, {EROFS, Code::permission_denied},
    {EBUSY, Code::permission_denied},       {ETXTBSY, Code::permission_denied},
    {EAGAIN, Code::permission_denied},      {EMFILE, Code::too_many_files},
    {ENFILE, Code::too_many_files},         {ENOSPC, Code::disk_full},
    {EDQUOT, Code::disk_full},              {EFBIG, Code::disk_full},
    {ENOMEDIUM, Code::disk_not_ready},
};

inline constexpr ErrnoCode write_file[] = {
    {EROFS, Code::permission_denied},       {EBUSY, Code::permission_denied},
    {ETXTBSY, Code::permission_denied},     {EAGAIN, Code::permission_denied},
    {ENOSPC, Code::disk_full},              {EDQUOT, Code::disk_full},
    {EFBIG, Code::disk_full},               {EIO, Code::device_io_error},
    {ENOENT, Code::path_file_access_error}, {ENOTDIR, Code::path_file_access_error},
    {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error},
    {EISDIR, Code::path_file_access_error}, {EMFILE, Code::path_file_access_error},
    {ENFILE, Code::path_file_access_error}, {ENOMEDIUM, Code::path_file_access_error},
    {EXDEV, Code::path_file_access_error},  {EEXIST, Code::path_file_access_error},
};

inline constexpr ErrnoCode delete_file[] = {
    {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error},
    {EROFS, Code::permission_denied},       {EBUSY, Code::permission_denied},
    {EIO, Code::device_io_error},           {EXDEV, Code::path_not_found},
};

inline constexpr ErrnoCode rename_file[] = {
    {EEXIST, Code::file_already_exists}, {ENOTEMPTY, Code::file_already_exists},
    {EACCES, Code::file_already_exists}, {EPERM, Code::file_already_exists},
    {EROFS, Code::file_already_exists},  {EBUSY, Code::file_already_exists},
    {EISDIR, Code::file_already_exists}, {EXDEV, Code::rename_across_disks},
    {ENOENT, Code::file_not_found},      {ENOTDIR, Code::path_not_found},
};

inline constexpr ErrnoCode change_folder[] = {
    {EEXIST, Code::path_file_access_error}, {ENOTEMPTY, Code::path_file_access_error},
    {EBUSY, Code::path_file_access_error},  {EACCES, Code::path_file_access_error},
    {EPERM, Code::path_file_access_error},  {ENOENT, Code::path_not_found},
    {ENOTDIR, Code::path_not_found},        {EROFS, Code::permission_denied},
    {EIO, Code::device_io_error},
};

// The folders of a rename, opened first: one that leads out of the drive
// is "Path not found"; every other refusal as the rename's.
inline constexpr ErrnoCode rename_folders[] = {
    {EXDEV, Code::path_not_found},       {EEXIST, Code::file_already_exists},
    {ENOTEMPTY, Code::file_already_exists}, {EACCES, Code::file_already_exists},
    {EPERM, Code::file_already_exists},  {EROFS, Code::file_already_exists},
    {EBUSY, Code::file_already_exists},  {EISDIR, Code::file_already_exists},
    {ENOENT, Code::file_not_found},      {ENOTDIR, Code::path_not_found},
};

}  // namespace errno_rows

// Reading a folder's names (opening it, reading its entries). A folder that
// is not there is "Path not found".
inline constexpr ErrnoTable read_folder_errors{errno_rows::read_folder, Code::device_io_error};
// Opening a folder on the way to a name, beneath the drive's root.
inline constexpr ErrnoTable open_folder_errors{errno_rows::open_folder, Code::device_io_error};
// Opening an existing file for input, or as a path.
inline constexpr ErrnoTable open_file_errors{errno_rows::open_file, Code::device_io_error};
// Opening an existing file for output.
inline constexpr ErrnoTable open_output_errors{errno_rows::open_output, Code::device_io_error};
// Creating a file: no handle or no room in the folder is "Too many files", a
// read-only file system "Permission denied".
inline constexpr ErrnoTable create_file_errors{errno_rows::create_file, Code::path_file_access_error};
// Reading an open file.
inline constexpr ErrnoTable read_file_errors{errno_rows::read_file, Code::device_io_error};
// Writing, truncating or closing an open file.
inline constexpr ErrnoTable write_file_errors{errno_rows::write_file, Code::device_io_error};
// Deleting a file (its folder opened first): any refusal the table does not
// list means the file is not there.
inline constexpr ErrnoTable delete_file_errors{errno_rows::delete_file, Code::file_not_found};
// Renaming a file: the new name taken, or any other refusal of the new name,
// is "File already exists".
inline constexpr ErrnoTable rename_file_errors{errno_rows::rename_file, Code::illegal_function_call};
// Opening the folders of a rename.
inline constexpr ErrnoTable rename_folders_errors{errno_rows::rename_folders, Code::illegal_function_call};

// Making and removing a folder: one that exists, is not empty or may not be
// changed is "Path/File access error", a missing one above it "Path not
// found".
inline constexpr ErrnoTable change_folder_errors{errno_rows::change_folder, Code::path_file_access_error};

}  // namespace textrt::system
