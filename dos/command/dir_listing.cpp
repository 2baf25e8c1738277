#include "dos/command/dir_listing.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>

#include "dos/command/message.h"
#include "textrt/codes.h"
#include "textrt/dosnames/careful_files.h"
#include "textrt/dosnames/dos_names.h"
#include "textrt/system/stream_text.h"
#include "textrt/system/write_all.h"

namespace dos {
namespace {

namespace dn = textrt::dosnames;
namespace system = textrt::system;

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
  dn::Result<dn::FullName> named = dn::full_name(argument, dn::Naming::or_host_name);
  if (!named.ok()) return named.code();
  full = std::move(*named);
  if (full.last.empty()) {
    full.last = "*.*";
  } else if (!full.wildcard) {
    const dn::Result<dn::Found> found = dn::find(full);
    if (found.ok() && found->entry.directory) {
      full.directories.push_back(full.last);
      full.last = "*.*";
    }
  }
  if (full.last.find('.') == std::string::npos) full.last += ".*";
  return textrt::Code::none;
}

// What dir /? says.
constexpr std::string_view dir_usage =
    "Lists the files and folders of a folder under their DOS names.\r\n"
    "\r\n"
    "DIR [drive:][path][name]\r\n"
    "\r\n"
    "  [drive:][path][name]  the folder, or the files, to list: * and ? stand for\r\n"
    "                        any characters, and a name without a dot for every\r\n"
    "                        extension (FOO is FOO.*)\r\n"
    "\r\n"
    "An entry whose host name is no DOS name is listed under its alias, its host\r\n"
    "name at the end of its line. A host name can also be typed in its place.\r\n";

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

}  // namespace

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

DirOutcome run_dir(const std::vector<std::string>& arguments, int fd) {
  for (const std::string& argument : arguments)
    if (argument == "/?") return {.cut_short = !write_listing(fd, std::string(dir_usage))};
  std::string error;
  const std::string pattern = dir_argument(arguments, error);
  if (!error.empty()) {
    message(error);
    return {.status = 1};
  }
  dn::FullName full;
  const textrt::Code code = dir_target(pattern, full);
  if (code == textrt::Code::device_unavailable) {
    message("Invalid drive");
    return {.status = 1};
  }
  const dn::Result<dn::FolderEntries> listed = code == textrt::Code::none ? dn::list(full) : dn::Result<dn::FolderEntries>(code);
  if (!listed.ok()) {
    message(code != textrt::Code::none ? "Invalid path" : "Path not found");
    return {.status = 1};
  }
  const dn::FolderEntries& folder = *listed;
  // The listing as fd takes it: code page 437 bytes on the DOS byte stream
  // (dir > dm~tmp), as the same run on the PC wrote them; UTF-8 on a
  // terminal and in a Linux file or pipe, host names as the host has them.
  const system::StreamText stream = system::stream_text_of(fd);
  const auto dos = [stream](const std::string& text) { return system::dos_text_for(stream, text); };
  std::string listing = dos(" Volume in drive " + std::string(1, full.drive) + " has no label\r\n");
  listing += dos(" Directory of " + directory_text(full) + "\r\n\r\n");
  std::size_t files = 0;
  std::size_t shown = 0;
  std::uint64_t bytes = 0;
  // Every host name is listed under its DOS name, a plain name or an alias;
  // none holds a space, so each can be handed on in a command line.
  for (const dn::Entry& entry : folder.entries) {
    if (entry.hidden || !(entry.ordinary || entry.directory) || !dn::matches(entry.dos_name, full.last)) continue;
    listing += dos(dir_entry_line(entry.dos_name, entry.directory, entry.size, entry.modified));
    // The host name of an aliased entry ends its line, after the twelve
    // characters a program reads.
    if (dn::seen_under_alias(entry)) listing += " " + system::host_name_for(stream, entry.host_name);
    listing += "\r\n";
    ++shown;
    if (!entry.directory) {
      ++files;
      bytes += entry.size;
    }
  }
  if (shown == 0) return {.status = 1, .cut_short = !write_listing(fd, listing + "File not found\r\n")};
  char summary[160];
  std::snprintf(summary, sizeof summary, "%9zu file(s) %10llu bytes\r\n%28llu bytes free\r\n", files,
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(bytes_free(folder.folder.path())));
  const bool whole = write_listing(fd, listing + summary);
  return {.status = whole ? 0 : 1, .cut_short = !whole};
}

}  // namespace dos
