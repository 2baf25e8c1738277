// A folder's lock and a journal file in it, for a program whose run works
// on the folder's files step by step: the lock keeps a second run out while
// the first works (a kernel lock, flock(2), which goes with the process
// however it ends), and the journal tells the next run what a run that was
// stopped was doing.
//
// The journal is one hidden file of two parts, each written whole by one
// write at its place and read back only when its length and check sum hold:
// the record, rewritten before each step of the work (at most
// largest_record bytes), and the keeps, rewritten once at the end of a run.
// Nothing is flushed to the disk: a process killed at any moment loses
// nothing written, and a part torn by a power loss reads as empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textrt/codes.h"

namespace textrt::system {

// Tries to take the lock of the folder open at folder_fd: locked is true
// when this process holds it now (it keeps it until it ends), false when
// another holds it. Code::none, or the code of a folder that cannot be
// opened or locked.
[[nodiscard]] Code try_lock_folder(int folder_fd, bool& locked);

inline constexpr std::size_t largest_record = 8 * 1024 - 16;

// The journal file host_name of a folder.
class JournalFile {
 public:
  JournalFile() = default;
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Opens the journal of the folder open at folder_fd when it is there and
  // reads its parts. A file of that name that is no regular file of one
  // link owned by the process's user is never read or written:
  // path_file_access_error.
  [[nodiscard]] Code open(int folder_fd, std::string_view host_name);
  [[nodiscard]] const std::string& record() const { return record_; }
  [[nodiscard]] const std::string& keeps() const { return keeps_; }
  // Writes a part, making the file (mode 0600) when it is not there yet.
  [[nodiscard]] Code write_record(std::string_view record);
  [[nodiscard]] Code write_keeps(std::string_view keeps);
  // Closes the journal; the file goes when both parts are empty.
  [[nodiscard]] Code close();

 private:
  [[nodiscard]] Code ensure_file();
  [[nodiscard]] Code write_part(std::size_t offset, std::string_view data);
  [[nodiscard]] Code write_whole(std::size_t offset, std::string_view data);

  int folder_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string record_;
  std::string keeps_;
};

}  // namespace textrt::system
