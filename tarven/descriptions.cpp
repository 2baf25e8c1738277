// tarven: where an archive's descriptions go.
#include "descriptions.h"

#include <unordered_map>

using namespace textrt;

namespace {

// "diz" for an extension without capitals ("zip"), else "DIZ".
std::string extension_like(std::string_view archive_extension, Kind kind) {
  const bool capitals = archive_extension.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
  if (kind == Kind::diz) return capitals ? "DIZ" : "diz";
  return capitals ? "SDI" : "sdi";
}

// The DOS name part of an archive's DOS name ("GAME" of "GAME.ZIP").
std::string_view name_part(const Text& dos_name) {
  const std::string_view name = dos_name.view();
  return name.substr(0, name.find('.'));
}

}  // namespace

std::string description_name(std::string_view archive_host_name, Kind kind, Form form) {
  const std::size_t dot = archive_host_name.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : archive_host_name.substr(dot + 1);
  const std::string_view stem =
      form == Form::whole || dot == std::string_view::npos ? archive_host_name : archive_host_name.substr(0, dot);
  return std::string(stem) + "." + extension_like(extension, kind);
}

std::vector<DescriptionNames> name_descriptions(const std::vector<NamedArchive>& archives) {
  std::vector<DescriptionNames> names;
  names.reserve(archives.size());
  for (const NamedArchive& archive : archives) {
    names.push_back({.diz = description_name(archive.host_name, Kind::diz, Form::replaced),
                     .sdi = description_name(archive.host_name, Kind::sdi, Form::replaced)});
  }
  // An archive whose name another's equals takes the whole form; a whole
  // form may in turn equal another's name (TOOL.ZIP.DIZ of TOOL.ZIP.ZIP),
  // which then takes its own. Whole forms differ as host names do.
  std::vector<bool> whole(archives.size(), false);
  for (bool changed = true; changed;) {
    changed = false;
    std::unordered_map<std::string, std::size_t> holders;
    for (const DescriptionNames& n : names) {
      ++holders[n.diz];
      ++holders[n.sdi];
    }
    for (std::size_t i = 0; i < archives.size(); ++i) {
      if (whole[i] || (holders[names[i].diz] < 2 && holders[names[i].sdi] < 2)) continue;
      names[i].diz = description_name(archives[i].host_name, Kind::diz, Form::whole);
      names[i].sdi = description_name(archives[i].host_name, Kind::sdi, Form::whole);
      whole[i] = true;
      changed = true;
    }
  }
  // An earlier run's description under the DOS name, for an archive seen
  // under its own name whose name part no other archive shares.
  std::unordered_map<std::string_view, std::size_t> name_parts;
  for (const NamedArchive& archive : archives) ++name_parts[name_part(archive.dos_name)];
  for (std::size_t i = 0; i < archives.size(); ++i) {
    if (archives[i].seen_under_alias || whole[i] || name_parts[name_part(archives[i].dos_name)] != 1) continue;
    const std::string part(name_part(archives[i].dos_name));
    names[i].earlier_diz = Text(part + ".DIZ");
    names[i].earlier_sdi = Text(part + ".SDI");
  }
  return names;
}
