// Where an archive's descriptions go: after the archive's own host name.
//
// An archive's description is its host name with the extension replaced by
// DIZ or SDI, in small letters when the archive's extension has no capitals
// (GAME.ZIP gives GAME.DIZ, game.zip game.diz, Game.Zip Game.DIZ, a Latin-1
// caf\xe9.zip caf\xe9.diz, the host's own bytes). Where two archives of the
// folder would get the very same name (TOOL.ZIP and TOOL.ARJ), each takes its
// whole host name with the extension added (TOOL.ZIP.DIZ, TOOL.ARJ.DIZ).
//
// Earlier runs named the description of an archive seen under its own DOS
// name by that name (game.zip got GAME.DIZ); such a description is found by
// its DOS name, where no other archive of the folder could have had it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "textrt/textrt.h"

// The two kinds of description, in the order a new one is looked for.
enum class Kind : unsigned char { diz, sdi };
inline constexpr Kind kinds[] = {Kind::diz, Kind::sdi};

struct DescriptionNames {
  std::string diz;  // host names
  std::string sdi;
  // The DOS names earlier runs gave them (GAME.DIZ), or empty when no
  // earlier description is looked for.
  textrt::Text earlier_diz = {};
  textrt::Text earlier_sdi = {};

  [[nodiscard]] const std::string& of(Kind kind) const { return kind == Kind::diz ? diz : sdi; }
  [[nodiscard]] const textrt::Text& earlier_of(Kind kind) const { return kind == Kind::diz ? earlier_diz : earlier_sdi; }
};

// An archive of the folder, as the naming needs it.
struct NamedArchive {
  std::string host_name;
  textrt::Text dos_name;  // "GAME.ZIP"
  bool seen_under_alias = false;
};

// The description names of each archive, in the order given.
[[nodiscard]] std::vector<DescriptionNames> name_descriptions(const std::vector<NamedArchive>& archives);

// The name of one kind of an archive's description: its host name with the
// extension replaced, or (whole) with the extension added.
enum class Form : unsigned char { replaced, whole };
[[nodiscard]] std::string description_name(std::string_view archive_host_name, Kind kind, Form form);
