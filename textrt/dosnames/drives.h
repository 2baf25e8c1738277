// The drive table: which host folder each DOS drive letter stands for.
#pragma once

#include <string>
#include <vector>

namespace textrt::dosnames {

// C: is the host directory the program started in (its current directory),
// more drives come from TEXTRT_DRIVES ("D=/srv/files;E=/mnt/cd"), Z: is the
// system drive, the folder of the interpreter and the archivers. Returns the
// host root of a drive, or an empty string when it does not exist.
std::string drive_root(char drive);
// The places the system drive's folder is looked for, in order, each
// written without "." and ".." components and named once: libexec/textrt
// beside the running program's bin folder, the running program's own
// folder, libexec/textrt of the tree the library is installed in (made for
// the prefix an install put it under; the build's own prefix before any
// install), that of the Debian package's prefix, and the folder that
// TEXTRT_SYSTEM_FOLDER names.
std::vector<std::string> system_folder_places();
// The system drive's folder: the first of those places that holds the
// interpreter, or an empty string when none does.
std::string system_folder();
// The current directory of a drive: its components from the root, in
// capitals and shaped to 8.3, as expand_name gives them; empty at the root,
// where every drive starts. Relative names start there.
const std::vector<std::string>& current_directory(char drive);
// Sets it; the caller has checked that the folder exists. Does nothing for a
// drive that does not exist.
void set_current_directory(char drive, std::vector<std::string> components);
// The current directories handed to a program the library starts, so that
// it sees the same ones: "TEXTRT_CURRENT_FOLDERS=C:\GAMES;D:\A\B" for the
// drives not at their root, empty when every drive is. init_drives takes
// them from the environment; components that no DOS name can be are passed
// over.
inline constexpr const char* current_folders_variable_name = "TEXTRT_CURRENT_FOLDERS";
[[nodiscard]] std::string current_folders_variable();
// Builds the drive table again from the host's current directory and the
// environment, every drive at its root. The table is built at the first use otherwise; the start of a
// run builds it, and tests that change directory call it.
void init_drives();

}  // namespace textrt::dosnames
