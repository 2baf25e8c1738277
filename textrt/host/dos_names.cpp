#include "textrt/host/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "textrt/host/errno_codes.h"

namespace textrt::dosnames {
namespace {

constexpr std::size_t longest_full_name = 129;

// ---------------------------------------------------------------------------
// The drive table

struct DriveTable {
  bool built = false;
  std::array<std::string, 26> roots;
};

DriveTable& drives() {
  static DriveTable table;
  return table;
}

std::string current_host_directory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// TEXTRT_DRIVES: "D=/srv/files;E=/mnt/cd". C: and Z: are not taken from it;
// entries that do not have the shape of one are passed over.
void add_drives_from_environment(DriveTable& table, const std::string& cwd) {
  const char* setting = std::getenv("TEXTRT_DRIVES");
  if (setting == nullptr) return;
  std::string_view rest = setting;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(';'), rest.size());
    std::string_view item = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (item.size() < 3 || item[1] != '=') continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
    if (letter < 'A' || letter > 'Z' || letter == 'C' || letter == 'Z') continue;
    std::string path(item.substr(2));
    if (path.front() != '/') path = cwd + "/" + path;
    table.roots[static_cast<std::size_t>(letter - 'A')] = without_trailing_slashes(path);
  }
}

DriveTable& built_drives() {
  DriveTable& table = drives();
  if (!table.built) init_drives();
  return table;
}

// ---------------------------------------------------------------------------
// Name shaping

bool is_bad_character(unsigned char c) {
  if (c < 32) return true;
  switch (c) {
    case '"': case '+': case ',': case ':': case ';': case '<':
    case '=': case '>': case '[': case ']': case '|':
      return true;
    default:
      return false;
  }
}

char to_capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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

// ---------------------------------------------------------------------------
// Host directories

std::string join_path(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

void fill_attributes(const std::string& host_dir, Entry& entry) {
  struct stat st {};
  const std::string path = join_path(host_dir, entry.host_name);
  if (::stat(path.c_str(), &st) != 0) return;  // a dangling link: no kind at all
  entry.directory = S_ISDIR(st.st_mode);
  entry.ordinary = S_ISREG(st.st_mode);
  entry.read_only = (st.st_mode & S_IWUSR) == 0;
  entry.size = static_cast<std::uint64_t>(st.st_size);
  entry.modified = st.st_mtime;
}

// Of two host names of one DOS name, whether a wins over b: a name that is
// not hidden, then the one in capitals, then the first by byte order. (Among
// names differing only in case, the one in capitals is also the first by byte
// order, since capitals sort before small letters.)
bool wins_over(const std::string& a, const std::string& b) {
  const bool a_hidden = !a.empty() && a[0] == '.';
  const bool b_hidden = !b.empty() && b[0] == '.';
  if (a_hidden != b_hidden) return !a_hidden;
  return a < b;
}

// Reads the names of a host directory; Code::none or the code of the failure.
Code read_host_names(const std::string& host_dir, std::vector<std::string>& names) {
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return host::code_for_errno(host::read_folder_errors, errno);
  errno = 0;
  while (const dirent* d = ::readdir(dir)) names.emplace_back(d->d_name);
  const int error = errno;
  ::closedir(dir);
  return error != 0 ? host::code_for_errno(host::read_folder_errors, error) : Code::none;
}

// The host name of the entry of this DOS name in a host directory, or empty.
// Whether a host name can be one of a DOS name's host names: the same
// letters but for the case of a to z, after the dot of a hidden name. A cheap
// test that spares the full shaping of every other name in a large folder.
bool may_name(std::string_view host, std::string_view dos_name) {
  if (host.size() == dos_name.size() + 1 && host.front() == '.') host.remove_prefix(1);
  if (host.size() != dos_name.size()) return false;
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (to_capital(host[i]) != dos_name[i]) return false;
  }
  return true;
}

// The host names that can stand for a DOS name are those of its letters in
// either case, with or without the leading '.' of a hidden file: 2^(k+1)
// for k letters. Looking each up costs about as much as reading 64 bytes of
// a folder, so in a large folder a name of few letters ("A00001.DIZ" has
// four) is found sooner this way than by reading every name.
constexpr std::uint64_t folder_bytes_per_lookup = 64;

