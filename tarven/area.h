// The file area as a run finds it: its host files, looked at once, the
// archives of the listing among them with their description names, and the
// entries named like archives that a run passes over.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "descriptions.h"
#include "names.h"
#include "textrt/textrt.h"

// An archive of the listing that a turn handles.
struct Archive {
  textrt::HostFile file;    // its host file, as the run found it
  textrt::Text base;        // the listing's name part, fill spaces and all ("ABC     ")
  textrt::Text extension;   // "ZIP", "ARJ" or "LZH"
  textrt::Text command;     // the archiver's command line, but for the folder it extracts into
  DescriptionNames names;
};

// Entries named like archives that no turn handles.
struct PassedOver {
  std::size_t links = 0;   // symbolic links: links are not followed
  std::size_t hidden = 0;  // hidden files
};

class Area {
 public:
  // The host files of the current folder, as they are now.
  Area();

  // The archives the entries 0 to last_index of the listing name, each
  // once, in listing order, with their description names. An entry that is
  // no archive of the area (no such file now, a folder, an extension that
  // selects no archiver) is left out; one that is a link is passed over.
  [[nodiscard]] std::vector<Archive> archives(const Names& names, NameIndex last_index);

  // The host file of a host name, or null.
  [[nodiscard]] const textrt::HostFile* file(const std::string& host_name) const;
  // The description of one kind an archive has now: at its name, else at
  // the name an earlier run gave it (its DOS name in capitals). Null when
  // there is none; an entry at its name that is not a file is given as it
  // is, for the turn to refuse.
  [[nodiscard]] const textrt::HostFile* description(const Archive& archive, Kind kind) const;

  [[nodiscard]] const PassedOver& passed_over() const { return passed_; }

 private:
  std::vector<textrt::HostFile> files_;
  std::unordered_map<std::string, std::size_t> by_host_name_;
  std::unordered_map<std::string, std::size_t> by_dos_name_;
  PassedOver passed_;
  // The names the archives' descriptions take now: none of them is an
  // earlier run's description of another archive.
  std::unordered_map<std::string, bool> description_names_;
};

// Removes the spaces at both ends of text, in place.
void trim_spaces(textrt::Text& text);
