// The host names behind DOS names: the name a file or folder has on the
// host, the DOS name a host name is seen under, and a rename to a host
// name. The host path of a current folder is in folders.h.
//
// A host file or folder whose own name is no DOS name (too long, spaces,
// two dots, a twin of another in case) is seen under an alias; a program
// that shows the names a user gave asks for them here. Host names are the
// host's bytes (UTF-8); `shown` gives one as code page 437 text for the
// screen (host_text.h converts any text).
#pragma once

#include "textrt/place.h"

#include <string>

#include "textrt/text.h"

namespace textrt {

struct HostName {
  std::string name;       // "Super Tool 48 v1.2.zip", the host's bytes
  bool seen_under_alias;  // false when the DOS name is the host name's own
  Text shown = {};        // the name as code page 437 text, '?' for what it cannot show
};
// The host name of the file or folder a DOS name names (a name typed as
// its host name reaches it too). Raises Code::file_not_found (53) when
// there is none, Code::bad_file_name (64) for a wildcard or a name of no
// file or folder (a drive's root, ending in \), Code::path_not_found (76)
// when the folder above is missing.
HostName host_name_of(const Text& name, Place where = Place::current());
// The DOS name the host file or folder of this name in the current folder
// is seen under (a plain name or an alias), hidden names (".gitignore")
// among them; the empty text when the folder holds no such host name, or
// it is seen under none.
Text dos_name_of_host(const std::string& host_name, Place where = Place::current());
// Renames the file a DOS name names to a host name in its own folder, never
// over an existing one (Code::file_already_exists, 58). A host name that no
// file may have (empty, holding '/' or a NUL byte, "." or "..", hidden:
// beginning with '.', no valid UTF-8) is Code::bad_file_name (64).
void rename_to_host_name(const Text& old_name, const std::string& host_name, Place where = Place::current());

// Whether a text is a DOS name of 8.3 form, as folders show names: a name
// part of 1 to 8 and, optionally, a dot and an extension of 1 to 3, each of
// letters, digits, bytes 128 to 255 and ! # $ % & ' ( ) - @ ^ _ ` { } ~, in
// either case ("GAME.ZIP", "readme"; not "NAME.", "A B.TXT", "C:GAME.ZIP"
// or "*.ZIP"). No folder is looked at; nothing is raised.
bool is_dos_name(const Text& name);

}  // namespace textrt