// Looks up the host names of dos_name in the order in which they win (not
// hidden first, then by byte order: capitals first), leaving host_name
// empty when there is none. False when that would cost more than reading
// the folder, or a lookup fails otherwise than by absence: then the folder
// is read.
bool find_by_lookups(const std::string& host_dir, const std::string& dos_name, std::string& host_name) {
  if (dos_name_of(dos_name) != dos_name) return false;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < dos_name.size(); ++i)
    if (dos_name[i] >= 'A' && dos_name[i] <= 'Z') letters.push_back(i);
  if (letters.size() > 12) return false;
  const std::size_t per_kind = std::size_t{1} << letters.size();
  const int folder = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  struct stat folder_status {};
  bool decided = ::fstat(folder, &folder_status) == 0 &&
                 static_cast<std::uint64_t>(folder_status.st_size) >= 2 * per_kind * folder_bytes_per_lookup;
  for (int hidden = 0; decided && hidden < 2 && host_name.empty(); ++hidden) {
    for (std::size_t mask = 0; mask < per_kind; ++mask) {
      std::string name = (hidden ? "." : "") + dos_name;
      for (std::size_t j = 0; j < letters.size(); ++j)
        if (mask & (per_kind >> (j + 1))) name[letters[j] + hidden] = static_cast<char>(name[letters[j] + hidden] + 32);
      struct stat st {};
      if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        host_name = name;
        break;
      }
      if (errno != ENOENT) {
        decided = false;
        host_name.clear();
        break;
      }
    }
  }
  ::close(folder);
  return decided;
}

Code find_host_name(const std::string& host_dir, const std::string& dos_name, std::string& host_name) {
  host_name.clear();
  // The host name in capitals wins over every other one of this DOS name.
  struct stat st {};
  if (::lstat(join_path(host_dir, dos_name).c_str(), &st) == 0) {
    host_name = dos_name;
    return Code::none;
  }
  if (find_by_lookups(host_dir, dos_name, host_name)) return Code::none;
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return host::code_for_errno(host::read_folder_errors, errno);
  errno = 0;
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (!may_name(name, dos_name) || dos_name_of(name) != dos_name) continue;
    if (host_name.empty() || wins_over(std::string(name), host_name)) host_name = name;
  }
  const int error = errno;
  ::closedir(dir);
  return error != 0 ? host::code_for_errno(host::read_folder_errors, error) : Code::none;
}

}  // namespace

// ---------------------------------------------------------------------------

void init_drives() {
  DriveTable& table = drives();
  table.roots = {};
  const std::string cwd = current_host_directory();
  table.roots['C' - 'A'] = cwd;
  add_drives_from_environment(table, cwd);
  table.roots['Z' - 'A'] = system_folder();
  table.built = true;
}

std::string drive_root(char drive) {
  drive = to_capital(drive);
  if (drive < 'A' || drive > 'Z') return {};
  return built_drives().roots[static_cast<std::size_t>(drive - 'A')];
}

std::vector<std::string> system_folder_places() {
  std::vector<std::string> places;
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    const std::string exe(buffer, static_cast<std::size_t>(n));
    const std::string folder = exe.substr(0, exe.rfind('/'));
    places.push_back(folder + "/../libexec/textrt");
    places.push_back(folder);
  }
  for (const char* installed : {TEXTRT_INSTALLED_SYSTEM_FOLDERS}) {
    if (std::find(places.begin(), places.end(), installed) == places.end()) places.emplace_back(installed);
  }
  return places;
}

