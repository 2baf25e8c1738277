#include "textrt/dosnames/dos_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "textrt/dosnames/dos_aliases.h"
#include "textrt/system/dos_text.h"
#include "textrt/system/errno_codes.h"
#include "textrt/dosnames/folder_view.h"
#include "textrt/dosnames/name_lookup.h"

namespace textrt::dosnames {
namespace {

constexpr std::size_t longest_full_name = 129;

char to_capital(char c) { return static_cast<char>(system::capital_of(static_cast<unsigned char>(c))); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Spaces directly before a dot or at the end fill the name part or the
// extension of a component and are no part of the name.
std::string without_fill_spaces(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == ' ') {
      std::size_t j = i;
      while (j < raw.size() && raw[j] == ' ') ++j;
      if (j == raw.size() || raw[j] == '.') {
        i = j - 1;
        continue;
      }
    }
    out += raw[i];
  }
  return out;
}

// The 8.3 shape of one component (already in capitals): a ninth character
// without a dot gets a dot before it, the extension keeps three characters,
// a second dot is a bad name.
Code shape_component(std::string_view raw, std::string& out) {
  const std::string filled = without_fill_spaces(raw);
  out.clear();
  bool in_extension = false;
  std::size_t name_length = 0;
  std::size_t extension_length = 0;
  for (char c : filled) {
    if (c == '.') {
      if (in_extension) return Code::bad_file_name;
      in_extension = true;
      out += '.';
      continue;
    }
    if (!in_extension && name_length == 8) {
      in_extension = true;
      out += '.';
    }
    if (in_extension) {
      if (extension_length == 3) continue;
      ++extension_length;
    } else {
      ++name_length;
    }
    out += c;
  }
  if (!out.empty() && out.back() == '.') out.pop_back();
  // A dot put in before a ninth character may follow a space.
  out = without_fill_spaces(out);
  if (!out.empty() && out.back() == '.') out.pop_back();
  return Code::none;
}

// A folder of a drive, open beneath the drive's root.
struct OpenFolder {
  Descriptor root;
  Descriptor folder;
  HostPlace place;
};

// A failure to open a folder that exists as a name: anything that is not a
// folder below the drive, a link out of it included, is "Path not found".
Code folder_open_failure(int error) { return system::code_for_errno(system::open_folder_errors, error); }

Code open_root(const std::string& root, OpenFolder& out) {
  out.place = HostPlace{.root = root, .beneath = {}};
  out.root.reset(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!out.root.valid()) return folder_open_failure(errno);
  return Code::none;
}

Code open_below_root(OpenFolder& out) {
  // The root itself is the folder its descriptor already opens.
  out.folder.reset(out.place.beneath.empty() ? ::fcntl(out.root.get(), F_DUPFD_CLOEXEC, 0)
                                             : open_beneath(out.root.get(), out.place.beneath, O_PATH | O_DIRECTORY));
  return out.folder.valid() ? Code::none : folder_open_failure(errno);
}

// Opens the folder of a full name's directories, each component the host
// name seen as it in the folder before.
Code open_directories(const FullName& name, OpenFolder& out) {
  const std::string root = drive_root(name.drive);
  if (root.empty()) return Code::device_unavailable;
  if (const Code code = open_root(root, out); code != Code::none) return code;
  if (const Code code = open_below_root(out); code != Code::none) return code;
  for (const std::string& component : name.directories) {
    std::string host_name;
    if (const Code code = find_host_name(out.folder.get(), component, host_name); code != Code::none) return code;
    if (host_name.empty()) return Code::path_not_found;
    out.place = out.place.below(host_name);
    if (const Code code = open_below_root(out); code != Code::none) return code;
  }
  return Code::none;
}

// An open folder's descriptors, held from now on by what is found in it.
std::shared_ptr<const HeldFolder> hold(OpenFolder& open) {
  auto held = std::make_shared<HeldFolder>();
  held->root.reset(open.root.release());
  held->folder.reset(open.folder.release());
  return held;
}

// The place of a host name in an open folder, which it holds from then on.
HostPlace held_place(OpenFolder& open, std::string_view host_name) {
  HostPlace place = open.place.below(host_name);
  place.held = hold(open);
  return place;
}

// The kind, size and time of an entry; a link is followed beneath the
// drive's root, and one whose target is missing or outside has no kind.
// The entry's own status is taken unless the lookup that found it took it.
void fill_attributes(const OpenFolder& folder, Entry& entry, const FoundStatus& found = {}) {
  struct stat st = found.status;
  if (!found.taken && ::fstatat(folder.folder.get(), entry.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    entry.link = true;
    const Descriptor target(open_beneath(folder.root.get(), folder.place.below(entry.host_name).beneath, O_PATH));
    if (!target.valid() || ::fstat(target.get(), &st) != 0) return;
  }
  entry.directory = S_ISDIR(st.st_mode);
  entry.ordinary = S_ISREG(st.st_mode);
  entry.read_only = (st.st_mode & S_IWUSR) == 0;
  entry.hard_links = static_cast<std::uint64_t>(st.st_nlink);
  entry.size = static_cast<std::uint64_t>(st.st_size);
  entry.modified = st.st_mtime;
}

// One part (name or extension) matched as DOS matches it: the part padded
// with spaces to its width, '?' matching any character or the padding, '*'
// matching the rest of the part.
bool part_matches(std::string_view part, std::string_view pattern, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const char p = i < pattern.size() ? pattern[i] : ' ';
    if (p == '*') return true;
    const char c = i < part.size() ? part[i] : ' ';
    if (p != '?' && p != c) return false;
  }
  return true;
}

void split_name(std::string_view name, std::string_view& base, std::string_view& extension) {
  const std::size_t dot = name.find('.');
  base = name.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// The last component of a name as typed, and what comes before it (the
// drive and the folders, with their separators).
void split_typed(std::string_view name, std::string_view& folder, std::string_view& last) {
  std::size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  const std::size_t separator = name.find_last_of("\\/");
  if (separator != std::string_view::npos && separator >= start) start = separator + 1;
  folder = name.substr(0, start);
  last = name.substr(start);
}

// Whether a last component as typed may be a host name: no pattern, and no
// valid DOS name, which expansion either refuses, shapes into another name
// ("readme.markdown" into README.MAR) or takes with a character no 8.3 name
// holds ("x y.txt", whose host name the case then tells from "X Y.txt").
// Spaces that only fill a name part or extension leave a valid DOS name as
// it is ("ABC     .DIZ").
bool may_be_typed_host_name(std::string_view typed, Code expanded, const FullName& full) {
  if (typed.empty() || typed == "." || typed == ".." || has_wildcard(typed)) return false;
  for (const char c : typed)
    if (static_cast<unsigned char>(c) < 32) return false;
  return expanded == Code::bad_file_name || full.last != system::in_capitals(without_fill_spaces(typed)) ||
         !system::is_valid_8_3(full.last);
}

// The host name of an open folder that a name typed names: as typed, else
// the one equal to it without regard to case; empty when none (or more than
// one) is.
std::string typed_host_name(int folder_fd, const FolderNames& names, std::string_view typed) {
  const std::string as_typed = host_text(typed);
  struct stat st {};
  if (::fstatat(folder_fd, as_typed.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return as_typed;
  const std::string wanted = system::in_capitals(typed);
  std::string found;
  for (const std::string_view name : names.names()) {
    const CodePageText text = code_page_text(name);
    if (!text.complete || system::in_capitals(text.bytes) != wanted) continue;
    if (!found.empty()) return {};  // more than one: none is meant
    found = name;
  }
  return found;
}

Code list_open_folder(const OpenFolder& open, std::vector<Entry>& entries);

}  // namespace

std::string FullName::text() const {
  std::string s;
  s += drive;
  s += ":\\";
  for (const std::string& d : directories) {
    s += d;
    s += '\\';
  }
  s += last;
  return s;
}

Code expand_name(std::string_view name, FullName& out) {
  out = FullName{};
  // The drive, or the current one.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    out.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    name.remove_prefix(2);
  }
  if (drive_root(out.drive).empty()) return Code::device_unavailable;
  // A relative name starts at the drive's current directory.
  // Then the characters: capitals, bad characters, components.
  std::vector<std::string> raw;
  std::string current;
  bool bad = false;
  for (char c : name) {
    if (system::is_refused_in_typed_names(static_cast<unsigned char>(c))) bad = true;
    if (is_separator(c)) {
      raw.push_back(current);
      current.clear();
    } else {
      current += to_capital(c);
    }
  }
  raw.push_back(current);
  if (bad) return Code::bad_file_name;
  // A leading separator gives an empty first component: the root.
  if (!name.empty() && is_separator(name.front())) raw.erase(raw.begin());
  bool above_root = false;
  bool names_directory = false;
  std::vector<std::string> components;
  if (name.empty() || !is_separator(name.front())) components = current_directory(out.drive);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const bool is_last = i + 1 == raw.size();
    const std::string& part = raw[i];
    names_directory = false;
    if (part == "." || part == "..") {
      if (part == "..") {
        if (components.empty()) above_root = true;
        else components.pop_back();
      }
      names_directory = true;
      continue;
    }
    std::string shaped;
    if (const Code code = shape_component(part, shaped); code != Code::none) return code;
    if (shaped.empty()) {
      if (is_last) {
        names_directory = true;
        continue;
      }
      return Code::bad_file_name;  // an empty component between two separators
    }
    components.push_back(shaped);
  }
  if (!names_directory && !components.empty()) {
    out.last = components.back();
    components.pop_back();
  }
  out.directories = components;
  out.wildcard = has_wildcard(out.last);
  // The limit of a full name.
  if (out.text().size() > longest_full_name) return Code::bad_file_name;
  return above_root ? Code::path_not_found : Code::none;
}

bool seen_under_alias(const Entry& entry) { return entry.dos_name != plain_name(entry.host_name); }

Code expand_file_name(std::string_view name, FullName& out) {
  const Code code = expand_name(name, out);
  if (code != Code::none && code != Code::bad_file_name) return code;
  std::string_view folder_part, typed;
  split_typed(name, folder_part, typed);
  if (!may_be_typed_host_name(typed, code, out)) return code;
  FullName folder;
  if (expand_name(folder_part, folder) != Code::none || !folder.last.empty()) return code;
  OpenFolder open;
  if (open_directories(folder, open) != Code::none) return code;
  FolderNames names;
  if (names.read(open.folder.get()) != Code::none) return code;
  const std::string host_name = typed_host_name(open.folder.get(), names, typed);
  if (host_name.empty()) return code;
  for (SeenName& seen : seen_names(names.names())) {
    if (seen.host_name != host_name) continue;
    out = folder;
    out.last = std::move(seen.dos_name);
    out.typed_host = true;
    return Code::none;
  }
  return code;  // a host name the folder shows under no name
}

Code host_directory(const FullName& name, HostPlace& folder) {
  OpenFolder open;
  if (const Code code = open_directories(name, open); code != Code::none) return code;
  folder = open.place;
  return Code::none;
}

Code list_directory(const HostPlace& folder, std::vector<Entry>& entries) {
  entries.clear();
  OpenFolder open;
  if (const Code code = open_root(folder.root, open); code != Code::none) return code;
  open.place = folder;
  if (const Code code = open_below_root(open); code != Code::none) return code;
  return list_open_folder(open, entries);
}

HostPlace FolderEntries::place_of(const Entry& entry) const {
  HostPlace place = folder.below(entry.host_name);
  place.held = held;
  return place;
}

Code list_folder(const FullName& name, FolderEntries& listing) {
  listing = FolderEntries{};
  OpenFolder open;
  if (const Code code = open_directories(name, open); code != Code::none) return code;
  if (const Code code = list_open_folder(open, listing.entries); code != Code::none) return code;
  listing.folder = open.place;
  listing.held = hold(open);
  return Code::none;
}

namespace {

Code list_open_folder(const OpenFolder& open, std::vector<Entry>& entries) {
  entries.clear();
  FolderNames names;
  if (const Code code = names.read(open.folder.get()); code != Code::none) return code;
  for (SeenName& seen : seen_names(names.names())) {
    Entry entry;
    entry.host_name = std::move(seen.host_name);
    entry.dos_name = std::move(seen.dos_name);
    entry.hidden = is_hidden_name(entry.host_name);
    fill_attributes(open, entry);
    entries.push_back(std::move(entry));
  }
  return Code::none;
}

}  // namespace

bool matches(std::string_view dos_name, std::string_view pattern) {
  std::string_view name_base, name_extension, pattern_base, pattern_extension;
  split_name(dos_name, name_base, name_extension);
  split_name(pattern, pattern_base, pattern_extension);
  return part_matches(name_base, pattern_base, 8) && part_matches(name_extension, pattern_extension, 3);
}

Code find_entry(const FullName& name, Entry& entry, HostPlace& place) {
  OpenFolder open;
  if (const Code code = open_directories(name, open); code != Code::none) return code;
  if (name.last.empty()) return Code::file_not_found;
  std::string host_name;
  FoundStatus found;
  if (const Code code = find_host_name(open.folder.get(), name.last, host_name, &found); code != Code::none) return code;
  if (host_name.empty()) return Code::file_not_found;
  entry = Entry{};
  entry.host_name = host_name;
  entry.dos_name = name.last;
  entry.hidden = is_hidden_name(host_name);
  fill_attributes(open, entry, found);
  place = held_place(open, host_name);
  return Code::none;
}

Code new_file_place(const FullName& name, HostPlace& place) {
  if (name.last.empty() || name.wildcard || name.last.front() == '.' || name.typed_host) return Code::bad_file_name;
  OpenFolder open;
  if (const Code code = open_directories(name, open); code != Code::none) return code;
  place = held_place(open, host_text(name.last));
  return Code::none;
}

}  // namespace textrt::dosnames
