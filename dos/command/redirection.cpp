#include "dos/command/redirection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "dos/command/message.h"
#include "textrt/codes.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/system/stream_text.h"

namespace dos {
namespace {

namespace dn = textrt::dosnames;

bool is_nul_device(const dn::FullName& full) {
  const std::string& last = full.last;
  return last == "NUL" || last.starts_with("NUL.");
}

// Opens the file a redirection reads: an ordinary file found through DOS
// names beneath its drive.
int open_redirected_input(const dn::FullName& full) {
  dn::Entry entry;
  dn::HostPlace place;
  int fd = -1;
  if (dn::find_entry(full, entry, place) != textrt::Code::none || entry.directory ||
      dn::open_for_input(place, fd) != textrt::Code::none) {
    message("File not found");
    return -1;
  }
  struct stat status{};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    message("File not found");
    return -1;
  }
  return fd;
}

// The message of an output redirection that cannot be opened.
std::string_view output_failure(textrt::Code code) {
  switch (code) {
    case textrt::Code::path_file_access_error: return "Access denied";
    case textrt::Code::path_not_found: return "Path not found";
    default: return "File creation error";
  }
}

// Opens a file for a redirection; -1 with a message when it cannot be.
// Output is written as the library writes: never into a hidden file, through
// a link, into a file of several links or a device, nor outside the drive.
int open_redirection(const Redirection& redirection) {
  const bool input = redirection.kind == Redirection::input;
  dn::FullName full;
  if (dn::expand_file_name(redirection.name, full) != textrt::Code::none || full.wildcard || full.last.empty()) {
    message(input ? "File not found" : "File creation error");
    return -1;
  }
  if (is_nul_device(full)) return open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  if (input) return open_redirected_input(full);
  const dn::Writing writing = redirection.kind == Redirection::append ? dn::Writing::append : dn::Writing::truncate;
  int fd = -1;
  if (const textrt::Code code = dn::open_for_output(full, writing, fd); code != textrt::Code::none) {
    message(output_failure(code));
    return -1;
  }
  return fd;
}

void note_output(int fd, SavedStreams* saved) { saved->output_noted = fstat(fd, &saved->output_file) == 0; }

// What the line writes to standard output goes to the file as DOS bytes.
void mark_dos_stream(SavedStreams* saved) {
  namespace system = textrt::system;
  if (!saved->marked) {
    const char* before = std::getenv(system::dos_redirection_variable);
    saved->marked_before = before != nullptr;
    saved->mark_before = before != nullptr ? before : "";
    saved->marked = true;
  }
  setenv(system::dos_redirection_variable, system::dos_redirection_mark(1).c_str(), 1);
}

}  // namespace

// The name is looked up again and only the very file written is removed.
void take_back_output(const std::vector<Redirection>& redirections, const SavedStreams& saved) {
  if (!saved.output_noted) return;
  const Redirection* output = nullptr;
  for (const Redirection& redirection : redirections)
    if (redirection.kind != Redirection::input) output = &redirection;
  if (output == nullptr) return;
  if (output->kind == Redirection::append) {
    static_cast<void>(ftruncate(1, saved.output_file.st_size));
    return;
  }
  dn::FullName full;
  dn::Entry entry;
  dn::HostPlace place;
  if (dn::expand_name(output->name, full) != textrt::Code::none ||
      dn::find_entry(full, entry, place) != textrt::Code::none) {
    return;
  }
  const dn::Descriptor folder(dn::open_folder_of_place(place));
  if (!folder.valid()) return;
  const std::string name(place.name());
  struct stat now{};
  if (fstatat(folder.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != saved.output_file.st_dev ||
      now.st_ino != saved.output_file.st_ino) {
    return;
  }
  unlinkat(folder.get(), name.c_str(), 0);
}

void SavedStreams::restore() {
  if (marked) {
    if (marked_before) {
      setenv(textrt::system::dos_redirection_variable, mark_before.c_str(), 1);
    } else {
      unsetenv(textrt::system::dos_redirection_variable);
    }
    marked = false;
  }
  if (input >= 0) {
    dup2(input, 0);
    close(input);
    input = -1;
  }
  if (output >= 0) {
    dup2(output, 1);
    close(output);
    output = -1;
  }
}

bool apply_redirections(const std::vector<Redirection>& redirections, SavedStreams* saved) {
  for (const Redirection& redirection : redirections) {
    const int fd = open_redirection(redirection);
    if (fd < 0) return false;
    if (redirection.kind != Redirection::input) note_output(fd, saved);
    const int target = redirection.kind == Redirection::input ? 0 : 1;
    int& keep = target == 0 ? saved->input : saved->output;
    if (keep < 0) keep = fcntl(target, F_DUPFD_CLOEXEC, 10);
    dup2(fd, target);
    close(fd);
    if (target == 1) mark_dos_stream(saved);
  }
  return true;
}

}  // namespace dos