std::string system_folder() {
  for (const std::string& place : system_folder_places()) {
    if (!is_regular_file(place + "/command")) continue;
    char resolved[PATH_MAX];
    if (::realpath(place.c_str(), resolved) != nullptr) return resolved;
    return place;
  }
  return {};
}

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
    out.drive = to_capital(name[0]);
    name.remove_prefix(2);
  }
  if (drive_root(out.drive).empty()) return Code::device_unavailable;
  // The current directory is the root of every drive, so a relative name
  // starts there as an absolute one does.
  // Then the characters: capitals, bad characters, components.
  std::vector<std::string> raw;
  std::string current;
  bool bad = false;
  for (char c : name) {
    if (is_bad_character(static_cast<unsigned char>(c))) bad = true;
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

std::string dos_name_of(std::string_view host_name) {
  if (host_name == "." || host_name == "..") return {};
  std::string_view name = host_name;
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  if (name.empty() || name.front() == '.') return {};
  std::string upper;
  upper.reserve(name.size());
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (is_bad_character(u) || is_separator(c) || c == '*' || c == '?') return {};
    upper += to_capital(c);
  }
  std::string shaped;
  if (shape_component(upper, shaped) != Code::none || shaped != upper) return {};
  return upper;
}

Code host_directory(const FullName& name, std::string& host_dir) {
  std::string dir = drive_root(name.drive);
  if (dir.empty()) return Code::device_unavailable;
  for (const std::string& component : name.directories) {
    std::string host_name;
    if (const Code code = find_host_name(dir, component, host_name); code != Code::none) return code;
    if (host_name.empty()) return Code::path_not_found;
    dir = join_path(dir, host_name);
    if (!is_directory(dir)) return Code::path_not_found;
  }
  host_dir = dir;
  return Code::none;
}

Code list_directory(const std::string& host_dir, std::vector<Entry>& entries) {
  entries.clear();
  std::vector<std::string> names;
  if (const Code code = read_host_names(host_dir, names); code != Code::none) return code;
  std::sort(names.begin(), names.end());
  // The winner of each DOS name, kept in host byte order.
  std::vector<std::pair<std::string, std::string>> by_dos;  // dos name, host name
  for (const std::string& host : names) {
    std::string dos = dos_name_of(host);
    if (!dos.empty()) by_dos.emplace_back(std::move(dos), host);
  }
  std::stable_sort(by_dos.begin(), by_dos.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return wins_over(a.second, b.second);
  });
  std::vector<std::string> winners;
  for (std::size_t i = 0; i < by_dos.size(); ++i) {
    if (i > 0 && by_dos[i].first == by_dos[i - 1].first) continue;
    winners.push_back(by_dos[i].second);
  }
  std::sort(winners.begin(), winners.end());
  for (const std::string& host : winners) {
    Entry entry;
    entry.host_name = host;
    entry.dos_name = dos_name_of(host);
    entry.hidden = host.front() == '.';
    fill_attributes(host_dir, entry);
    entries.push_back(std::move(entry));
  }
  return Code::none;
}

std::vector<Entry> list_directory(const std::string& host_dir) {
  std::vector<Entry> entries;
  // A folder that cannot be read lists no entry.
  (void)list_directory(host_dir, entries);
  return entries;
}

namespace {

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

}  // namespace

bool matches(std::string_view dos_name, std::string_view pattern) {
  std::string_view name_base, name_extension, pattern_base, pattern_extension;
  split_name(dos_name, name_base, name_extension);
  split_name(pattern, pattern_base, pattern_extension);
  return part_matches(name_base, pattern_base, 8) && part_matches(name_extension, pattern_extension, 3);
}

Code find_entry(const FullName& name, Entry& entry, std::string& host_path) {
  std::string dir;
  if (const Code code = host_directory(name, dir); code != Code::none) return code;
  if (name.last.empty()) return Code::file_not_found;
  std::string host_name;
  if (const Code code = find_host_name(dir, name.last, host_name); code != Code::none) return code;
  if (host_name.empty()) return Code::file_not_found;
  entry = Entry{};
  entry.host_name = host_name;
  entry.dos_name = name.last;
  entry.hidden = host_name.front() == '.';
  fill_attributes(dir, entry);
  host_path = join_path(dir, host_name);
  return Code::none;
}

Code new_file_path(const FullName& name, std::string& host_path) {
  if (name.last.empty() || name.wildcard || name.last.front() == '.') return Code::bad_file_name;
  std::string dir;
  if (const Code code = host_directory(name, dir); code != Code::none) return code;
  host_path = join_path(dir, name.last);
  return Code::none;
}

}  // namespace textrt::dosnames
