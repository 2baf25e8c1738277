// The errno tables: each host error of each operation gives its code.
#include "textrt/system/errno_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "textrt/codes.h"

using textrt::Code;

// Each operation on the host file system reports host errors by a table of
// its own; an errno value a table does not list gives the operation's
// "otherwise" code (EINVAL stands for those here).
TEST(DosNameErrors, MapHostErrorsToCodes) {
  using namespace textrt::system;
  // One operation on the host file system with the table it reports by and the pairs that table
  // must give. The rows are filled by position, so operation, table and codes have to stay in this
  // order.
  struct Row {
    // Used only in the message of a failed check, where together with the errno number it tells
    // which pair of which row went wrong; the lookup itself never sees it.
    const char* operation;
    // A reference member has to be bound when the row is made and cannot be bound again, so a Row
    // can be built in place or copied but not assigned to. That is enough here, since the rows are
    // constant and only read.
    const ErrnoTable& table;
    // The order of the pairs has no effect, because each is looked up by itself. The check runs
    // from this list towards the table: an errno value added to a table is tested only once its
    // pair is written here too.
    std::vector<std::pair<int, Code>> codes;  // errno, failure code
  };
  // One errno value can need a different code in each operation, which is why every table is
  // spelled out in full. ENOENT is path_not_found when a folder is read, file_not_found when a
  // file is opened and device_io_error when a file is read. ENOSPC is too_many_files when a file
  // is created but disk_full when one is written. The two open rows differ in ENXIO and ELOOP, and
  // the two rename rows only in EXDEV: rename_across_disks for the rename itself, path_not_found
  // while its folders are opened. A change to one row is therefore no reason to change its
  // neighbour.
  const Row rows[] = {
      {"read a folder", read_folder_errors,
       {{ENOENT, Code::path_not_found}, {ENOTDIR, Code::path_not_found}, {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error}, {EISDIR, Code::path_file_access_error}, {EROFS, Code::permission_denied}, {EBUSY, Code::permission_denied},
        {ETXTBSY, Code::permission_denied}, {EAGAIN, Code::permission_denied}, {EMFILE, Code::too_many_files}, {ENFILE, Code::too_many_files}, {ENOSPC, Code::disk_full}, {EDQUOT, Code::disk_full}, {EFBIG, Code::disk_full},
        {ENOMEDIUM, Code::disk_not_ready}, {EIO, Code::device_io_error}, {EXDEV, Code::rename_across_disks}, {EEXIST, Code::file_already_exists}, {EINVAL, Code::device_io_error}}},
      {"open a folder on the way", open_folder_errors,
       {{ENOENT, Code::path_not_found}, {ENOTDIR, Code::path_not_found}, {EXDEV, Code::path_not_found}, {ELOOP, Code::path_not_found}, {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error}, {EISDIR, Code::path_file_access_error},
        {EROFS, Code::permission_denied}, {EBUSY, Code::permission_denied}, {ETXTBSY, Code::permission_denied}, {EAGAIN, Code::permission_denied}, {EMFILE, Code::too_many_files}, {ENFILE, Code::too_many_files}, {ENOSPC, Code::disk_full},
        {EDQUOT, Code::disk_full}, {EFBIG, Code::disk_full}, {ENOMEDIUM, Code::disk_not_ready}, {EIO, Code::device_io_error}, {EEXIST, Code::file_already_exists}, {EINVAL, Code::device_io_error}}},
      {"open a file", open_file_errors,
       {{ENOENT, Code::file_not_found}, {ENOTDIR, Code::path_not_found}, {EMFILE, Code::too_many_files}, {ENFILE, Code::too_many_files}, {EROFS, Code::permission_denied}, {EBUSY, Code::permission_denied}, {ETXTBSY, Code::permission_denied},
        {EAGAIN, Code::permission_denied}, {EIO, Code::device_io_error}, {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error}, {EISDIR, Code::path_file_access_error}, {ENOSPC, Code::path_file_access_error}, {EDQUOT, Code::path_file_access_error},
        {EFBIG, Code::path_file_access_error}, {ENOMEDIUM, Code::path_file_access_error}, {EXDEV, Code::path_not_found}, {ENXIO, Code::file_not_found}, {EEXIST, Code::path_file_access_error}, {ELOOP, Code::device_io_error}, {EINVAL, Code::device_io_error}}},
      {"open a file for output", open_output_errors,
       {{ENOENT, Code::file_not_found}, {ENOTDIR, Code::path_not_found}, {EMFILE, Code::too_many_files}, {ENFILE, Code::too_many_files}, {EROFS, Code::permission_denied}, {EBUSY, Code::permission_denied}, {ETXTBSY, Code::permission_denied},
        {EAGAIN, Code::permission_denied}, {EIO, Code::device_io_error}, {EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error}, {EISDIR, Code::path_file_access_error}, {ENOSPC, Code::path_file_access_error}, {EDQUOT, Code::path_file_access_error},
        {EFBIG, Code::path_file_access_error}, {ENOMEDIUM, Code::path_file_access_error}, {EXDEV, Code::path_not_found}, {ENXIO, Code::path_file_access_error}, {ELOOP, Code::path_file_access_error}, {EEXIST, Code::path_file_access_error}, {EINVAL, Code::device_io_error}}},
      {"create a file", create_file_errors,
       {{EMFILE, Code::too_many_files}, {ENFILE, Code::too_many_files}, {ENOSPC, Code::too_many_files}, {EDQUOT, Code::too_many_files}, {EROFS, Code::permission_denied}, {ENOENT, Code::path_not_found}, {ENOTDIR, Code::path_not_found},
        {EXDEV, Code::path_not_found}, {EIO, Code::device_io_error}, {EACCES, Code::path_file_access_error}, {EEXIST, Code::path_file_access_error}, {EINVAL, Code::path_file_access_error}}},
      {"read a file", read_file_errors,
       {{ENOENT, Code::device_io_error}, {ENOTDIR, Code::device_io_error}, {EXDEV, Code::device_io_error},
        {EEXIST, Code::device_io_error}, {EIO, Code::device_io_error}, {EACCES, Code::path_file_access_error},
        {EPERM, Code::path_file_access_error}, {EISDIR, Code::path_file_access_error},
        {EROFS, Code::permission_denied}, {EBUSY, Code::permission_denied}, {ETXTBSY, Code::permission_denied},
        {EAGAIN, Code::permission_denied}, {EMFILE, Code::too_many_files}, {ENFILE, Code::too_many_files},
        {ENOSPC, Code::disk_full}, {EDQUOT, Code::disk_full}, {EFBIG, Code::disk_full},
        {ENOMEDIUM, Code::disk_not_ready}, {EINVAL, Code::device_io_error}}},
      {"write a file", write_file_errors,
       {{EROFS, Code::permission_denied}, {EBUSY, Code::permission_denied}, {ETXTBSY, Code::permission_denied},
        {EAGAIN, Code::permission_denied}, {ENOSPC, Code::disk_full}, {EDQUOT, Code::disk_full},
        {EFBIG, Code::disk_full}, {EIO, Code::device_io_error}, {ENOENT, Code::path_file_access_error},
        {ENOTDIR, Code::path_file_access_error}, {EACCES, Code::path_file_access_error},
        {EPERM, Code::path_file_access_error}, {EISDIR, Code::path_file_access_error},
        {EMFILE, Code::path_file_access_error}, {ENFILE, Code::path_file_access_error},
        {ENOMEDIUM, Code::path_file_access_error}, {EXDEV, Code::path_file_access_error},
        {EEXIST, Code::path_file_access_error}, {EINVAL, Code::device_io_error}}},
      {"delete a file", delete_file_errors,
       {{EACCES, Code::path_file_access_error}, {EPERM, Code::path_file_access_error}, {EROFS, Code::permission_denied}, {EBUSY, Code::permission_denied}, {EIO, Code::device_io_error}, {EXDEV, Code::path_not_found}, {ENOENT, Code::file_not_found}, {EINVAL, Code::file_not_found}}},
      {"rename a file", rename_file_errors,
       {{EEXIST, Code::file_already_exists}, {ENOTEMPTY, Code::file_already_exists}, {EACCES, Code::file_already_exists}, {EPERM, Code::file_already_exists}, {EROFS, Code::file_already_exists}, {EBUSY, Code::file_already_exists}, {EISDIR, Code::file_already_exists},
        {EXDEV, Code::rename_across_disks}, {ENOENT, Code::file_not_found}, {ENOTDIR, Code::path_not_found}, {EINVAL, Code::illegal_function_call}}},
      {"open the folders of a rename", rename_folders_errors,
       {{EEXIST, Code::file_already_exists}, {ENOTEMPTY, Code::file_already_exists}, {EACCES, Code::file_already_exists}, {EPERM, Code::file_already_exists}, {EROFS, Code::file_already_exists}, {EBUSY, Code::file_already_exists}, {EISDIR, Code::file_already_exists},
        {EXDEV, Code::path_not_found}, {ENOENT, Code::file_not_found}, {ENOTDIR, Code::path_not_found}, {EINVAL, Code::illegal_function_call}}},
  };
  // Rows are taken by reference, so that the vector of pairs in each is not copied. They do not
  // depend on one another and can stand in any order.
  for (const Row& row : rows) {
    // Within a pair the errno value comes first and the expected code second; the binding gives
    // them the names used in the check and its message.
    for (const auto& [error, code] : row.codes) {
      // An EXPECT lets the loop go on after a mismatch, so one run lists all wrong pairs. For the
      // row "rename a file" and EXDEV, the lookup in rename_file_errors must give
      // rename_across_disks; if it does not, the message ends in "rename a file, errno" and the
      // number EXDEV has on the host.
      EXPECT_EQ(code_for_errno(row.table, error), code) << row.operation << ", errno " << error;
    }
  }
}
