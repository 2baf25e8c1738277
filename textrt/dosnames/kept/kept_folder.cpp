/*
 * Answers which host name of one folder a DOS name reaches, from names held in memory, and packs
 * those names to be handed on. A folder is in one of three modes: a plain list gone through name
 * by name, the same list with hash indexes over it, or a handed table with a map of later changes
 * on top. add and remove update whichever mode is in force. In the indexed mode names_, position_
 * and both bucket maps have to change together.
 */
#include "textrt/dosnames/kept/kept_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "textrt/dosnames/folder_view.h"

namespace textrt::dosnames {

bool KeptFolder::load(std::unique_ptr<HandedTable> table, std::string_view changes) {
  if (!table->open() || !read_changes(changes, table_changes_)) return false;
  table_ = std::move(table);
  return true;
}

void KeptFolder::add(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return;
  if (table_) {
    // The last notice for a name wins: true means it is there, false that it is gone, whatever the
    // table says.
    table_changes_[std::string(name)] = true;
    return;
  }
  if (!indexed_) {
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.emplace_back(name);
    return;
  }
  // The position stored is the one the name is about to get at the end of names_. A repeated
  // notice stops here, before it could enter the buckets twice.
  if (!position_.try_emplace(std::string(name), names_.size()).second) return;
  names_.emplace_back(name);
  index_spelling(name);
  if (table_fd_ >= 0) changed_since_table_[std::string(name)] = true;
}

void KeptFolder::remove(std::string_view name) {
  if (table_) {
    table_changes_[std::string(name)] = false;
    return;
  }
  if (!indexed_) {
    const auto found = std::find(names_.begin(), names_.end(), name);
    if (found == names_.end()) return;
    *found = std::move(names_.back());
    names_.pop_back();
    return;
  }
  const auto found = position_.find(std::string(name));
  if (found == position_.end()) return;
  const std::size_t at = found->second;
  position_.erase(found);
  // The last name fills the gap, so nothing else shifts: taking a from a, b, c leaves c, b with c
  // at position 0. When the name is itself the last, this is skipped, as it would put the erased
  // name back into position_.
  if (at + 1 != names_.size()) {
    names_[at] = std::move(names_.back());
    position_[names_[at]] = at;
  }
  names_.pop_back();
  if (table_fd_ >= 0) changed_since_table_[std::string(name)] = false;
  // The keys are worked out from the name again, so alias_keys must give the same ones as when the
  // name was indexed.
  for (const std::string& key : alias_keys(name)) {
    const auto bucket = by_alias_parts_.find(key);
    if (bucket == by_alias_parts_.end()) continue;
    std::erase(bucket->second, name);
    if (bucket->second.empty()) by_alias_parts_.erase(bucket);
  }
  if (const std::optional<std::string> spelled = dos_spelling(name)) {
    const auto bucket = by_spelling_.find(*spelled);
    if (bucket == by_spelling_.end()) return;
    std::erase(bucket->second, name);
    if (bucket->second.empty()) by_spelling_.erase(bucket);
  }
}

std::optional<std::string> KeptFolder::host_name_seen_as(std::string_view dos_name) {
  if (table_) return seen_in_table(dos_name);
  // Lookups are counted only until the index exists; the ninth one builds it.
  if (!indexed_ && ++lookups_ > lookups_before_index) build_index();
  if (!indexed_)
    return dosnames::host_name_seen_as(std::vector<std::string_view>(names_.begin(), names_.end()), dos_name);
  std::vector<std::string_view> spelled_so;
  if (const auto bucket = by_spelling_.find(std::string(dos_name)); bucket != by_spelling_.end())
    spelled_so.assign(bucket->second.begin(), bucket->second.end());
  // An alias is only ever taken by a name of its prefix and extension, or
  // by a plain name of that shape: those names alone take part.
  std::vector<std::string_view> all;
  if (spelled_so.empty() && has_alias_shape(dos_name)) {
    if (const auto bucket = by_alias_parts_.find(alias_key(parts_of_alias(dos_name))); bucket != by_alias_parts_.end())
      all.assign(bucket->second.begin(), bucket->second.end());
  }
  return dosnames::host_name_seen_as(all, spelled_so, dos_name);
}

std::optional<HandedNames> KeptFolder::names_to_hand(const std::function<int(std::string_view)>& seal) {
  if (!indexed_) build_index();
  // The table is made anew once the changes outgrow a share of the folder: with 6400 names, 132
  // changes are still sent beside the old table and the 133rd calls for a new one.
  if (table_fd_ < 0 || changed_since_table_.size() > 32 + names_.size() / 64) {
    if (table_fd_ >= 0) ::close(table_fd_);
    changed_since_table_.clear();
    table_fd_ = seal(make_table(names_));
    if (table_fd_ < 0) return std::nullopt;
  }
  // The caller gets a duplicate to close, while table_fd_ stays open here for later calls.
  HandedNames handed{.table = ::fcntl(table_fd_, F_DUPFD_CLOEXEC, lowest_kept_descriptor),
                     .changes = seal(make_changes(changed_since_table_))};
  if (handed.table < 0 || handed.changes < 0) {
    if (handed.table >= 0) ::close(handed.table);
    if (handed.changes >= 0) ::close(handed.changes);
    return std::nullopt;
  }
  return handed;
}

std::optional<std::string> KeptFolder::seen_in_table(std::string_view dos_name) const {
  const std::optional<std::vector<std::string_view>> in_table = table_->spelled_as(dos_name);
  // Nothing here means an unusable table, unlike an empty name, which is an answer.
  if (!in_table) return std::nullopt;
  std::vector<std::string_view> spelled_so;
  for (const std::string_view name : *in_table) {
    const auto change = table_changes_.find(std::string(name));
    if (change == table_changes_.end() || change->second) spelled_so.push_back(name);
  }
  for (const auto& [name, there] : table_changes_) {
    // A name both in the table and marked as there was already taken above.
    if (!there || std::find(spelled_so.begin(), spelled_so.end(), name) != spelled_so.end()) continue;
    if (dos_spelling(name) == dos_name) spelled_so.emplace_back(name);
  }
  std::vector<std::string_view> all;
  if (spelled_so.empty() && has_alias_shape(dos_name)) {
    // An alias: every name of the folder takes part.
    for (std::size_t i = 0; i < table_->size(); ++i) {
      const std::optional<std::string_view> name = table_->host(i);
      if (!name) return std::nullopt;
      // Names with a recorded change are left to the next loop, so that each takes part once.
      if (!table_changes_.contains(std::string(*name))) all.push_back(*name);
    }
    for (const auto& [name, there] : table_changes_)
      if (there) all.emplace_back(name);
  }
  return dosnames::host_name_seen_as(all, spelled_so, dos_name);
}

void KeptFolder::build_index() {
  indexed_ = true;
  position_.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) {
    position_.emplace(names_[i], i);
    index_spelling(names_[i]);
  }
}

void KeptFolder::index_spelling(std::string_view name) {
  if (const std::optional<std::string> spelled = dos_spelling(name)) by_spelling_[*spelled].emplace_back(name);
  for (const std::string& key : alias_keys(name)) by_alias_parts_[key].emplace_back(name);
}

std::vector<std::string> KeptFolder::alias_keys(std::string_view name) {
  std::vector<std::string> keys{alias_key(alias_parts(name))};
  const std::string plain = plain_name(name);
  if (!plain.empty() && has_alias_shape(plain)) {
    std::string key = alias_key(parts_of_alias(plain));
    // Equal keys are dropped, else the name would stand twice in one bucket.
    if (key != keys.front()) keys.push_back(std::move(key));
  }
  return keys;
}
KeptFolder::~KeptFolder() {
  if (table_fd_ >= 0) ::close(table_fd_);
}

}  // namespace textrt::dosnames
