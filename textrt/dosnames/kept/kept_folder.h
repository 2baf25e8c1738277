// The names of one folder kept in memory (folder_watch.h keeps them
// current by the system's notice): indexed by DOS spelling and alias shape
// for a folder looked up in often, and the table a command is handed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "textrt/dosnames/dos_aliases.h"
#include "textrt/dosnames/folder_watch.h"
#include "textrt/dosnames/handed_names.h"

namespace textrt::dosnames {

// A folder, as the system knows it whatever its name.
struct FolderKey {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderKey&) const = default;
};

// The host names of one folder. A folder looked up in often (the library's
// own, for one command after another) is indexed by the DOS name each
// name is spelled as; a program that looks up a few names and ends (the
// interpreter) goes through the names instead, which costs less than
// building the index, or, handed its folder, looks them up in the handed
// table in place, with what changed since on top.
class KeptFolder {
 public:
  KeptFolder(FolderKey key, int notice, int watch) : key_(key), notice_(notice), watch_(watch) {}

  [[nodiscard]] const FolderKey& key() const { return key_; }
  [[nodiscard]] int notice() const { return notice_; }
  [[nodiscard]] int watch() const { return watch_; }
  std::uint64_t last_use = 0;

  // The names of the folder as first read: each once.
  void load(std::vector<std::string> names) { names_ = std::move(names); }

  // The names of the folder as handed over: a table, checked as it is read,
  // and the changes since it was made.
  bool load(std::unique_ptr<HandedTable> table, std::string_view changes);

  // A name the notice says has come.
  void add(std::string_view name);

  // A name the notice says has gone.
  void remove(std::string_view name);

  // The host name seen as dos_name; nothing when a handed table proves not
  // to be one (the folder is then dropped).
  [[nodiscard]] std::optional<std::string> host_name_seen_as(std::string_view dos_name);

  // What is handed to a command of the names as they are now: the table
  // (a descriptor of its memory file for the caller, made by seal the first
  // time and kept for the commands after), and the changes since it was
  // made. The library's folders are indexed for it first.
  [[nodiscard]] std::optional<HandedNames> names_to_hand(const std::function<int(std::string_view)>& seal);

  ~KeptFolder();
  KeptFolder(const KeptFolder&) = delete;
  KeptFolder& operator=(const KeptFolder&) = delete;

 private:
  static constexpr unsigned lookups_before_index = 8;

  [[nodiscard]] std::optional<std::string> seen_in_table(std::string_view dos_name) const;

  void build_index();

  void index_spelling(std::string_view name);

  static std::string alias_key(const AliasParts& parts) { return parts.prefix + '.' + parts.extension; }

  // The alias shapes a name takes part in: that of its own aliases, and
  // that of its plain name when the plain name has an alias's shape.
  static std::vector<std::string> alias_keys(std::string_view name);

  FolderKey key_;
  int notice_;
  int watch_;
  std::vector<std::string> names_;
  unsigned lookups_ = 0;
  bool indexed_ = false;
  std::unordered_map<std::string, std::size_t> position_;
  std::unordered_map<std::string, std::vector<std::string>> by_spelling_;
  // The names each alias shape (prefix and extension) concerns.
  std::unordered_map<std::string, std::vector<std::string>> by_alias_parts_;
  // The library's: the memory file of the table last made, and what changed
  // since.
  int table_fd_ = -1;
  std::unordered_map<std::string, bool> changed_since_table_;
  // A command's: the table handed to it, and what changed on top of it.
  std::unique_ptr<HandedTable> table_;
  std::unordered_map<std::string, bool> table_changes_;
};

}  // namespace textrt::dosnames
