/*
 * Lends a reader function random access to a regular file for the length of one call, then closes
 * the file. Requests are served from a single window, which is refilled from the requested offset
 * when they fall outside it. A read past the end succeeds with fewer bytes, so callers must check
 * the length they got.
 */
#include "dos/adapters/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace dos {
namespace {

constexpr std::size_t read_window = 64u << 10;

// The archive's bytes through one window of 64 KiB, so that the headers of
// a small archive cost one read. A file that shrinks meanwhile gives short
// reads, which the readers refuse.
struct FileWindow {
  int fd = -1;
  std::uint64_t size = 0;  // of the file when it was opened
  std::uint64_t start = 0;
  std::string bytes;
  FileWindow() = default;
  // A copy would close the same descriptor a second time.
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;
  ~FileWindow() {
    if (fd >= 0) close(fd);
  }
};

bool read_all_at(int fd, std::uint64_t offset, std::size_t length, std::string& out) {
  out.resize(length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return true;
}

bool read_through(FileWindow& window, std::uint64_t offset, std::size_t length, std::string& out) {
  // Compared by subtraction, since offset + length could wrap around. With start 1000 and 500
  // bytes held, offset 1200 serves up to 300 bytes; 301 cause a new read.
  const bool inside = offset >= window.start && offset - window.start <= window.bytes.size() &&
                      length <= window.bytes.size() - (offset - window.start);
  if (!inside) {
    // Too long for the window: read straight into out, leaving the window as it was.
    if (length > read_window) return read_all_at(window.fd, offset, length, out);
    window.start = offset;
    const std::uint64_t left = offset < window.size ? window.size - offset : 0;
    // In a file of 100000 bytes, 30 bytes at 90000 fetch the remaining 10000.
    const std::size_t wanted =
        static_cast<std::size_t>(std::max<std::uint64_t>(length, std::min<std::uint64_t>(left, read_window)));
    if (!read_all_at(window.fd, offset, wanted, window.bytes)) return false;
  }
  const std::size_t from = static_cast<std::size_t>(offset - window.start);
  out.assign(window.bytes, from, std::min(length, window.bytes.size() - from));
  return true;
}

}  // namespace

bool with_archive_bytes(const std::string& path, const std::function<bool(const ArchiveBytes&)>& use) {
  FileWindow window;
  // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG test then refuses;
  // O_NOFOLLOW fails on a symbolic link.
  window.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  struct stat status{};
  if (window.fd < 0 || fstat(window.fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  window.size = static_cast<std::uint64_t>(status.st_size);
  // The read function refers to the local window, so it must not be kept after use returns.
  const ArchiveBytes bytes{
      .size = window.size,
      .read = [&window](std::uint64_t offset, std::size_t length, std::string& out) {
        return read_through(window, offset, length, out);
      },
  };
  return use(bytes);
}

bool read_directory_of_file(const std::string& path, DirectoryReader read, std::vector<Member>& members) {
  // Filled apart, so that a failed reader leaves the caller's members untouched for the next
  // attempt.
  std::vector<Member> read_members;
  if (!with_archive_bytes(path, [&](const ArchiveBytes& bytes) { return read(bytes, read_members); })) return false;
  members = std::move(read_members);
  return true;
}

}  // namespace dos
