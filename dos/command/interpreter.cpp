#include "dos/command/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/adapters/archiver_rows.h"
#include "dos/formats/member_names.h"
#include "dos/running/process.h"
#include "textrt/codes.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/system/spawn.h"
#include "textrt/system/write_all.h"

namespace dos {
namespace {

namespace dn = textrt::dosnames;
namespace system = textrt::system;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A message that cannot be written is lost: there is no one else to tell.
void message(std::string_view text) { static_cast<void>(system::write_all(2, std::string(text) + "\r\n")); }

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// ---- dir ----

std::string directory_text(const dn::FullName& name) {
  std::string text = std::string(1, name.drive) + ":\\";
  for (std::size_t i = 0; i < name.directories.size(); ++i) {
    if (i > 0) text += '\\';
    text += name.directories[i];
  }
  return text;
}

std::uint64_t bytes_free(const std::string& host_dir) {
  struct statvfs info{};
  if (statvfs(host_dir.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// Turns the dir argument into the folder and the pattern to list: no name
// is "*.*", a folder's name lists that folder, and a name without a dot
// stands for every extension, as "FOO" for "FOO.*".
textrt::Code dir_target(const std::string& argument, dn::FullName& full) {
  if (const textrt::Code code = dn::expand_name(argument, full); code != textrt::Code::none) return code;
  if (full.last.empty()) {
    full.last = "*.*";
  } else if (!full.wildcard) {
    dn::Entry entry;
    dn::HostPlace place;
    if (dn::find_entry(full, entry, place) == textrt::Code::none && entry.directory) {
      full.directories.push_back(full.last);
      full.last = "*.*";
    }
  }
  if (full.last.find('.') == std::string::npos) full.last += ".*";
  return textrt::Code::none;
}

std::string dir_argument(const std::vector<std::string>& arguments, std::string& error) {
  std::string pattern;
  for (const std::string& argument : arguments) {
    if (argument.starts_with("/")) {
      error = "Invalid switch - " + argument;
    } else if (!pattern.empty()) {
      error = "Too many parameters - " + argument;
    } else {
      pattern = argument;
    }
  }
  return pattern.empty() ? "*.*" : pattern;
}

// ---- redirection ----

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
  if (dn::expand_name(redirection.name, full) != textrt::Code::none || full.wildcard || full.last.empty()) {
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

// Standard input and output as they were before a line's redirections, and
// the file the output goes to as it was when opened.
struct SavedStreams {
  int input = -1;
  int output = -1;
  struct stat output_file{};
  bool output_noted = false;
  void restore() {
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
};

void note_output(int fd, SavedStreams* saved) { saved->output_noted = fstat(fd, &saved->output_file) == 0; }

// Takes back what a line wrote into its output file when that could not be
// written whole: a file the line made or replaced (>) is removed, and a
// file it appended to (>>) gets back the length it had. The name is looked
// up again and only the very file written is removed.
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
  }
  return true;
}

// ---- programs ----

bool is_program(const std::string& path) {
  struct stat status{};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The names a command word may have on the host: the word itself, and
// without a DOS program extension.
std::vector<std::string> host_names_for(std::string_view word) {
  std::vector<std::string> names{std::string(word)};
  const std::string upper = upper_ascii(word);
  if (upper.size() > 4 && (upper.ends_with(".EXE") || upper.ends_with(".COM")))
    names.emplace_back(word.substr(0, word.size() - 4));
  return names;
}

std::string find_by_dos_path(std::string_view word) {
  dn::FullName full;
  dn::Entry entry;
  dn::HostPlace place;
  std::string host_path;
  if (dn::expand_name(word, full) != textrt::Code::none || full.wildcard) return {};
  if (dn::find_entry(full, entry, place) != textrt::Code::none || !entry.ordinary) return {};
  if (dn::resolved_path(place, host_path) != textrt::Code::none) return {};
  return is_program(host_path) ? host_path : std::string{};
}

// The adapter of a program found in our own folder under an adapter's
// name, or nullptr.
AdapterMain own_adapter(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.substr(0, slash) != own_folder()) return nullptr;
  return adapter_main(std::string_view(path).substr(slash + 1));
}

int start_program(const std::vector<std::string>& words, Start start) {
  const std::string path = find_program(words[0], own_folder());
  if (path.empty()) {
    message("Bad command or file name");
    return 1;
  }
  std::vector<std::string> args = words;
  args[0] = path;
  std::fflush(nullptr);
  if (start == Start::in_place) {
    // Our own adapters run in this process: an exec would only start the
    // same code again, at the cost of one more program start per archive.
    if (const AdapterMain adapter = own_adapter(path)) return adapter({words.begin() + 1, words.end()});
    // Any other program takes this process over as it is (no new process
    // is started): it keeps the signals and descriptors the interpreter was
    // given.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    message("Cannot start " + words[0] + ": " + std::strerror(errno));
    return 1;
  }
  const system::Spawned child = system::spawn_program(path, args, {});
  if (!child.started()) {
    message("Cannot start " + words[0] + ": " + std::strerror(child.error));
    return 1;
  }
  return system::wait_for_program(child.pid).shell_status();
}

}  // namespace

CommandLine parse_command_line(std::string_view line) {
  CommandLine result;
  std::string word;
  bool in_word = false;
  auto end_word = [&] {
    if (in_word) result.words.push_back(word);
    word.clear();
    in_word = false;
  };
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (is_blank(c)) {
      end_word();
      ++i;
    } else if (c == '<' || c == '>') {
      end_word();
      Redirection redirection;
      redirection.kind = c == '<' ? Redirection::input : Redirection::output;
      ++i;
      if (c == '>' && i < line.size() && line[i] == '>') {
        redirection.kind = Redirection::append;
        ++i;
      }
      while (i < line.size() && is_blank(line[i])) ++i;
      while (i < line.size() && !is_blank(line[i]) && line[i] != '<' && line[i] != '>') redirection.name += line[i++];
      if (redirection.name.empty()) result.error = "Syntax error";
      result.redirections.push_back(redirection);
    } else {
      word += c;
      in_word = true;
      ++i;
    }
  }
  end_word();
  return result;
}

std::string dir_entry_line(std::string_view dos_name, bool directory, std::uint64_t size, std::time_t modified) {
  const std::size_t dot = dos_name.find('.');
  std::string base(dos_name.substr(0, dot));
  std::string extension(dot == std::string_view::npos ? std::string_view{} : dos_name.substr(dot + 1));
  base.resize(8, ' ');
  extension.resize(3, ' ');
  struct tm local{};
  localtime_r(&modified, &local);
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char rest[96];
  if (directory)
    std::snprintf(rest, sizeof rest, "    <DIR> ");
  else
    std::snprintf(rest, sizeof rest, "%9llu ", static_cast<unsigned long long>(size));
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100, hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
  return base + " " + extension + rest + stamp;
}

// A listing that does not reach its file whole (a full disk, a file-size
// limit) is said so; its file is then taken away (see run_line), rather
// than left short or empty to look like a true one.
bool write_listing(int fd, std::string_view listing) {
  errno = 0;
  if (system::write_all(fd, listing)) return true;
  // A write that took nothing sets no errno: the disk had no room.
  const int error = errno != 0 ? errno : ENOSPC;
  message(error == ENOSPC || error == EDQUOT || error == EFBIG ? "Insufficient disk space" : "Write error");
  return false;
}

// The listing as it goes to fd: code page 437 bytes into a file or a pipe,
// as the same run on the PC wrote them; the UTF-8 of the characters on a
// terminal, which shows UTF-8.
std::string for_output(int fd, const std::string& listing) {
  return isatty(fd) == 1 ? dn::host_text(listing) : listing;
}

DirOutcome run_dir(const std::vector<std::string>& arguments, int fd) {
  std::string error;
  const std::string pattern = dir_argument(arguments, error);
  if (!error.empty()) {
    message(error);
    return {.status = 1};
  }
  dn::FullName full;
  dn::HostPlace folder;
  const textrt::Code code = dir_target(pattern, full);
  if (code == textrt::Code::device_unavailable) {
    message("Invalid drive");
    return {.status = 1};
  }
  std::vector<dn::Entry> entries;
  if (code != textrt::Code::none || dn::host_directory(full, folder) != textrt::Code::none ||
      dn::list_directory(folder, entries) != textrt::Code::none) {
    message(code != textrt::Code::none ? "Invalid path" : "Path not found");
    return {.status = 1};
  }
  std::string listing = " Volume in drive " + std::string(1, full.drive) + " has no label\r\n";
  listing += " Directory of " + directory_text(full) + "\r\n\r\n";
  std::size_t files = 0;
  std::size_t shown = 0;
  std::uint64_t bytes = 0;
  // Every host name is listed under its DOS name, a plain name or an alias;
  // none holds a space, so each can be handed on in a command line.
  for (const dn::Entry& entry : entries) {
    if (entry.hidden || !(entry.ordinary || entry.directory) || !dn::matches(entry.dos_name, full.last)) continue;
    listing += dir_entry_line(entry.dos_name, entry.directory, entry.size, entry.modified) + "\r\n";
    ++shown;
    if (!entry.directory) {
      ++files;
      bytes += entry.size;
    }
  }
  if (shown == 0) return {.status = 1, .cut_short = !write_listing(fd, for_output(fd, listing + "File not found\r\n"))};
  char summary[160];
  std::snprintf(summary, sizeof summary, "%9zu file(s) %10llu bytes\r\n%28llu bytes free\r\n", files,
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(bytes_free(folder.path())));
  const bool whole = write_listing(fd, for_output(fd, listing + summary));
  return {.status = whole ? 0 : 1, .cut_short = !whole};
}

std::string find_program(std::string_view word, const std::string& folder) {
  if (word.empty()) return {};
  if (word.find_first_of("\\:") != std::string_view::npos) return find_by_dos_path(word);
  if (word.find('/') != std::string_view::npos || word == "." || word == "..") return {};
  const system::ProgramSearch search{.names = host_names_for(word), .name_case = system::NameCase::any};
  if (!folder.empty()) {
    std::string found = system::find_in_folder(folder, search);
    if (!found.empty()) return found;
  }
  const char* path_variable = std::getenv("PATH");
  return system::find_on_path(path_variable != nullptr ? path_variable : "", search);
}

bool is_exit(std::string_view line) {
  const CommandLine parsed = parse_command_line(line);
  return !parsed.words.empty() && lower_ascii(parsed.words[0]) == "exit";
}

int run_line(std::string_view line, Start start) {
  const CommandLine parsed = parse_command_line(line);
  if (!parsed.error.empty()) {
    message(parsed.error);
    return 1;
  }
  SavedStreams saved;
  if (!apply_redirections(parsed.redirections, &saved)) {
    saved.restore();
    return 1;
  }
  int status = 0;
  if (!parsed.words.empty()) {
    const std::string first = lower_ascii(parsed.words[0]);
    if (first == "exit") {
      status = 0;
    } else if (first == "dir") {
      const DirOutcome outcome = run_dir({parsed.words.begin() + 1, parsed.words.end()}, 1);
      if (outcome.cut_short) take_back_output(parsed.redirections, saved);
      status = outcome.status;
    } else {
      status = start_program(parsed.words, start);
    }
  }
  saved.restore();
  return status;
}

}  // namespace dos
