// The description files of an archive: under the archive's own name part
// for an archive seen under its own name (GAME.ZIP gives GAME.DIZ), under
// its host name with the extension replaced for one seen under an alias
// (Super Tool 48 v1.2.zip gives Super Tool 48 v1.2.diz).
#pragma once

#include <string>

#include "textrt/textrt.h"

struct Description {
  textrt::Text dos_name;  // "GAME.DIZ"; empty when the description has a host name
  std::string host_name;  // "Super Tool 48 v1.2.diz"; empty when it has a DOS name
  textrt::Text shown;     // the name as the run writes it

  // Whether the file is there, and its modification time when it is.
  [[nodiscard]] bool exists(textrt::FileTime& time) const;
  // Keeps the file there as its numbered backup; the number.
  textrt::Int16 keep_backup() const;
  // Gives the file work_name this description's name, and the time.
  void take(const textrt::Text& work_name, textrt::FileTime time, bool set_time) const;
};

struct Descriptions {
  Description diz;  // what its FILE_ID.DIZ is named
  Description sdi;  // what a DESC.SDI alone is named
};

// The descriptions of the archive of the DOS name archive (name_part
// without the extension); archive_there: it is there, as an ordinary file.
[[nodiscard]] Descriptions descriptions_of(const textrt::Text& archive, bool archive_there,
                                           const textrt::Text& name_part);
