// tarven: the file area as a run finds it.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include "area.h"

#include <unordered_set>

using namespace textrt;

namespace {

// Whether an entry names an archive: a DOS name. No other entry reaches a
// command line, so none can bring a redirection (<, >, |) or another word
// into it.
bool names_an_archive(const Text& base, const Text& extension) {
  return is_dos_name(join_text(join_text(trim_trailing(base), "."), extension));
}

// The archiver command line for an extension up to its members, or the
// empty text when the extension selects none.
Text command_for(const Text& extension, const Text& base) {
  statement_check();
  if (compare_text(extension, "ZIP") == 0) return join_text("pkunzip ", base);
  statement_check();
  if (compare_text(extension, "ARJ") == 0) return join_text("arj e ", base);
  statement_check();
  if (compare_text(extension, "LZH") == 0) return join_text("lha e ", base);
  return Text();
}

// Whether a DOS name's extension is one of an archive's.
bool named_like_an_archive(const Text& dos_name) {
  const std::string_view name = dos_name.view();
  return name.ends_with(".ZIP") || name.ends_with(".ARJ") || name.ends_with(".LZH");
}

}  // namespace

void trim_spaces(Text& text) {
  statement_check();
  text = trim_leading(trim_trailing(text));
}

Area::Area() {
  statement_check();
  files_ = list_host_files();
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const HostFile& f = files_[i];
    by_host_name_.emplace(f.host_name, i);
    if (!f.dos_name.empty()) by_dos_name_.emplace(f.dos_name.str(), i);
    if (!named_like_an_archive(f.dos_name)) continue;
    if (f.kind == HostKind::link) {
      ++passed_.links;
    } else if (f.hidden && f.kind == HostKind::file) {
      ++passed_.hidden;
    }
  }
}

const HostFile* Area::file(const std::string& host_name) const {
  const auto found = by_host_name_.find(host_name);
  return found == by_host_name_.end() ? nullptr : &files_[found->second];
}

std::vector<Archive> Area::archives(const Names& names, NameIndex last_index) {
  std::vector<Archive> found;
  std::unordered_set<std::string> seen;
  for (NameIndex index = 0; index <= last_index; ++index) {
    statement_check();
    Text entry = name_at(names, index);
    trim_spaces(entry);
    statement_check();
    entry = upper_case(entry);
    statement_check();
    const Text extension = right_part(entry, 3);
    statement_check();
    const Text base = left_part(entry, static_cast<Int16>(text_length(entry) - 4));
    statement_check();
    if (!names_an_archive(base, extension)) continue;
    const Text command = command_for(extension, base);
    statement_check();
    if (compare_text(command, "") == 0) continue;
    // A line that named the archive twice gives one turn.
    const std::string dos_name = join_text(join_text(trim_trailing(base), "."), extension).str();
    if (!seen.insert(dos_name).second) continue;
    const auto at = by_dos_name_.find(dos_name);
    // An archive gone since the listing, or a folder named like one, is no
    // archive of the area; a link is passed over (counted above).
    if (at == by_dos_name_.end() || files_[at->second].kind != HostKind::file || files_[at->second].hidden) continue;
    found.push_back(Archive{.file = files_[at->second], .base = base, .extension = extension, .command = command,
                            .names = {}});
  }
  std::vector<NamedArchive> named;
  named.reserve(found.size());
  for (const Archive& archive : found) {
    named.push_back(NamedArchive{.host_name = archive.file.host_name, .dos_name = archive.file.dos_name,
                                 .seen_under_alias = archive.file.aliased});
  }
  const std::vector<DescriptionNames> description_names = name_descriptions(named);
  for (std::size_t i = 0; i < found.size(); ++i) {
    found[i].names = description_names[i];
    description_names_[description_names[i].diz] = true;
    description_names_[description_names[i].sdi] = true;
  }
  return found;
}

const HostFile* Area::description(const Archive& archive, Kind kind) const {
  if (const HostFile* at_name = file(archive.names.of(kind))) return at_name;
  const Text& earlier = archive.names.earlier_of(kind);
  if (earlier.empty()) return nullptr;
  // Under the very host name an earlier run made it under, its DOS name in
  // capitals: a twin of another case is a file no run made.
  const HostFile* found = file(host_name_for(earlier));
  // Only a file of its own: not another archive's description, nothing that
  // is not a file.
  if (found == nullptr || found->kind != HostKind::file || description_names_.count(found->host_name) != 0) {
    return nullptr;
  }
  return found;
}
