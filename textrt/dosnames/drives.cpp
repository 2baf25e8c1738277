#include "textrt/dosnames/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

// The tree's place (tree_place.c): a C object, so that an install can make
// it again with the C compiler alone.
extern "C" const char textrt_tree_system_folder[];

namespace textrt::dosnames {
namespace {

struct DriveTable {
  bool built = false;
  // The system drive's folder is looked for at its first use: most
  // programs (a command that runs an archiver) never use it.
  bool system_found = false;
  std::array<std::string, 26> roots;
  std::array<std::vector<std::string>, 26> current;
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

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The parts of a text between separators; a separator at the end ends the
// text and begins no empty part ("a;b;" is "a" and "b", "a;;b" is "a", ""
// and "b").
std::vector<std::string_view> parts_of(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const std::size_t cut = std::min(text.find(separator), text.size());
    parts.push_back(text.substr(0, cut));
    text.remove_prefix(cut < text.size() ? cut + 1 : cut);
  }
  return parts;
}

// A path with "." and empty components left out and each ".." taking the
// component before it away (none above the root), as a reader would write
// it: /opt/app/bin/../libexec/textrt is /opt/app/libexec/textrt.
std::string normal_path(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  for (const std::string_view part : parts_of(path, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part != ".." || !absolute) {
      parts.push_back(part);
    }
  }
  std::string normal = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += '/';
    normal += parts[i];
  }
  return normal.empty() ? "." : normal;
}

char capital_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A drive's root in the table, the system drive's found first.
const std::string& root_of(DriveTable& table, char letter) {
  if (letter == 'Z' && !table.system_found) {
    table.roots['Z' - 'A'] = system_folder();
    table.system_found = true;
  }
  return table.roots[static_cast<std::size_t>(letter - 'A')];
}

// TEXTRT_DRIVES: "D=/srv/files;E=/mnt/cd". C: and Z: are not taken from it;
// entries that do not have the shape of one are passed over.
void add_drives_from_environment(DriveTable& table, const std::string& cwd) {
  const char* setting = std::getenv("TEXTRT_DRIVES");
  if (setting == nullptr) return;
  for (const std::string_view item : parts_of(setting, ';')) {
    if (item.size() < 3 || item[1] != '=') continue;
    const char letter = capital_letter(item[0]);
    if (letter < 'A' || letter > 'Z' || letter == 'C' || letter == 'Z') continue;
    std::string path(item.substr(2));
    if (path.front() != '/') path = cwd + "/" + path;
    table.roots[static_cast<std::size_t>(letter - 'A')] = without_trailing_slashes(path);
  }
}

// A component of a handed current directory: 1 to 12 characters, none of
// them a separator, a control character or a lower-case letter, and not "."
// or "..".
bool handed_component(std::string_view c) {
  if (c.empty() || c.size() > 12 || c == "." || c == "..") return false;
  for (const char ch : c) {
    const auto u = static_cast<unsigned char>(ch);
    if (u < 32 || ch == '/' || ch == '\\' || ch == ':' || (ch >= 'a' && ch <= 'z')) return false;
  }
  return true;
}

// TEXTRT_CURRENT_FOLDERS: "C:\GAMES;D:\A\B", as the program that started
// this one had them.
void take_current_folders(DriveTable& table) {
  const char* setting = std::getenv(current_folders_variable_name);
  if (setting == nullptr) return;
  for (const std::string_view item : parts_of(setting, ';')) {
    if (item.size() < 4 || item[1] != ':' || item[2] != '\\') continue;
    const char letter = capital_letter(item[0]);
    if (letter < 'A' || letter > 'Z' || root_of(table, letter).empty()) continue;
    const std::vector<std::string_view> parts = parts_of(item.substr(3), '\\');
    if (std::all_of(parts.begin(), parts.end(), handed_component))
      table.current[static_cast<std::size_t>(letter - 'A')] = {parts.begin(), parts.end()};
  }
}

}  // namespace

std::string current_folders_variable() {
  std::string value;
  const DriveTable& table = drives();
  for (std::size_t i = 0; i < table.current.size(); ++i) {
    if (table.current[i].empty()) continue;
    if (!value.empty()) value += ';';
    value += static_cast<char>('A' + i);
    value += ':';
    for (const std::string& component : table.current[i]) value += '\\' + component;
  }
  return value.empty() ? value : std::string(current_folders_variable_name) + "=" + value;
}

void init_drives() {
  DriveTable& table = drives();
  table.roots = {};
  table.current = {};
  const std::string cwd = current_host_directory();
  table.roots['C' - 'A'] = cwd;
  add_drives_from_environment(table, cwd);
  table.system_found = false;
  take_current_folders(table);
  table.built = true;
}

std::string drive_root(char drive) {
  drive = capital_letter(drive);
  if (drive < 'A' || drive > 'Z') return {};
  DriveTable& table = drives();
  if (!table.built) init_drives();
  return root_of(table, drive);
}

const std::vector<std::string>& current_directory(char drive) {
  static const std::vector<std::string> root;
  drive = capital_letter(drive);
  if (drive_root(drive).empty()) return root;
  return drives().current[static_cast<std::size_t>(drive - 'A')];
}

void set_current_directory(char drive, std::vector<std::string> components) {
  drive = capital_letter(drive);
  if (drive_root(drive).empty()) return;
  drives().current[static_cast<std::size_t>(drive - 'A')] = std::move(components);
}

std::vector<std::string> system_folder_places() {
  std::vector<std::string> places;
  auto add = [&places](const std::string& place) {
    const std::string normal = normal_path(place);
    if (!normal.empty() && std::find(places.begin(), places.end(), normal) == places.end()) places.push_back(normal);
  };
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    const std::string exe(buffer, static_cast<std::size_t>(n));
    const std::string folder = exe.substr(0, exe.rfind('/'));
    add(folder + "/../libexec/textrt");
    add(folder);
  }
  add(textrt_tree_system_folder);
  add(TEXTRT_PACKAGE_SYSTEM_FOLDER);
  // Last, the folder the user names.
  const char* setting = std::getenv("TEXTRT_SYSTEM_FOLDER");
  if (setting != nullptr && *setting != '\0') add(setting);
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

}  // namespace textrt::dosnames
