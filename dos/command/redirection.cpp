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

// The message of an output redirection that cannot be opened.
std::string_view output_failure(textrt::Code code) {
  switch (code) {
    case textrt::Code::path_file_access_error: return "Access denied";
    case textrt::Code::path_not_found: return "Path not found";
    default: return "File creation error";
  }
}

// What a redirection's name turned out to be.
enum class Named { no_file, nul_device, file };

// Opens a file for a redirection; -1 with a message when it cannot be.
// Input is an ordinary file found through DOS names beneath its drive.
// Output is written as the library writes: never into a hidden file, through
// a link, into a file of several links or a device, nor outside the drive.
int open_redirection(const Redirection& redirection) {
  const bool input = redirection.kind == Redirection::input;
  const dn::Writing writing = redirection.kind == Redirection::append ? dn::Writing::append : dn::Writing::truncate;
  Named named = Named::no_file;
  auto check = [&named](const dn::FullName& full, textrt::Code above_root) {
    if (above_root != textrt::Code::none || full.last.empty()) return textrt::Code::bad_file_name;
    named = is_nul_device(full) ? Named::nul_device : Named::file;
    // The device is opened below, never looked for among the files.
    return named == Named::nul_device ? textrt::Code::file_not_found : textrt::Code::none;
  };
  dn::Result<dn::OpenedFile> opened =
      dn::open_file(redirection.name, input ? dn::for_input : dn::for_output(writing), check);
  if (named == Named::nul_device) return open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  if (opened.ok()) return opened->fd.release();
  if (input) message("File not found");
  else message(named == Named::no_file ? "File creation error" : output_failure(opened.code()));
  return -1;
}

void note_output(int fd, SavedStreams* saved) { saved->output_noted = fstat(fd, &saved->output_file) == 0; }

// What the line writes to standard output goes to the file as DOS bytes.
void mark_dos_stream(SavedStreams* saved) {
  namespace system = textrt::system;
  if (!saved->marked) {
    const char* before = std::getenv(system::dos_redirection_variable);
    saved->mark_before = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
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
  const dn::Result<dn::FullName> full = dn::full_name(output->name, dn::Naming::dos_name);
  if (!full.ok()) return;
  const dn::Result<dn::Found> found = dn::find(*full);
  if (!found.ok()) return;
  static_cast<void>(dn::remove_if_same(found->place, saved.output_file));
}

void SavedStreams::restore() {
  if (marked) {
    if (mark_before) {
      setenv(textrt::system::dos_redirection_variable, mark_before->c_str(), 1);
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
